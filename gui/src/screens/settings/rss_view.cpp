// The RSS tab: the feed list, the watcher settings, the feed editor and the preview.
#include "screens/settings/rss_view.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "quillet/base/white_space.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/rss_form.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"
#include "widgets/virtual_row_list.hpp"
#include "widgets/wrapping_text.hpp"

namespace quillet::view {
namespace {

// Builds the RSS tab once and then copies the settings state into it on each sync. Edits and
// clicks leave through the sink as messages; the widgets keep no form data of their own, so what
// they show next comes from the state in the following sync. The left list pairs each form row
// with the daemon's state of that feed, matched by URL. The right side holds the watcher settings
// and either the selected feed's editor with its preview or a hint. The tables here and fields_
// share one index, the number of an RssFeedField, so their order must follow that enum.
constexpr const char* kPlaceholders[] = {"https://feeds.example.org/feed.xml", "movies",
                                         "session default", "2160p"};
constexpr const char* kFieldIds[] = {"rss-url", "rss-label", "rss-save-path", "rss-filter"};

// The daemon's state of the feed whose URL is the row's URL, trimmed, byte for byte.
const RssFeed* status_of(const std::vector<RssFeed>& feeds, const RssFeedRow& row) {
    const std::string_view url = trim_whitespace(rss_feed_field_text(row, RssFeedField::Url));
    const auto found = std::find_if(feeds.begin(), feeds.end(),
                                    [url](const RssFeed& feed) { return feed.url == url; });
    // The pointer leads into the caller's vector and is good only until that vector changes. If
    // two feeds share the URL, the first one wins.
    return found != feeds.end() ? &*found : nullptr;
}

// One feed's entry: its switch icon, URL and label above the daemon's state of it.
void sync_feed_entry(ListEntry& entry, const std::vector<RssFeed>& feeds, std::int64_t now,
                     const RssFeedRow& row, bool selected) {
    // Each text and colour is set on every call, whichever branch is taken, so an entry that
    // showed an error or a label before does not keep it once the state changes.
    set_text_colour(entry.icon, row.enabled ? theme::accent() : theme::text_faint());
    const std::string_view url = trim_whitespace(rss_feed_field_text(row, RssFeedField::Url));
    entry.title->set_full_text(
        qstr(url.empty() ? std::string(quillet::tr("(no URL)")) : url_for_display(url)));
    set_text_colour(entry.title, selected ? theme::text() : theme::text_muted());
    const std::string_view label = trim_whitespace(rss_feed_field_text(row, RssFeedField::Label));
    // Without a label the tag is emptied, so no lone "#" is left standing.
    set_text(entry.tag, label.empty() ? QString() : qstr("#" + std::string(label)));
    set_text_colour(entry.tag, theme::text_faint());
    std::string status;
    Colour colour = theme::text_faint();
    if (const RssFeed* feed = status_of(feeds, row)) {
        // An error replaces the counts altogether. Otherwise a last_poll of 0 stands for no poll
        // yet: with added 0 and seen 0 the line reads "0 added · 0 seen · last poll never", and no
        // age is worked out from the zero.
        if (!feed->error.empty()) {
            status = feed->error;
            colour = theme::danger();
        } else {
            const std::string age = feed->last_poll == 0
                                        ? std::string(quillet::tr("never"))
                                        : format_duration_short(feed->last_poll, now);
            status =
                quillet::tr_fmt("{} added \u00b7 {} seen \u00b7 last poll {}",
                                {std::to_string(feed->added), std::to_string(feed->seen), age});
        }
    } else {
        // The row's own switch matters only when the daemon has no state for the URL. A feed
        // switched off that the daemon still reports keeps showing its counts or its error.
        status = row.enabled ? quillet::tr("not polled yet") : quillet::tr("disabled");
    }
    entry.detail->set_full_text(qstr(status));
    set_text_colour(entry.detail, colour);
}

}  // namespace

// Captions and button texts stay empty here, since sync() supplies them. Qt parents own the
// widgets, so the members are plain pointers that are never deleted by hand.
RssView::RssView(const Sink& sink, QWidget* parent) : SectionView(parent), items_(3, this) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    list_ = new ListPane({ListMessages::of<msg::RssFeedSelected, msg::AddRssFeedClicked,
                                           msg::RemoveRssFeedClicked>(),
                          QStringLiteral("rss_feed"), QStringLiteral("status"), 0xF09E, 11, 330},
                         sink, this);
    row->addWidget(list_);

