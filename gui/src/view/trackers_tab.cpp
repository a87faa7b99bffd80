// The Trackers tab: tracker entries, the add-tracker row, and the web-seed list with its row.
#include "view/trackers_tab.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "app/app.hpp"
#include "quillet/base/white_space.hpp"
#include "quillet/i18n/i18n.hpp"
#include "view/cell_list.hpp"
#include "view/elided_label.hpp"
#include "view/fonts.hpp"
#include "view/styles.hpp"

namespace quillet::view {
namespace {

// Builds the pane once, then refreshes it from the application state whenever sync() is called.
// The constructor lays out two columns, trackers and web seeds, each a scrolling list above an
// input row from url_row(). What the user does leaves as messages through sink_; the shown lists
// change only when sync() brings new state. sync() chooses between a message and the tracker rows
// and hands the lists to sync_trackers() and sync_web_seeds(). Those compare data, palette and
// language with what they last showed, and rebuild their rows as a whole on a difference.
constexpr int kTrackerListHeightPx = 200;
constexpr int kWebSeedListHeightPx = 96;
constexpr int kSeedsWidthPx = 100;
constexpr int kStatusWidthPx = 96;
// The trackers take this share of the width and the web seeds the rest, each list above its
// own input, so both lists have the pane's whole height.
constexpr int kTrackerShare = 3;
// Stretch factors, not percentages: of a pane 516 px wide, the 16 px gap is taken off first, then
// 500 px split 3 to 2 give about 300 px to the trackers and 200 px to the web seeds, as far as
// minimum widths allow.
constexpr int kWebSeedShare = 2;
constexpr int kColumnGapPx = 16;
constexpr int kRemoveButtonHeightPx = 20;

// The "×" of an entry, as small as its glyph, so an entry is one line of text high.
QPushButton* remove_button(const Sink& sink, std::function<Message()> make, QWidget* parent) {
    auto* button = text_button(QStringLiteral("×"), std::move(make), sink, parent);
    button->setObjectName(QStringLiteral("remove"));
    // Replaces the Tab focus that text_button() sets, so Tab does not stop at the × of each row.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(text_font(13));
    // With the default 5 px above and below, a height of 20 px would leave 10 px for a glyph of
    // size 13. This sheet drops the vertical padding and keeps 7 px at the sides.
    button->setStyleSheet(QStringLiteral("QPushButton{padding:0px 7px;}"));
    button->setFixedHeight(kRemoveButtonHeightPx);
    return button;
}

// A list's scroll area that lets the pane's surface show through.
void show_surface_behind(QScrollArea* scroll) {
    // Call this after setWidget(): before it scroll->widget() is null, and setWidget() itself
    // turns the content's background filling on. Viewport and content are separate layers, so both
    // must stop filling.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->widget()->setAutoFillBackground(false);
}

// Takes items from the front until keep_last remain, so a trailing stretch survives with keep_last
// = 1. A layout item does not own its widget, so the widget is deleted separately; deleting the
// item alone would leave the row on screen. For an item without a widget the first delete acts on
// null and does nothing.
void clear_layout(QVBoxLayout* layout, int keep_last) {
    while (layout->count() > keep_last) {
        QLayoutItem* item = layout->takeAt(0);
        delete item->widget();
        delete item;
    }
}

}  // namespace

// Picks the unit by size and rounds down: 59 gives "59s", 60 and 119 both give "1 min", 3599 gives
// "59 min" and 3600 gives "1h 00m".
std::string announce_wait_text(std::uint32_t s) {
    if (s < 60) {
        return std::to_string(s) + "s";
    }
    if (s < 3600) {
        return std::to_string(s / 60) + " min";
    }
    // Two digits keep the minutes aligned: 3900 s is 3900 % 3600 = 300, and 300 / 60 = 5, so the
    // result is "1h 05m". The minutes stay below 60, so the text fits the buffer.
    char minutes[8];
    std::snprintf(minutes, sizeof minutes, "%02u", s % 3600 / 60);
    return std::to_string(s / 3600) + "h " + minutes + "m";
}

// Maps the daemon's status word to a short label for the fixed-width status column and a longer
// detail for the line under the URL. A word not handled here still shows: the label is "Unknown"
// and the detail quotes the raw word.
TrackerStatusText tracker_status_text(std::string_view status, std::string_view message,
                                      std::uint32_t next_announce, std::uint32_t fails) {
    const std::string trimmed(trim_whitespace(message));
    if (status == "error") {
        std::string detail = trimmed.empty() ? "announce failed" : trimmed;
        // A single failure is already told by the error itself, so the count appears from the
        // second on: an empty message with fails = 3 reads "announce failed (3 failed attempts)".
        if (fails > 1) {
            detail += " (" + std::to_string(fails) + " failed attempts)";
        }
        return {"Error", detail};
    }
    if (status == "working") {
        // A known wait wins over the tracker's message, which is then left out: 1800 gives
        // "answered, next announce in 30 min". Zero counts as no known time and falls back to the
        // message.
        if (next_announce != 0) {
            return {"Working", "answered, next announce in " + announce_wait_text(next_announce)};
        }
        return {"Working", trimmed.empty() ? "answered" : "answered: " + trimmed};
    }
    if (status == "updating") {
        return {"Announcing", trimmed.empty() ? "announce in flight" : trimmed};
    }
    if (status == "unverified") {
        return {"Not announced yet", "waiting for the first announce"};
    }
    return {"Unknown", "state " + std::string(status)};
}

// Creates an input and its button as children of this tab, stores them through the two
// out-pointers, and returns a layout without a parent that the caller must add to a column. The
// button sends a copy of the fixed message `pressed`, which holds no URL: the text has already
// gone out with the edit messages.
QHBoxLayout* TrackersTab::url_row(const QString& input_name, const QString& placeholder,
                                   std::function<Message(std::string)> edited,
                                   const QString& button_name, const QString& button_label,
                                   Message pressed, QLineEdit** input, QPushButton** button) {
    *input = new QLineEdit(this);
    (*input)->setObjectName(input_name);
    (*input)->setPlaceholderText(placeholder);
    (*input)->setFont(text_font(kDefaultTextSizePx));
    // textEdited fires for the user's edits but not for setText(), so text written by sync() does
    // not come back as a message.
    connect(*input, &QLineEdit::textEdited, *input,
            [this, edited = std::move(edited)](const QString& text) {
                sink_(edited(text.toStdString()));
            });
    *button = text_button(button_label, [pressed] { return pressed; }, sink_, this);
    (*button)->setObjectName(button_name);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addWidget(*input, 1, Qt::AlignVCenter);
    row->addWidget(*button, 0, Qt::AlignVCenter);
    return row;
}

// Creates the lasting widgets; texts that depend on state or language stay empty until sync().
// sink_ must be set before url_row() runs, because text_button() copies the sink into its
// connection and would not see a later change.
TrackersTab::TrackersTab(Sink sink, QWidget* parent) : QWidget(parent), sink_(std::move(sink)) {
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(kColumnGapPx);
    auto* column = new QVBoxLayout();
    column->setSpacing(8);
    columns->addLayout(column, kTrackerShare);

    // One page shows at a time, the message or the list, so the column keeps its shape whichever
    // it is.
    tracker_block_ = new QStackedWidget(this);
    tracker_message_ = text_label(QString(), 12, QFont::Normal, tracker_block_);
    tracker_message_->setObjectName(QStringLiteral("tracker_message"));
    tracker_message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tracker_block_->addWidget(tracker_message_);
    tracker_scroll_ = vertical_scroll_area(tracker_block_);
    tracker_scroll_->setObjectName(QStringLiteral("tracker_scroll"));
    tracker_rows_ = new QWidget(tracker_scroll_);
    tracker_rows_->setObjectName(QStringLiteral("tracker_rows"));
    tracker_layout_ = new QVBoxLayout(tracker_rows_);
    tracker_layout_->setContentsMargins(0, 0, 0, 0);
    tracker_layout_->setSpacing(8);
    // The stretch must stay the last item: it pushes a short list to the top, and sync_trackers()
    // inserts before it and keeps it when clearing.
    tracker_layout_->addStretch(1);
    tracker_scroll_->setWidget(tracker_rows_);
    show_surface_behind(tracker_scroll_);
    tracker_block_->addWidget(tracker_scroll_);
    // The list takes the height its input leaves, at most its own, and scrolls.
    tracker_block_->setMaximumHeight(kTrackerListHeightPx);
    tracker_block_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    column->addWidget(tracker_block_, 1);

    column->addLayout(url_row(QStringLiteral("tracker_input"),
                              QStringLiteral("https://tracker.example.org/announce"),
                              [](std::string text) {
                                  return Message(Message::TrackerUrlChanged{std::move(text)});
                              },
                              QStringLiteral("add_tracker"), QStringLiteral("Add tracker"),
                              Message::AddTrackerClicked{}, &tracker_input_, &add_tracker_));

    // From here `column` is the web-seed side; the tracker column already belongs to `columns`.
    column = new QVBoxLayout();
    column->setSpacing(8);
    columns->addLayout(column, kWebSeedShare);
    web_seeds_caption_ = text_label(QString(), 10, QFont::Normal, this);
    column->addWidget(web_seeds_caption_);
    auto* web_seed_scroll = vertical_scroll_area(this);
    web_seed_scroll->setObjectName(QStringLiteral("web_seed_scroll"));
    web_seed_scroll->setMaximumHeight(kWebSeedListHeightPx);
    web_seed_scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    web_seed_rows_ = new QWidget(web_seed_scroll);
    web_seed_rows_->setObjectName(QStringLiteral("web_seed_rows"));
    web_seed_scroll->setWidget(web_seed_rows_);
    show_surface_behind(web_seed_scroll);
    web_seed_layout_ = new QVBoxLayout(web_seed_rows_);
    web_seed_layout_->setContentsMargins(0, 0, 0, 0);
    web_seed_layout_->setSpacing(2);
    web_seed_layout_->addStretch(1);
    column->addWidget(web_seed_scroll, 1);

    column->addLayout(url_row(QStringLiteral("web_seed_input"),
                              QStringLiteral("https://mirror.example.org/files/disk.iso"),
                              [](std::string text) {
                                  return Message(Message::WebSeedUrlChanged{std::move(text)});
                              },
                              QStringLiteral("add_web_seed"), QStringLiteral("Add web seed"),
                              Message::AddWebSeedClicked{}, &web_seed_input_, &add_web_seed_));
}

// With `current` false nothing loaded is used: the tracker side reads "Loading…" and the web seeds
// become an empty list that cannot be edited. The two input texts follow the state either way.
void TrackersTab::sync(const App& app, bool current) {
    const DetailData* data = current && app.detail ? &*app.detail : nullptr;
    // Null without details, and also when the variant holds another alternative; the second case
    // is shown as no trackers.
    const auto* trackers = data ? std::get_if<DetailData::Trackers>(&data->lists) : nullptr;
    if (!data) {
        // The error is looked at only while there are no details, so details at hand win over it.
        if (current && app.detail_error) {
            set_text(tracker_message_, qstr("Load failed: " + *app.detail_error));
            set_text_colour(tracker_message_, theme::danger());
        } else {
            set_text(tracker_message_, QStringLiteral("Loading…"));
            set_text_colour(tracker_message_, theme::text_muted());
        }
        tracker_block_->setCurrentWidget(tracker_message_);
    } else if (!trackers || trackers->trackers.empty()) {
        set_text(tracker_message_, qstr(quillet::tr("No trackers reported.")));
        set_text_colour(tracker_message_, theme::text_muted());
        tracker_block_->setCurrentWidget(tracker_message_);
    } else {
        // While the message page is up, the old rows stay in their hidden page, so coming back to
        // an equal list needs no rebuild.
        sync_trackers(trackers->trackers);
        tracker_block_->setCurrentWidget(tracker_scroll_);
    }

    set_text(tracker_input_, app.tracker_input);
    // A URL of white space alone counts as empty and leaves the button disabled.
    set_enabled(add_tracker_, !trim_whitespace(app.tracker_input).empty());
    set_text(web_seeds_caption_, qstr(quillet::tr("WEB SEEDS")));
    set_text_colour(web_seeds_caption_, theme::text_faint());

    // The list can be edited only once the daemon has sent this torrent's list.
    const bool editable = current && app.detail_id && app.web_seeds_for == app.detail_id;
    // The error is passed on only while the list is not editable, so a list that has arrived is
    // not covered by an error. detail_id is tested by itself above because two unset ids would
    // compare equal.
    sync_web_seeds(current ? app.web_seeds : std::vector<std::string>{}, editable,
                   current && !editable ? app.web_seeds_error : std::nullopt);
    set_text(web_seed_input_, app.web_seed_input);
    set_enabled(add_web_seed_, editable && !trim_whitespace(app.web_seed_input).empty());
}

void TrackersTab::sync_trackers(const std::vector<TorrentTracker>& trackers) {
    // Palette and language belong to the comparison because the rows take their colours and
    // translated captions when they are created; a change of either needs new rows even for equal
    // trackers.
    if (shown_trackers_ == trackers && trackers_palette_ == theme::palette() &&
        trackers_language_ == current_language()) {
        return;
    }
    shown_trackers_ = trackers;
    trackers_palette_ = theme::palette();
    trackers_language_ = current_language();
    clear_layout(tracker_layout_, 1);
    int at = 0;
    // The rising index puts the header at 0 and the entries at 1, 2 and so on, before the stretch;
    // addWidget() would put them below it.
    const auto insert = [&](QWidget* widget) { tracker_layout_->insertWidget(at++, widget); };

    auto* header = new QWidget(tracker_rows_);
    auto* header_row = new QHBoxLayout(header);
    header_row->setContentsMargins(0, 0, 0, 0);
    header_row->setSpacing(16);
    // Width 0 marks the column that takes the free width, as the URL does in the entries. The
    // fixed widths are the constants the entries use, which keeps captions above their values.
    const auto caption = [&](const char* text, int width) {
        auto* label = text_label(qstr(quillet::tr(text)), 10, QFont::Normal, header);
        set_text_colour(label, theme::text_faint());
        if (width > 0) {
            label->setFixedWidth(width);
        }
        header_row->addWidget(label, width > 0 ? 0 : 1);
    };
    caption("TRACKER", 0);
    caption("SEEDS / LEECHERS", kSeedsWidthPx);
    caption("STATUS", kStatusWidthPx);
    // The × has no caption; 16 + 24 = 40 px stand in for the gap and the button at the end of an
    // entry, so the captions roughly keep to their columns.
    header_row->addSpacing(header_row->spacing() + 24);
    insert(header);

    for (const TorrentTracker& tracker : trackers) {
        auto* entry = new QWidget(tracker_rows_);
        entry->setObjectName(QStringLiteral("tracker_entry"));
        auto* lines = new QVBoxLayout(entry);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        auto* row = new QHBoxLayout();
        row->setSpacing(16);
        auto* url = new ElidedLabel(11, QFont::Normal, entry);
        url->setObjectName(QStringLiteral("tracker_url"));
        url->setText(single_line_text(tracker.url));
        set_text_colour(url, theme::text());
        row->addWidget(url, 1);
        // The dash needs both counts at zero; no seeds and 3 leechers still read "0 / 3".
        const bool any = tracker.seeds != 0 || tracker.leechers != 0;
        auto* seeds = text_label(
            any ? qstr(std::to_string(tracker.seeds) + " / " + std::to_string(tracker.leechers))
                : QStringLiteral("-"),
            11, QFont::Normal, entry);
        seeds->setObjectName(QStringLiteral("tracker_seeds"));
        seeds->setFixedWidth(kSeedsWidthPx);
        set_text_colour(seeds, theme::text_muted());
        row->addWidget(seeds);
        const TrackerStatusText status =
            tracker_status_text(tracker.status, tracker.message, tracker.next_announce,
                                tracker.fails);
        auto* label = text_label(qstr(status.label), 11, QFont::Normal, entry);
        label->setObjectName(QStringLiteral("tracker_status"));
        label->setFixedWidth(kStatusWidthPx);
        // The colour follows the raw status, not the label, so the wording can change without
        // affecting it. States other than "working" and "error" are muted.
        set_text_colour(label, tracker.status == "working" ? theme::success()
                               : tracker.status == "error" ? theme::danger()
                                                           : theme::text_muted());
        row->addWidget(label);
        // The callback keeps its own copy of the URL, since `tracker` refers to the caller's list,
        // which need not exist at the press. It sends the daemon's exact URL, not the single-line
        // form on screen.
        row->addWidget(remove_button(
            sink_,
            [url = tracker.url] { return Message(Message::RemoveTrackerClicked{url}); }, entry));
        lines->addLayout(row);
        auto* detail = new ElidedLabel(10, QFont::Normal, entry);
        detail->setObjectName(QStringLiteral("tracker_detail"));
        // The tracker's message is the daemon's text, drawn by the rule every daemon name is.
        detail->setText(single_line_text(status.detail));
        set_text_colour(detail, theme::text_faint());
        lines->addWidget(detail);
        insert(entry);
    }
}

void TrackersTab::sync_web_seeds(const std::vector<std::string>& urls, bool editable,
                                 const std::optional<std::string>& error) {
    // `editable` is compared too, as it decides whether the × buttons are enabled: a change of it
    // alone rebuilds the rows.
    if (shown_web_seeds_ == urls && shown_editable_ == editable &&
        shown_web_seeds_error_ == error && web_seeds_palette_ == theme::palette() &&
        web_seeds_language_ == current_language()) {
        return;
    }
    shown_web_seeds_ = urls;
    shown_editable_ = editable;
    shown_web_seeds_error_ = error;
    web_seeds_palette_ = theme::palette();
    web_seeds_language_ = current_language();
    // Clearing comes before the early returns, so an error or the "No web seeds." line stands
    // alone above the stretch. The shown values are stored by then, so an unchanged error is not
    // built again.
    clear_layout(web_seed_layout_, 1);
    // An error takes the place of the rows even when `urls` is not empty.
    if (error) {
        auto* failed =
            text_label(qstr("Load failed: " + *error), 11, QFont::Normal, web_seed_rows_);
        failed->setObjectName(QStringLiteral("web_seeds_error"));
        set_text_colour(failed, theme::danger());
        web_seed_layout_->insertWidget(0, failed);
        return;
    }
    if (urls.empty()) {
        auto* none = text_label(qstr(quillet::tr("No web seeds.")), 11, QFont::Normal,
                                web_seed_rows_);
        none->setObjectName(QStringLiteral("no_web_seeds"));
        set_text_colour(none, theme::text_faint());
        web_seed_layout_->insertWidget(0, none);
        return;
    }
    int at = 0;
    for (const std::string& url : urls) {
        auto* entry = new QWidget(web_seed_rows_);
        entry->setObjectName(QStringLiteral("web_seed_entry"));
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* text = new ElidedLabel(11, QFont::Normal, entry);
        text->setObjectName(QStringLiteral("web_seed_url"));
        text->setText(single_line_text(url));
        set_text_colour(text, theme::text());
        row->addWidget(text, 1, Qt::AlignVCenter);
        auto* remove = remove_button(
            sink_, [url] { return Message(Message::RemoveWebSeedClicked{url}); }, entry);
        // Until the list can be edited its × buttons stay in place but disabled, so the rows do
        // not shift when it becomes editable.
        remove->setEnabled(editable);
        row->addWidget(remove, 0, Qt::AlignVCenter);
        web_seed_layout_->insertWidget(at++, entry);
    }
}

}  // namespace quillet::view
