// The RSS tab's messages: the feed rows, the watcher settings and the feed preview.
#include "app/handlers.hpp"
#include "app/selectable_rows_handlers.hpp"
#include "app/settings_handlers.hpp"
#include "quillet/i18n/i18n.hpp"
#include "remote/remote_tasks.hpp"
#include "settings/row_fields.hpp"

namespace quillet {
namespace {

// What the feed list's messages do to the selected feed. A preview belongs to the feed it was
// read for: any select empties it.
struct RssFeedList {
    using Messages = SelectableRowsMessages<msg::RssFeedSelected, msg::AddRssFeedClicked,
                                            msg::RemoveRssFeedClicked>;
    // Also used by the preview handler below, so the preview reads the same selection that the
    // edits work on.
    static SelectableRows<RssFeedRow> rows(SettingsState& s) {
        return {s.rss.feeds, s.selected_feed};
    }
    // The flag is left unnamed because it makes no difference here: selecting the feed that is
    // already selected empties the preview too.
    static void selected(SettingsState& settings, bool) {
        settings.work.rss_preview.feed.reset();
        settings.work.rss_preview.error.reset();
    }
    static void edit(RssFeedRow& row, msg::RssFeedFieldChanged&& message) {
        set_feed_or_webhook_field(row, message.field, std::move(message.text));
    }
    static void edit(RssFeedRow& row, msg::RssFeedEnabledToggled&& message) {
        row.enabled = message.value;
    }
};

}  // namespace

// The interval is kept as the typed text and isn't parsed here, so an empty or half-typed number
// can stand in the field.
Task handle(App& app, msg::RssPollIntervalChanged&& message) {
    app.settings.rss.poll_secs = std::move(message.text);
    return Task::none();
}

Task handle(App& app, msg::RssWatcherToggled&& message) {
    app.settings.rss.enabled = message.value;
    return Task::none();
}

Task handle(App& app, msg::PreviewRssFeedClicked&&) {
    SettingsState& settings = app.settings;
    const RssFeedRow* row = RssFeedList::rows(settings).selected_row();
    // No feed is selected. This comes before the connection check, so such a click does nothing at
    // all, even while disconnected.
    if (row == nullptr) {
        return Task::none();
    }
    // The connection is checked directly rather than with begin_settings_call, so a preview can be
    // asked for while the page is busy and leaves the busy mark as it is.
    if (!app.client) {
        report_not_connected(settings);
        return Task::none();
    }
    // Both texts are read from the form row, so the preview shows what the user has typed, saved
    // or not.
    std::string url = rss_feed_field_text(*row, RssFeedField::Url);
    std::string filter = rss_feed_field_text(*row, RssFeedField::Filter);
    settings.work.rss_preview.loading = true;
    settings.work.rss_preview.error.reset();
    // Records which address and filter the request was made with. The pair must copy the strings
    // before the return statement moves them into the task; in the other order it would hold
    // moved-from strings.
    settings.work.rss_preview.target = std::pair(url, filter);
    return preview_rss_feed_task(*app.client, std::move(url), std::move(filter));
}

Task handle(App& app, msg::RssPreviewLoaded&& message) {
    SettingsState& settings = app.settings;
    // Reset ahead of the outcome check, so a failed preview doesn't stay in its loading state.
    settings.work.rss_preview.loading = false;
    if (message.preview.ok()) {
        // Each branch sets one of feed and error and resets the other, so the two are never both
        // present after an answer.
        settings.work.rss_preview.feed = std::move(*message.preview);
        settings.work.rss_preview.error.reset();
    } else {
        settings.work.rss_preview.feed.reset();
        // A failed request leaves no feed for the target to describe; a successful one keeps it.
        settings.work.rss_preview.target.reset();
        settings.work.rss_preview.error = message.preview.error();
    }
    return Task::none();
}

QUILLET_ROW_MESSAGE_HANDLER(RssFeedList, RssFeedSelected)
QUILLET_ROW_MESSAGE_HANDLER(RssFeedList, AddRssFeedClicked)
QUILLET_ROW_MESSAGE_HANDLER(RssFeedList, RemoveRssFeedClicked)
QUILLET_ROW_MESSAGE_HANDLER(RssFeedList, RssFeedFieldChanged)
QUILLET_ROW_MESSAGE_HANDLER(RssFeedList, RssFeedEnabledToggled)

}  // namespace quillet