    auto* right = new QWidget(this);
    QVBoxLayout* right_column = bare_column(right, 10);
    right_column->setContentsMargins(12, 0, 12, 0);
    watcher_ = new SyncedCheckBox(
        14, [](bool on) { return Message(Message::RssWatcherToggled{on}); }, sink, right);
    watcher_->setObjectName(QStringLiteral("rss_watcher"));
    right_column->addWidget(watcher_);
    poll_ = new LabeledField(
        [](std::string text) { return Message(Message::RssPollIntervalChanged{std::move(text)}); },
        sink, right);
    poll_->setFixedWidth(160);
    poll_->input()->setObjectName(QStringLiteral("rss_poll"));
    right_column->addWidget(poll_);
    // scroll_list() sets body to the layout inside the scroll area; the editor and the hint go
    // into that layout further down. The watcher and poll fields sit outside it and stay in place
    // while the editor scrolls.
    QVBoxLayout* body = nullptr;
    QScrollArea* scroll = scroll_list(right, body, 10);
    QWidget* body_widget = scroll->widget();
    right_column->addWidget(scroll, 1);
    row->addWidget(right, 1);

    editor_ = new QWidget(body_widget);
    editor_->setMaximumWidth(560);
    QVBoxLayout* editor = bare_column(editor_, 10);
    editor->setContentsMargins(10, 0, 10, 0);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // The field is captured by value, so each input keeps naming its own field in its message
        // after the loop has ended.
        const auto f = static_cast<RssFeedField>(i);
        fields_[i] = new LabeledField(
            [f](std::string text) {
                return Message(Message::RssFeedFieldChanged{f, std::move(text)});
            },
            sink, editor_);
        fields_[i]->input()->setObjectName(QString::fromUtf8(kFieldIds[i]));
    }
    // The URL and the filter take a full row each, and the label and the save path share one. The
    // indices are those of RssFeedField, so reordering the enum would also move the fields on
    // screen.
    editor->addWidget(fields_[0]);
    QHBoxLayout* pair = bare_row(8);
    pair->addWidget(fields_[1], 1);
    pair->addWidget(fields_[2], 1);
    editor->addLayout(pair);
    editor->addWidget(fields_[3]);
    QHBoxLayout* actions = bare_row(10);
    feed_enabled_ = new SyncedCheckBox(
        14, [](bool on) { return Message(Message::RssFeedEnabledToggled{on}); }, sink, editor_);
    feed_enabled_->setObjectName(QStringLiteral("rss_feed_enabled"));
    preview_ = text_button(
        QString(), [] { return Message(Message::PreviewRssFeedClicked{}); }, sink, editor_);
    preview_->setObjectName(QStringLiteral("rss_preview"));
    actions->addWidget(feed_enabled_, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    actions->addWidget(preview_, 0, Qt::AlignVCenter);
    editor->addLayout(actions);
    downloading_ = new ToneLabel(11, QFont::Normal, theme::text_faint, editor_);
    // What the daemon said of a feed that did not load: whole, in the lines it takes.
    preview_error_ = new WrappingText(11, 4, editor_);
    preview_error_->setObjectName(QStringLiteral("rss_preview_error"));
    summary_ = new ToneLabel(11, QFont::Normal, theme::text_muted, editor_);
    summary_->setObjectName(QStringLiteral("rss_preview_summary"));
    stale_ = new ToneLabel(10, QFont::Normal, theme::warning, editor_);
    stale_->setObjectName(QStringLiteral("rss_preview_stale"));
    // The casts are needed because a braced list in a range-for must have a single element type,
    // and these are pointers to different widget classes.
    for (QWidget* w : {static_cast<QWidget*>(downloading_), static_cast<QWidget*>(preview_error_),
                       static_cast<QWidget*>(summary_), static_cast<QWidget*>(stale_)}) {
        editor->addWidget(w);
    }
    VirtualRowList* items = items_.widget();
    // items_ is a member built before the constructor's body runs, when there was no editor yet.
    // Its widget is moved under the editor here, so it hides along with it when no feed is
    // selected.
    items->setParent(editor_);
    items->setFixedHeight(190);
    items_box_ = items;
    items_box_->setObjectName(QStringLiteral("rss_preview_items"));
    editor->addWidget(items_box_);
    no_items_ = new ToneLabel(11, QFont::Normal, theme::text_faint, editor_);
    editor->addWidget(no_items_);
    // Inserting at 0 and 1 puts the editor and the hint ahead of whatever the body layout already
    // holds. sync() shows exactly one of the two.
    body->insertWidget(0, editor_);
    hint_ = new ToneLabel(12, QFont::Normal, theme::text_faint, body_widget);
    hint_->setObjectName(QStringLiteral("rss_hint"));
    body->insertWidget(1, hint_);
}

