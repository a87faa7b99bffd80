// The Trackers tab: tracker entries, the add-tracker row, and the web-seed list with its row.
#include "screens/trackers_tab.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "app/app.hpp"
#include "quillet/base/white_space.hpp"
#include "quillet/i18n/i18n.hpp"
#include "widgets/cell_list.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"
#include "widgets/virtual_row_list.hpp"
#include "widgets/wrapping_text.hpp"

namespace quillet::view {
namespace {

// Both list heights are ceilings, not fixed sizes: each list's box expands up to its limit and
// gives way when the pane is lower.
constexpr int kTrackerListHeightPx = 200;
constexpr int kWebSeedListHeightPx = 96;
// The header captions and the entries take the same two widths, which keeps each caption above its
// column. A change here moves both together.
constexpr int kSeedsWidthPx = 100;
constexpr int kStatusWidthPx = 96;
// The trackers take this share of the width and the web seeds the rest, each list above its
// own input, so both lists have the pane's whole height.
constexpr int kTrackerShare = 3;
constexpr int kWebSeedShare = 2;
constexpr int kColumnGapPx = 16;
constexpr int kRemoveButtonHeightPx = 20;

// The "×" of an entry, as small as its glyph, so an entry is one line of text high.
QPushButton* remove_button(const Sink& sink, std::function<Message()> make, QWidget* parent) {
    auto* button = text_button(QStringLiteral("×"), std::move(make), sink, parent);
    button->setObjectName(QStringLiteral("remove"));
    // The rows' "×"s are the list's stop: Tab enters on one, the arrows move between them.
    set_deletes_row(button);
    button->setFont(text_font(13));
    // No padding above or below the glyph, so that it fits the fixed 20 px height set next.
    button->setStyleSheet(QStringLiteral("QPushButton{padding:0px 7px;}"));
    button->setFixedHeight(kRemoveButtonHeightPx);
    return button;
}

}  // namespace

// One tracker: its URL, seeds and leechers, status label and "×" above the status's detail line.
// The list reuses it for whichever tracker scrolls into its place.
class TrackerEntry final : public QWidget {
  public:
    // Builds the widgets without content or colours. sync() fills in both, as the entry goes from
    // tracker to tracker and the palette can change in between.
    TrackerEntry(const Sink& sink, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("tracker_entry"));
        auto* lines = new QVBoxLayout(this);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        auto* row = new QHBoxLayout();
        // The same gap as the header row's, which the column alignment depends on.
        row->setSpacing(16);
        url_ = new ElidedLabel(11, QFont::Normal, this);
        url_->setObjectName(QStringLiteral("tracker_url"));
        row->addWidget(url_, 1);
        seeds_ = text_label(QString(), 11, QFont::Normal, this);
        seeds_->setObjectName(QStringLiteral("tracker_seeds"));
        seeds_->setFixedWidth(kSeedsWidthPx);
        row->addWidget(seeds_);
        status_ = text_label(QString(), 11, QFont::Normal, this);
        status_->setObjectName(QStringLiteral("tracker_status"));
        status_->setFixedWidth(kStatusWidthPx);
        row->addWidget(status_);
        // The lambda reads the URL label when it is called, not when the button is built, so a
        // reused entry names the tracker it shows at that moment.
        remove_ = remove_button(
            sink, [this] { return Message(Message::RemoveTrackerClicked{url_->utf8_text()}); },
            this);
        row->addWidget(remove_);
        // Focus given to the entry goes to its "×". The window's arrow-key stepping calls setFocus
        // on a row's widget and relies on this.
        setFocusProxy(remove_);
        lines->addLayout(row);
        detail_ = new ElidedLabel(10, QFont::Normal, this);
        detail_->setObjectName(QStringLiteral("tracker_detail"));
        lines->addWidget(detail_);
    }

