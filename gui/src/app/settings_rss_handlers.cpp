// The RSS tab's messages: the feed rows, the watcher settings and the feed preview.
#include <algorithm>

#include "app/handlers.hpp"
#include "app/remote_tasks.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/row_fields.hpp"

namespace quillet {
namespace {

RssFeedRow* selected_feed(SettingsState& settings) {
    std::vector<RssFeedRow>& feeds = settings.rss.feeds;
    return settings.selected_feed && *settings.selected_feed < feeds.size()
               ? &feeds[*settings.selected_feed]
               : nullptr;
}

}  // namespace

Task handle(App& app, msg::RssFeedSelected&& message) {
    SettingsState& settings = app.settings;
    if (message.index < settings.rss.feeds.size()) {
        settings.selected_feed = message.index;
    }
    settings.rss_preview.reset();
    settings.rss_preview_error.reset();
    return Task::none();
}

Task handle(App& app, msg::AddRssFeedClicked&&) {
    std::vector<RssFeedRow>& feeds = app.settings.rss.feeds;
    feeds.emplace_back();
    app.settings.selected_feed = feeds.size() - 1;
    return Task::none();
}

Task handle(App& app, msg::RemoveRssFeedClicked&&) {
    SettingsState& settings = app.settings;
    std::vector<RssFeedRow>& feeds = settings.rss.feeds;
    if (!settings.selected_feed) {
        return Task::none();
    }
    const std::uint64_t index = *settings.selected_feed;
    if (index < feeds.size()) {
        feeds.erase(feeds.begin() + static_cast<std::ptrdiff_t>(index));
    }
    if (feeds.empty()) {
        settings.selected_feed.reset();
    } else {
        settings.selected_feed = std::min<std::uint64_t>(index, feeds.size() - 1);
    }
    return Task::none();
}

Task handle(App& app, msg::RssFeedFieldChanged&& message) {
    if (RssFeedRow* row = selected_feed(app.settings)) {
        set_feed_or_webhook_field(*row, message.field, std::move(message.text));
    }
    return Task::none();
}

Task handle(App& app, msg::RssFeedEnabledToggled&& message) {
    if (RssFeedRow* row = selected_feed(app.settings)) {
        row->enabled = message.value;
    }
    return Task::none();
}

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
    const RssFeedRow* row = selected_feed(settings);
    if (row == nullptr) {
        return Task::none();
    }
    if (!app.client) {
        settings.rss_preview_error = std::string(tr("Not connected"));
        return Task::none();
    }
    std::string url = rss_feed_field_text(*row, RssFeedField::Url);
    std::string filter = rss_feed_field_text(*row, RssFeedField::Filter);
    settings.rss_previewing = true;
    settings.rss_preview_error.reset();
    settings.rss_preview_target = std::pair(url, filter);
    return preview_rss_feed_task(*app.client, std::move(url), std::move(filter));
}

Task handle(App& app, msg::RssPreviewLoaded&& message) {
    SettingsState& settings = app.settings;
    settings.rss_previewing = false;
    if (message.preview.ok()) {
        settings.rss_preview = std::move(*message.preview);
        settings.rss_preview_error.reset();
    } else {
        settings.rss_preview.reset();
        settings.rss_preview_target.reset();
        settings.rss_preview_error = message.preview.error();
    }
    return Task::none();
}

}  // namespace quillet