// Loading, error and result are read independently, so an earlier result can stay on screen during
// a new download if the state still holds it. Expects the selected row, which it needs only to
// tell whether the result is out of date.
void RssView::sync_preview(const App& app, const RssFeedRow& row) {
    const SettingsState& settings = app.settings;
    set_visible(downloading_, settings.work.rss_preview.loading);
    downloading_->sync(quillet::tr("Downloading the feed\u2026"));
    set_visible(preview_error_, settings.work.rss_preview.error.has_value());
    if (settings.work.rss_preview.error) {
        preview_error_->set_full_text(
            qstr(quillet::tr_fmt("Preview failed: {}", {*settings.work.rss_preview.error})));
        set_text_colour(preview_error_, theme::danger());
    }
    const std::optional<PreviewRssFeedResponse>& preview = settings.work.rss_preview.feed;
    set_visible(summary_, preview.has_value());
    set_visible(stale_, preview.has_value());
    // With a result exactly one of the item list and the "no items" line shows; without a result
    // neither does.
    set_visible(items_box_, preview && !preview->items.empty());
    set_visible(no_items_, preview && preview->items.empty());
    // Everything below reads the result, so it must stay behind this check. The labels skipped
    // here are already hidden and may keep old text.
    if (!preview) {
        return;
    }
    const auto matched = std::count_if(preview->items.begin(), preview->items.end(),
                                       [](const RssPreviewItem& item) { return item.matched; });
    // The total is the number given in the response, while the second figure is counted here from
    // the items marked as matched: a total of 50 with 3 matched items reads "50 items · 3 would be
    // added".
    summary_->sync(quillet::tr_fmt("{} items \u00b7 {} would be added",
                                   {std::to_string(preview->total), std::to_string(matched)}));
    const auto& target = settings.work.rss_preview.target;
    // The result belongs to the URL and filter it was requested with. Surrounding spaces do not
    // count: "2160p" against " 2160p " is still current, against "1080p" it is stale. Selecting a
    // feed with another URL or filter also makes it stale, while editing the label or the save
    // path does not. With no recorded target it counts as stale.
    const bool stale = !target ||
                       trim_whitespace(target->first) !=
                           trim_whitespace(rss_feed_field_text(row, RssFeedField::Url)) ||
                       trim_whitespace(target->second) !=
                           trim_whitespace(rss_feed_field_text(row, RssFeedField::Filter));
    // A current result gets a single space instead of hiding the label, so the line keeps its
    // height and the items below do not jump when the warning comes or goes.
    stale_->sync(stale ? quillet::tr("The feed or filter changed; run the preview again.") : " ");
    no_items_->sync(quillet::tr("No items in this feed."));
    items_.sync(preview->items);
}

void RssView::sync(const App& app) {
    const SettingsState& settings = app.settings;
    const RssForm& form = settings.rss;
    // Must come before the list's sync, because the entry callback reads shown_status_ and would
    // otherwise draw the previous state.
    if (shown_status_ != settings.rss_status) {
        shown_status_ = settings.rss_status;
    }
    // The clock is read once for the whole list, so all ages in it are measured from the same
    // moment.
    list_->sync(quillet::tr("RSS feeds"), settings.work.busy, form.feeds, settings.selected_feed,
                [this, now = app.platform().wall_now().seconds](
                    ListEntry& entry, const RssFeedRow& feed, bool selected) {
                    sync_feed_entry(entry, shown_status_, now, feed, selected);
                });

    watcher_->sync(quillet::tr("Watcher enabled"), form.enabled);
    poll_->sync(quillet::tr("Poll interval (s)"), quillet::tr("daemon default"), form.poll_secs,
                "");
    // The selection is an index that may be absent or past the end: with 2 feeds, index 2 gives
    // null just as no selection does. The pointer leads into the form and is used only within this
    // call.
    const RssFeedRow* feed = settings.selected_feed && *settings.selected_feed < form.feeds.size()
                                 ? &form.feeds[*settings.selected_feed]
                                 : nullptr;
    set_visible(editor_, feed != nullptr);
    set_visible(hint_, feed == nullptr);
    hint_->sync(quillet::tr("Select a feed, or add one."));
    // The hidden editor keeps its old values; they are overwritten in the same sync that shows it
    // again.
    if (feed == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const auto f = static_cast<RssFeedField>(i);
        fields_[i]->sync(rss_feed_field_caption(f), kPlaceholders[i], rss_feed_field_text(*feed, f),
                         "");
    }
    feed_enabled_->sync(quillet::tr("Enabled"), feed->enabled);
    set_button_text(preview_, quillet::tr("Preview"));
    // Preview needs a URL to fetch, so a blank or all-space one passes false here. The loading
    // flag goes in separately as the busy state.
    set_busy(preview_, !trim_whitespace(rss_feed_field_text(*feed, RssFeedField::Url)).empty(),
             settings.work.rss_preview.loading);
    sync_preview(app, *feed);
}

}  // namespace quillet::view