    // Sets everything that differs between trackers, since a reused entry still holds the values
    // of the one it showed before.
    void sync(const TorrentTracker& tracker, std::size_t index) {
        // The index is kept on the button, not on the entry, because the button has the focus and
        // the window's key stepping looks up the row of the focused widget.
        set_row_index(remove_, index, false);
        url_->set_utf8_text(tracker.url);
        set_text_colour(url_, theme::text());
        // The dash appears only when both counts are zero: 0 seeds and 3 leechers still read "0 /
        // 3".
        const bool any = tracker.seeds != 0 || tracker.leechers != 0;
        set_text(seeds_, any ? qstr(std::to_string(tracker.seeds) + " / " +
                                    std::to_string(tracker.leechers))
                             : QStringLiteral("-"));
        set_text_colour(seeds_, theme::text_muted());
        const TrackerStatusText status = tracker_status_text(tracker.status, tracker.message,
                                                             tracker.next_announce, tracker.fails);
        set_text(status_, qstr(status.label));
        // The muted colour covers every status that neither works nor fails: announcing, not
        // announced yet and unknown.
        set_text_colour(status_, status.tone == TrackerStatusTone::Working   ? theme::success()
                                 : status.tone == TrackerStatusTone::Failing ? theme::danger()
                                                                             : theme::text_muted());
        // The tracker's message is the daemon's text, drawn by the rule every daemon name is.
        detail_->set_utf8_text(status.detail);
        set_text_colour(detail_, theme::text_faint());
    }

  private:
    QPushButton* remove_;
    ElidedLabel* url_;  // the URL, as the daemon gave it
    QLabel* seeds_;
    QLabel* status_;
    ElidedLabel* detail_;
};

// One web seed: its URL and its "×", which works once the torrent's list has arrived.
class WebSeedEntry final : public QWidget {
  public:
    WebSeedEntry(const Sink& sink, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("web_seed_entry"));
        QHBoxLayout* row = bare_row(this, 8);
        url_ = new ElidedLabel(11, QFont::Normal, this);
        url_->setObjectName(QStringLiteral("web_seed_url"));
        row->addWidget(url_, 1, Qt::AlignVCenter);
        // As with the trackers, the URL is read from the label when the message is made, so it is
        // the one the reused row shows.
        remove_ = remove_button(
            sink, [this] { return Message(Message::RemoveWebSeedClicked{url_->utf8_text()}); },
            this);
        row->addWidget(remove_, 0, Qt::AlignVCenter);
        setFocusProxy(remove_);
    }

    void sync(const std::string& url, bool editable, std::size_t index) {
        set_row_index(remove_, index, false);
        url_->set_utf8_text(url);
        set_text_colour(url_, theme::text());
        // A button disabled while it has the focus makes Qt ask for the next stop, which the
        // window's focusNextPrevChild chooses.
        set_enabled(remove_, editable);
    }

  private:
    ElidedLabel* url_;  // the URL, as the daemon gave it
    QPushButton* remove_;
};

// Rounds down to whole units, so 59 gives "59s", 60 gives "1 min", 3599 gives "59 min" and 3600
// gives "1h 00m".
std::string announce_wait_text(std::uint32_t s) {
    if (s < 60) {
        return std::to_string(s) + "s";
    }
    if (s < 3600) {
        return std::to_string(s / 60) + " min";
    }
    char minutes[8];
    // The remainder is taken before the division: for 3725, 3725 % 3600 is 125 and 125 / 60 is 2,
    // giving "1h 02m". The result is at most 59, so two digits and the terminator fit the buffer.
    std::snprintf(minutes, sizeof minutes, "%02u", s % 3600 / 60);
    return std::to_string(s / 3600) + "h " + minutes + "m";
}

// Compares the daemon's status word exactly, case included; a word that matches none of the
// branches ends in the last return. The order of the tests does not matter, as the words exclude
// each other.
TrackerStatusText tracker_status_text(std::string_view status, std::string_view message,
                                      std::uint32_t next_announce, std::uint32_t fails) {
    // Trimmed first, so a message of nothing but white space counts as none and gets the fallback
    // text.
    const std::string trimmed(trim_whitespace(message));
    if (status == "error") {
        std::string detail = trimmed.empty() ? "announce failed" : trimmed;
        // A single failure is already told by the label, so the count is added from the second on:
        // "timed out" with 3 fails becomes "timed out (3 failed attempts)".
        if (fails > 1) {
            detail += " (" + std::to_string(fails) + " failed attempts)";
        }
        return {"Error", detail, TrackerStatusTone::Failing};
    }
    if (status == "working") {
        // Zero means no announce time to show. With a time, the tracker's message is left out:
        // 1800 gives "answered, next announce in 30 min".
        if (next_announce != 0) {
            return {"Working", "answered, next announce in " + announce_wait_text(next_announce),
                    TrackerStatusTone::Working};
        }
        return {"Working", trimmed.empty() ? "answered" : "answered: " + trimmed,
                TrackerStatusTone::Working};
    }
    if (status == "updating") {
        // No tone is given here or in the returns below, so the member's default, Other, applies.
        return {"Announcing", trimmed.empty() ? "announce in flight" : trimmed};
    }
    if (status == "unverified") {
        return {"Not announced yet", "waiting for the first announce"};
    }
    // The raw word is shown, so a status this function does not know can still be read in the
    // detail line.
    return {"Unknown", "state " + std::string(status)};
}

// Creates the input and button as children of the tab and hands them out through the last two
// parameters, which must not be null. The returned layout has no parent yet: the caller has to add
// it to a column, which then owns it. The button's message is the same at every press and carries
// no text; the core knows the text from the edits sent before.
QHBoxLayout* TrackersTab::url_row(const QString& input_name, const QString& placeholder,
                                  std::function<Message(std::string)> edited,
                                  const QString& button_name, const QString& button_label,
                                  Message pressed, QLineEdit** input, QPushButton** button) {
    *input = new QLineEdit(this);
    (*input)->setObjectName(input_name);
    (*input)->setPlaceholderText(placeholder);
    (*input)->setFont(text_font(kDefaultTextSizePx));
    // textEdited fires for the user's edits only, not for setText, so text written back by sync()
    // is not sent to the core again.
    connect(*input, &QLineEdit::textEdited, *input,
            [this, edited = std::move(edited)](const QString& text) {
                sink_(edited(text.toStdString()));
            });
    *button = text_button(
        button_label, [pressed] { return pressed; }, sink_, this);
    (*button)->setObjectName(button_name);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addWidget(*input, 1, Qt::AlignVCenter);
    row->addWidget(*button, 0, Qt::AlignVCenter);
    return row;
}

// sink_ is set before the body runs, because url_row() and the lists' row factories use it. Texts
// that get translated stay empty here and are set by the sync methods, so that a language change
// reaches them.
TrackersTab::TrackersTab(Sink sink, QWidget* parent) : QWidget(parent), sink_(std::move(sink)) {
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(kColumnGapPx);
    auto* column = new QVBoxLayout();
    column->setSpacing(8);
    columns->addLayout(column, kTrackerShare);

    // Two pages, the message or the header with its list. sync() picks the one to show, and the
    // height limit below applies to both.
    tracker_block_ = new QStackedWidget(this);
    // A load failure names what the daemon said: whole, in the lines it takes.
    tracker_message_ = new WrappingText(12, 6, tracker_block_);
    tracker_message_->setObjectName(QStringLiteral("tracker_message"));
    tracker_block_->addWidget(tracker_message_);
    // The header stays above the entries, which scroll under it.
    tracker_box_ = new QWidget(tracker_block_);
    auto* box = new QVBoxLayout(tracker_box_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    auto* header = new QWidget(tracker_box_);
    header->setObjectName(QStringLiteral("tracker_header"));
    QHBoxLayout* header_row = bare_row(header, 16);
    // One width per caption, in the order of tracker_captions_; 0 marks the URL column, which
    // stretches.
    const int widths[] = {0, kSeedsWidthPx, kStatusWidthPx};
    for (std::size_t i = 0; i < tracker_captions_.size(); ++i) {
        QLabel* label = text_label(QString(), 10, QFont::Normal, header);
        if (widths[i] > 0) {
            label->setFixedWidth(widths[i]);
        }
        header_row->addWidget(label, widths[i] > 0 ? 0 : 1);
        tracker_captions_[i] = label;
    }
    // Stands in for the "×" at the end of an entry: the gap before it plus 24 px for the button.
    // Without it the two fixed columns would sit further right than the values under them.
    header_row->addSpacing(header_row->spacing() + 24);
    box->addWidget(header);
    tracker_list_ = new VirtualRowList(
        [this](QWidget* parent) { return new TrackerEntry(sink_, parent); },
        [this](QWidget* row, std::size_t index) {
            // Rows are bound while scrolling too, when no App is at hand, so they read the tab's
            // own copy. sync_trackers() must renew that copy before it sets the row count, or an
            // index could lie past its end.
            static_cast<TrackerEntry*>(row)->sync(shown_trackers_.get()[index], index);
        },
        8, tracker_box_);
    tracker_list_->setObjectName(QStringLiteral("tracker_scroll"));
    tracker_list_->setFocusPolicy(Qt::NoFocus);
    box->addWidget(tracker_list_, 1);
    tracker_block_->addWidget(tracker_box_);
    // The list takes the height its input leaves, at most its own, and scrolls.
    tracker_block_->setMaximumHeight(kTrackerListHeightPx);
    tracker_block_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    column->addWidget(tracker_block_, 1);

    column->addLayout(url_row(
        QStringLiteral("tracker_input"), QStringLiteral("https://tracker.example.org/announce"),
        [](std::string text) { return Message(Message::TrackerUrlChanged{std::move(text)}); },
        QStringLiteral("add_tracker"), QStringLiteral("Add tracker"), Message::AddTrackerClicked{},
        &tracker_input_, &add_tracker_));

    // The same variable now stands for the second column; the first already belongs to the outer
    // layout.
    column = new QVBoxLayout();
    column->setSpacing(8);
    columns->addLayout(column, kWebSeedShare);
    web_seeds_caption_ = text_label(QString(), 10, QFont::Normal, this);
    column->addWidget(web_seeds_caption_);
    auto* web_seed_box = new QWidget(this);
    // The limit is on the box, so the error line, the empty line and the list share the same
    // space.
    web_seed_box->setMaximumHeight(kWebSeedListHeightPx);
    web_seed_box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* web_seed_column = new QVBoxLayout(web_seed_box);
    web_seed_column->setContentsMargins(0, 0, 0, 0);
    web_seed_column->setSpacing(0);
    web_seeds_error_ = new ElidedLabel(11, QFont::Normal, web_seed_box);
    web_seeds_error_->setObjectName(QStringLiteral("web_seeds_error"));
    no_web_seeds_ = text_label(QString(), 11, QFont::Normal, web_seed_box);
    no_web_seeds_->setObjectName(QStringLiteral("no_web_seeds"));
    web_seed_list_ = new VirtualRowList(
        [this](QWidget* parent) { return new WebSeedEntry(sink_, parent); },
        [this](QWidget* row, std::size_t index) {
            // shown_editable_ is unset until the first sync_web_seeds(); until then the list
            // counts as not editable.
            static_cast<WebSeedEntry*>(row)->sync(shown_web_seeds_.get()[index],
                                                  shown_editable_.value_or(false), index);
        },
        2, web_seed_box);
    web_seed_list_->setObjectName(QStringLiteral("web_seed_scroll"));
    web_seed_list_->setFocusPolicy(Qt::NoFocus);
    // Both lines start hidden, and sync_web_seeds() decides which of them or the list is seen. The
    // cast gives the braced list a single element type.
    for (QLabel* line : {static_cast<QLabel*>(web_seeds_error_), no_web_seeds_}) {
        line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        line->hide();
        web_seed_column->addWidget(line);
    }
    web_seed_column->addWidget(web_seed_list_, 1);
    column->addWidget(web_seed_box, 1);

    column->addLayout(url_row(
        QStringLiteral("web_seed_input"),
        QStringLiteral("https://mirror.example.org/files/disk.iso"),
        [](std::string text) { return Message(Message::WebSeedUrlChanged{std::move(text)}); },
        QStringLiteral("add_web_seed"), QStringLiteral("Add web seed"),
        Message::AddWebSeedClicked{}, &web_seed_input_, &add_web_seed_));
}

// Brings the tab in line with the core's state. It may be called often: the list helpers return
// early when nothing they show has changed.
void TrackersTab::sync(const App& app, bool current) {
    // Null while the detail data are missing or belong to another torrent; both cases show the
    // loading line, or the error if there is one.
    const DetailData* data = current && app.work.detail ? &*app.work.detail : nullptr;
    // The detail data hold one kind of list at a time. Another kind gives null here and ends in
    // the "No trackers reported." branch.
    const auto* trackers = data ? std::get_if<DetailData::Trackers>(&data->lists) : nullptr;
    if (!data) {
        // An error is shown only while there are no data, so a failure after a successful load
        // leaves the loaded trackers in view.
        if (current && app.work.detail_error) {
            tracker_message_->set_full_text(qstr("Load failed: " + *app.work.detail_error));
            set_text_colour(tracker_message_, theme::danger());
        } else {
            tracker_message_->set_full_text(QStringLiteral("Loading…"));
            set_text_colour(tracker_message_, theme::text_muted());
        }
        tracker_block_->setCurrentWidget(tracker_message_);
    } else if (!trackers || trackers->trackers.empty()) {
        tracker_message_->set_full_text(qstr(quillet::tr("No trackers reported.")));
        set_text_colour(tracker_message_, theme::text_muted());
        tracker_block_->setCurrentWidget(tracker_message_);
    } else {
        // The trackers are part of the detail data, so the version of those tells whether they
        // changed. The page is filled before it is brought to the front.
        sync_trackers(trackers->trackers, app.work.detail.version());
        tracker_block_->setCurrentWidget(tracker_box_);
    }

    // The input mirrors the core's text: an edit goes out through url_row() and comes back here,
    // and the core can empty the field by emptying its own.
    set_text(tracker_input_, app.tracker_input);
    set_enabled(add_tracker_, !trim_whitespace(app.tracker_input).empty());
    set_text(web_seeds_caption_, qstr(quillet::tr("WEB SEEDS")));
    set_text_colour(web_seeds_caption_, theme::text_faint());

    // The list can be edited only once the daemon has sent this torrent's list.
    const bool editable =
        current && app.work.detail_id && app.work.web_seeds_for == app.work.detail_id;
    // Static, so that it keeps one version from call to call and outlives the reference passed on
    // below.
    static const Versioned<std::vector<std::string>> kNoWebSeeds;
    // An error is passed on only while this torrent's list has not arrived; once it has, the list
    // is shown even if an error is still stored.
    sync_web_seeds(current ? app.work.web_seeds : kNoWebSeeds, editable,
                   current && !editable ? app.work.web_seeds_error : std::nullopt);
    set_text(web_seed_input_, app.web_seed_input);
    set_enabled(add_web_seed_, editable && !trim_whitespace(app.web_seed_input).empty());
}

void TrackersTab::sync_trackers(const std::vector<TorrentTracker>& trackers,
                                std::uint64_t version) {
    // Called before the test below, not inside it, so the copy is up to date whatever the palette
    // and language say.
    const bool changed = shown_trackers_.take(version, trackers);
    // The stored palette and language are unset at first and so equal no value, which makes the
    // first call go through.
    if (!changed && trackers_palette_ == theme::palette() &&
        trackers_language_ == current_language()) {
        return;
    }
    trackers_palette_ = theme::palette();
    trackers_language_ = current_language();
    // In the order of tracker_captions_ and of the widths in the constructor. Translated at each
    // rebuild, as the language may have changed.
    const char* captions[] = {"TRACKER", "SEEDS / LEECHERS", "STATUS"};
    for (std::size_t i = 0; i < tracker_captions_.size(); ++i) {
        set_text(tracker_captions_[i], qstr(quillet::tr(captions[i])));
        set_text_colour(tracker_captions_[i], theme::text_faint());
    }
    // Needed even when the count is the same: a new palette has to reach the entries in view as
    // well.
    tracker_list_->set_rows(shown_trackers_.get().size());
}

void TrackersTab::sync_web_seeds(const Versioned<std::vector<std::string>>& urls, bool editable,
                                 const std::optional<std::string>& error) {
    const bool changed = shown_web_seeds_.take(urls);
    // Editability is compared too, because it can change while the URLs stay the same, and each
    // row's "×" depends on it.
    if (!changed && shown_editable_ == editable && shown_web_seeds_error_ == error &&
        web_seeds_palette_ == theme::palette() && web_seeds_language_ == current_language()) {
        return;
    }
    shown_editable_ = editable;
    shown_web_seeds_error_ = error;
    web_seeds_palette_ = theme::palette();
    web_seeds_language_ = current_language();
    // Exactly one of the three is visible: the error if there is one, else the empty line for an
    // empty list, else the list.
    set_visible(web_seeds_error_, error.has_value());
    set_visible(no_web_seeds_, !error && urls.empty());
    set_visible(web_seed_list_, !error && !urls.empty());
    if (error) {
        web_seeds_error_->set_full_text(qstr("Load failed: " + *error));
        set_text_colour(web_seeds_error_, theme::danger());
    }
    set_text(no_web_seeds_, qstr(quillet::tr("No web seeds.")));
    set_text_colour(no_web_seeds_, theme::text_faint());
    // An error sets the count to 0, so no rows stay bound behind the error line. Otherwise the
    // count comes from the copy the rows are bound from, which keeps every index in range.
    web_seed_list_->set_rows(error ? 0 : shown_web_seeds_.get().size());
}

}  // namespace quillet::view
