// The detail pane's views and their sync from the state.
#include "screens/detail_pane.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <ctime>

#include "app/activity.hpp"
#include "format/format.hpp"
#include "format/torrent_state.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/trackers_tab.hpp"
#include "widgets/cell_list.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/fonts.hpp"
#include "widgets/speed_graph.hpp"
#include "widgets/styles.hpp"
#include "widgets/wrapping_text.hpp"

namespace quillet::view {
namespace {

// Caps the lines made for a multiple selection. The caption counts the whole selection, so 80
// selected torrents read as 80 above 50 lines.
constexpr std::size_t kMultiLinesShown = 50;
constexpr int kGraphHeightPx = 90;
constexpr int kMinimumGraphHeightPx = 40;
// Lines of a pane's message and of a torrent's error shown at once; a longer text scrolls.
constexpr int kMessageLines = 6;
constexpr int kErrorLines = 3;

// Indexes general_values_ and ends each row's object name, so kSize is general_value_0 and kSave
// is general_value_8. A value inserted in the middle renumbers the names after it.
enum GeneralValue : std::size_t {
    kSize,
    kProgress,
    kDown,
    kUp,
    kSeeds,
    kPeers,
    kTorrentId,
    kLabel,
    kSave,
};

// Sets no colour, whatever the name says: sync() colours both labels made here each time it shows
// them, which lets them follow a theme change.
QLabel* muted_text(const QString& text, int size_px, QWidget* parent) {
    auto* label = text_label(text, size_px, QFont::Normal, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The page owns the layout it is built with. The caller gets a borrowed pointer through the last
// argument and fills the column with it.
QWidget* column_page(QWidget* parent, int spacing, QVBoxLayout** layout) {
    auto* page = new QWidget(parent);
    *layout = new QVBoxLayout(page);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return page;
}

}  // namespace

// sync_multi() is reached only with two or more ids, so the fixed plural fits there.
std::string selection_caption(std::size_t count) {
    return std::to_string(count) + " torrents selected";
}

// Reads reasons as a bit mask and joins the words in table order: 5 is 1 + 4 and gives "user, disk
// guard". Bits outside the table are skipped, so 0 and 16 both give "-".
std::string pause_reasons_words(std::uint32_t reasons) {
    static constexpr std::pair<std::uint32_t, const char*> kWords[] = {
        {1, "user"}, {2, "scheduler"}, {4, "disk guard"}, {8, "ratio"}};
    std::string words;
    for (const auto& [bit, word] : kWords) {
        if (reasons & bit) {
            words += words.empty() ? "" : ", ";
            words += word;
        }
    }
    return words.empty() ? "-" : words;
}

// Takes a fraction: 0.456 gives "46%", and NaN or an infinity gives "0%". The clamp keeps the
// value within what llround() can return; it does not limit it to 100, so 1.2 gives "120%".
std::string whole_percent(float fraction) {
    const double percent = std::isfinite(fraction) ? static_cast<double>(fraction) * 100.0 : 0.0;
    return std::to_string(std::llround(std::clamp(percent, -1e12, 1e12))) + "%";
}

// 0 is skipped and 5 to 7 are high. Any other number, such as 4, 8 or -1, reads as normal.
const char* file_priority_word(std::int32_t priority) {
    if (priority == 0) {
        return "skipped";
    }
    return priority >= 5 && priority <= 7 ? "high" : "normal";
}

// Uses the same ranges as file_priority_word(). A file's path and its priority word both take this
// colour, so a range changed in one function must change in the other.
Colour file_priority_colour(std::int32_t priority) {
    if (priority == 0) {
        return theme::text_faint();
    }
    return priority >= 5 && priority <= 7 ? theme::success() : theme::text_muted();
}

// Cuts down to whole minutes and has no unit above hours: 59 gives "0m", 3725 gives "1h 2m" and
// 90000 gives "25h 0m". Negative input counts as 0.
std::string uptime_text(std::int64_t seconds) {
    const std::int64_t s = seconds < 1 ? 0 : seconds;
    if (s >= 3600) {
        return std::to_string(s / 3600) + "h " + std::to_string(s % 3600 / 60) + "m";
    }
    return std::to_string(s / 60) + "m";
}

// to_chars ignores the locale, so 1.5 is "1.50" everywhere. The largest float needs 43 characters
// with its sign and decimals, so the buffer has room for it.
std::string ratio_text(float ratio) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(ratio),
                                   std::chars_format::fixed, 2);
    return end.ec == std::errc() ? std::string(buffer, end.ptr) : std::string("-");
}

// Shows the time in the machine's own time zone, without a date. localtime_r fills the caller's
// struct instead of a shared one and returns null for a time it cannot represent, which becomes
// dashes.
std::string activity_time_text(const WallTime& at) {
    const std::time_t seconds = static_cast<std::time_t>(at.seconds);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        return "--:--:--";
    }
    // The format gives eight characters and a terminator. The length strftime returns leaves the
    // terminator out.
    char buffer[16];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
    return std::string(buffer, n);
}

// Builds the pages once and leaves their texts empty; sync() later fills one and brings it
// forward. The message page is added first, so the stack shows it until the first sync.
DetailPane::DetailPane(Sink sink, QWidget* parent)
    : QStackedWidget(parent), sink_(std::move(sink)) {
    QVBoxLayout* layout = nullptr;
    message_page_ = column_page(this, 0, &layout);
    // A load failure names what the daemon said, a path perhaps: whole, in the lines it takes.
    message_ = new WrappingText(12, kMessageLines, message_page_);
    message_->setObjectName(QStringLiteral("detail_message"));
    layout->addWidget(message_);
    layout->addStretch(1);
    addWidget(message_page_);

    addWidget(build_multi());
    addWidget(build_nothing());
    addWidget(build_general());

    files_ = new CellList(11, 16, 3, 2, this);
    files_->setObjectName(QStringLiteral("file_list"));
    // The message carries the row's index. sync_files() makes rows in the order of the loaded
    // list, so index n stands for its file n; sorting or filtering the rows would break that
    // match.
    files_->set_row_press([this](std::size_t index) {
        sink_(Message::FilePriorityClicked{static_cast<std::uint64_t>(index)});
    });
    addWidget(files_);

    peers_ = new CellList(11, 14, 0, 2, this);
    peers_->setObjectName(QStringLiteral("peer_list"));
    addWidget(peers_);

    // Passes the member because the parameter of nearly the same name was moved from in the
    // initialiser list.
    trackers_ = new TrackersTab(sink_, this);
    trackers_->setObjectName(QStringLiteral("trackers_tab"));
    addWidget(trackers_);

    addWidget(build_stats());

    activity_list_ = new CellList(11, 8, 0, 2, this);
    activity_list_->setObjectName(QStringLiteral("activity_list"));
    addWidget(activity_list_);
}

// Makes the caption and an empty scrolling column. The lines themselves depend on the selection
// and are made in sync_multi().
QWidget* DetailPane::build_multi() {
    QVBoxLayout* layout = nullptr;
    multi_ = column_page(this, 6, &layout);
    multi_->setObjectName(QStringLiteral("multi_selection"));
    multi_caption_ = text_label(QString(), 13, QFont::Normal, multi_);
    multi_caption_->setObjectName(QStringLiteral("multi_caption"));
    layout->addWidget(multi_caption_);
    auto* scroll = vertical_scroll_area(multi_);
    auto* lines = new QWidget(scroll);
    lines->setObjectName(QStringLiteral("multi_lines"));
    multi_lines_ = new QVBoxLayout(lines);
    multi_lines_->setContentsMargins(0, 0, 0, 0);
    multi_lines_->setSpacing(3);
    // This stretch stays the last item and pushes the lines to the top. sync_multi() inserts in
    // front of it and takes count() - 1 as the number of lines.
    multi_lines_->addStretch(1);
    scroll->setWidget(lines);
    // The list sits on the pane's own surface, like every other line of the pane.
    scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which turns the background fill on for the widget it is given.
    lines->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    return multi_;
}

// Both labels start empty; sync() sets their translated texts whenever this page is due, so a
// language change needs no rebuild.
QWidget* DetailPane::build_nothing() {
    QVBoxLayout* layout = nullptr;
    nothing_ = column_page(this, 4, &layout);
    nothing_->setObjectName(QStringLiteral("nothing_selected"));
    nothing_title_ = muted_text(QString(), 12, nothing_);
    nothing_hint_ = muted_text(QString(), 11, nothing_);
    layout->addWidget(nothing_title_);
    layout->addWidget(nothing_hint_);
    layout->addStretch(1);
    return nothing_;
}

// Lays out a title line, three rows of captioned values, then the pause and error texts.
// sync_general() fills them in place, so no widget here is made again for another torrent.
QWidget* DetailPane::build_general() {
    QVBoxLayout* layout = nullptr;
    general_ = column_page(this, 8, &layout);
    general_->setObjectName(QStringLiteral("general_tab"));
    auto* title = new QHBoxLayout();
    title->setSpacing(12);
    general_name_ = new ElidedLabel(13, QFont::Medium, general_);
    general_name_->setObjectName(QStringLiteral("general_name"));
    general_state_ = text_label(QString(), 11, QFont::Normal, general_);
    general_state_->setObjectName(QStringLiteral("general_state"));
    title->addWidget(general_name_, 1);
    title->addWidget(general_state_);
    layout->addLayout(title);

    // Each pair is as wide as its caption and value, 24 px from the next; the rest of the line
    // stays free. The label, a daemon's text, gives way first, so a long one never hides the
    // figures beside it. The save path alone takes the whole line, elided in its middle.
    const auto pair_row = [&](std::initializer_list<std::pair<GeneralValue, QString>> pairs) {
        auto* row = new QHBoxLayout();
        row->setSpacing(24);
        // A row with a single pair is the save path's: it gets the path width and the stretch
        // factor, and needs no filler behind it.
        const bool alone = pairs.size() == 1;
        for (const auto& [slot, caption] : pairs) {
            const ValueWidth width = alone            ? ValueWidth::Path
                                     : slot == kLabel ? ValueWidth::Fit
                                                      : ValueWidth::Whole;
            auto* pair = new LabeledValueRow(caption, width, general_);
            pair->setObjectName(QStringLiteral("general_value_%1").arg(slot));
            // sync_general() uses all nine slots without a null check, so a new GeneralValue also
            // needs a place in one of the pair_row calls below.
            general_values_[slot] = pair;
            row->addWidget(pair, alone ? 1 : 0);
        }
        if (!alone) {
            row->addStretch(1);
        }
        layout->addLayout(row);
    };
    // The captions are set again at each sync, so a language change shows at once.
    pair_row({{kSize, {}}, {kProgress, {}}, {kDown, {}}, {kUp, {}}});
    pair_row({{kSeeds, {}}, {kPeers, {}}, {kTorrentId, {}}, {kLabel, {}}});
    pair_row({{kSave, {}}});
    general_paused_ = text_label(QString(), 11, QFont::Normal, general_);
    general_paused_->setObjectName(QStringLiteral("general_paused"));
    general_error_ = new WrappingText(12, kErrorLines, general_);
    general_error_->setObjectName(QStringLiteral("general_error"));
    layout->addWidget(general_paused_);
    layout->addWidget(general_error_);
    layout->addStretch(1);
    return general_;
}

// Makes two lines of three tiles, then the graph under its own caption. The captions are blank
// until sync_stats() translates them.
QWidget* DetailPane::build_stats() {
    QVBoxLayout* layout = nullptr;
    stats_ = column_page(this, 10, &layout);
    stats_->setObjectName(QStringLiteral("stats_tab"));
    for (int line = 0; line < 2; ++line) {
        auto* row = new QHBoxLayout();
        row->setSpacing(28);
        for (int i = 0; i < 3; ++i) {
            auto* tile = new QVBoxLayout();
            tile->setSpacing(2);
            // Numbers the tiles line by line: the first tile of the second line is 1 * 3 + 0 = 3.
            // The tiles array in sync_stats() follows the same order, so its entry 3 lands there.
            const auto index = static_cast<std::size_t>(line * 3 + i);
            auto* caption = text_label(QString(), 10, QFont::Normal, stats_);
            auto* value = text_label(QString(), 16, QFont::Medium, stats_);
            value->setObjectName(QStringLiteral("stats_value_%1").arg(index));
            tile->addWidget(caption);
            tile->addWidget(value);
            row->addLayout(tile);
            stats_tiles_[index] = {caption, value};
        }
        row->addStretch(1);
        layout->addLayout(row);
    }
    stats_caption_ = text_label(QString(), 10, QFont::Normal, stats_);
    layout->addWidget(stats_caption_);
    graph_ = new SpeedGraph(stats_);
    graph_->setObjectName(QStringLiteral("speed_graph"));
    // The pane's fixed height leaves the graph less than its full height in the window.
    graph_->setMaximumHeight(kGraphHeightPx);
    graph_->setMinimumHeight(kMinimumGraphHeightPx);
    graph_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The stretch gives the graph's cell the height the tiles leave over. Top alignment keeps the
    // graph under its caption when the cell is taller than the graph may grow.
    layout->addWidget(graph_, 1, Qt::AlignTop);
    return stats_;
}

// Runs at nearly each sync, mostly for the page already in front. The page must be one the
// constructor added, as the stack switches only among its own.
void DetailPane::show_page(QWidget* page) {
    if (currentWidget() != page) {
        setCurrentWidget(page);
    }
}

// One page serves loading, failures and empty lists, so text and colour are both set on each call;
// otherwise a red failure would tint the next message.
void DetailPane::show_message(const QString& text, const Colour& colour) {
    message_->set_full_text(text);
    set_text_colour(message_, colour);
    show_page(message_page_);
}

// Called when the data wanted is absent: an error wins, otherwise loading is assumed. The error is
// shown without a check of whose it is, so on Files and Peers sync() comes here only once
// detail_id matches the selected row.
void DetailPane::show_load_state(const App& app) {
    if (app.work.detail_error) {
        show_message(qstr("Load failed: " + *app.work.detail_error), theme::danger());
    } else {
        show_message(QStringLiteral("Loading…"), theme::text_muted());
    }
}

// Chooses by selection first and by tab second. Two or more ids show the multiple selection on any
// tab, none shows the hint except on Activity, and a single torrent shows the chosen tab. Each
// path brings one page forward, and only that page is updated.
void DetailPane::sync(const App& app) {
    if (app.selected_ids.size() >= 2) {
        sync_multi(app);
        show_page(multi_);
        return;
    }
    // An id whose row is absent counts as no selection, which also guarantees that begin() below
    // has an element. Activity needs no row, as it filters by focused_id, so it still works here.
    if (app.selected_ids.empty() || app.selected_rows.empty()) {
        if (app.detail_tab == DetailTab::Activity) {
            sync_activity(app);
            return;
        }
        set_text(nothing_title_, qstr(quillet::tr("Nothing selected")));
        set_text_colour(nothing_title_, theme::text_muted());
        set_text(
            nothing_hint_,
            qstr(quillet::tr("Click a row to inspect it. Space pause/resume · Delete remove")));
        set_text_colour(nothing_hint_, theme::text_faint());
        show_page(nothing_);
        return;
    }
    const Torrent& row = app.selected_rows.begin()->second;
    // Data loaded for another torrent (the selection moved on) count as not there yet.
    const bool current = app.work.detail_id == row.id;
    // Null while the detail is another torrent's, is still loading or has failed. The pointer
    // reaches into app and is used only during this call.
    const DetailData* data = current && app.work.detail ? &*app.work.detail : nullptr;
    switch (app.detail_tab) {
        case DetailTab::General:
            sync_general(row);
            show_page(general_);
            return;
        case DetailTab::Files:
        case DetailTab::Peers: {
            const bool files = app.detail_tab == DetailTab::Files;
            if (!data) {
                if (!current) {
                    show_message(QStringLiteral("Loading…"), theme::text_muted());
                } else {
                    show_load_state(app);
                }
                return;
            }
            // get_if gives null when the lists hold another kind than this tab's. That case and an
            // empty list both fall through to the text below.
            if (const auto* list = std::get_if<DetailData::Files>(&data->lists);
                files && list && !list->files.empty()) {
                sync_files(list->files, row.id, app.work.detail.version());
                show_page(files_);
                return;
            }
            if (const auto* list = std::get_if<DetailData::Peers>(&data->lists);
                !files && list && !list->peers.empty()) {
                sync_peers(list->peers, row.id, app.work.detail.version());
                show_page(peers_);
                return;
            }
            show_message(qstr(quillet::tr(files ? "No files reported." : "No connected peers.")),
                         theme::text_muted());
            return;
        }
        case DetailTab::Trackers:
            // Shown even when nothing is loaded. The flag tells the tab whether the loaded detail
            // belongs to the selected torrent.
            trackers_->sync(app, current);
            show_page(trackers_);
            return;
        case DetailTab::Stats:
            // The snapshot is not matched against the row, so current plays no part. sync_stats()
            // dereferences it unchecked and relies on this test.
            if (!app.work.stats) {
                show_load_state(app);
                return;
            }
            sync_stats(app);
            show_page(stats_);
            return;
        case DetailTab::Activity:
            sync_activity(app);
            return;
    }
}

// Works in two passes: the first settles which ids have a line, the second brings the names up to
// date. Both walk selected_rows from the start, so line i belongs to the i-th id.
void DetailPane::sync_multi(const App& app) {
    set_text(multi_caption_, qstr(selection_caption(app.selected_ids.size())));
    set_text_colour(multi_caption_, theme::text());
    // The lines are made again when the torrents listed change; a line whose name changed takes
    // its new name. No name is copied at a sync that changes nothing.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, row] : app.selected_rows) {
        if (ids.size() == kMultiLinesShown) {
            break;
        }
        ids.push_back(id);
    }
    if (ids != shown_multi_) {
        // Stops at one item to spare the trailing stretch. takeAt() hands over the layout item but
        // does not delete its widget, so both are deleted here.
        while (multi_lines_->count() > 1) {
            QLayoutItem* item = multi_lines_->takeAt(0);
            delete item->widget();
            delete item;
        }
        for (std::size_t i = 0; i < ids.size(); ++i) {
            multi_lines_->insertWidget(
                static_cast<int>(i),
                new ElidedLabel(12, QFont::Normal, multi_lines_->parentWidget()));
        }
        // The moved list is also the bound for the loop below, so its size must equal the number
        // of lines just inserted.
        shown_multi_ = std::move(ids);
    }
    std::size_t i = 0;
    for (const auto& [id, row] : app.selected_rows) {
        // Without this stop, the 51st torrent would reach the stretch item, which has no widget.
        if (i == shown_multi_.size()) {
            break;
        }
        // The cast holds because only ElidedLabels are inserted ahead of the stretch.
        auto* line =
            static_cast<ElidedLabel*>(multi_lines_->itemAt(static_cast<int>(i++))->widget());
        const std::string number = std::to_string(id) + "  ";
        const std::string& shown = line->utf8_text();
        // Compares in parts to avoid joining them: for id 7 named "abc" the line must have 3 + 3
        // characters, start with "7" and two spaces, and end with "abc". With the length right,
        // the two parts cover the whole text.
        if (shown.size() != number.size() + row.name.size() || !shown.starts_with(number) ||
            !shown.ends_with(row.name)) {
            line->set_utf8_text(number + row.name);
        }
    }
    // Colours are set again even when no line changed, so a theme switch reaches old lines. The i
    // + 1 leaves out the stretch.
    for (int i = 0; i + 1 < multi_lines_->count(); ++i) {
        set_text_colour(multi_lines_->itemAt(i)->widget(), theme::text());
    }
}

// Needs only the torrent's row, not the loaded detail, so this tab has no loading state. Captions
// and colours are set on each call, as language and theme may have changed.
void DetailPane::sync_general(const Torrent& row) {
    const Colour muted = theme::text_muted();
    general_name_->set_utf8_text(row.name);
    set_text_colour(general_name_, theme::text());
    const auto state = static_cast<std::int32_t>(row.state);
    set_text(general_state_, qstr(state_name(state)));
    set_text_colour(general_state_, state_colour(state));

    // Several callers pass a temporary string, which lives until the call returns, so the view
    // must not be kept beyond this body.
    const auto value = [&](GeneralValue slot, const QString& caption, std::string_view text) {
        general_values_[slot]->sync_caption(caption);
        general_values_[slot]->sync_utf8(text, muted);
    };
    value(kSize, qstr(quillet::tr("Size")), format_bytes(row.total_bytes));
    // Progress is a fraction, so 0.25 becomes 25 before it is formatted.
    value(kProgress, qstr(quillet::tr("Progress")),
          one_decimal(static_cast<double>(row.progress) * 100.0) + "%");
    value(kDown, qstr(quillet::tr("Down")), format_rate(row.download_rate));
    value(kUp, qstr(quillet::tr("Up")), format_rate(row.upload_rate));
    value(kSeeds, qstr(quillet::tr("Seeds")), std::to_string(row.seeds));
    value(kPeers, qstr(quillet::tr("Peers")), std::to_string(row.peers));
    value(kTorrentId, qstr(quillet::tr("Torrent ID")), std::to_string(row.id));
    value(kLabel, QStringLiteral("Label"),
          row.label.empty() ? std::string_view("\u2014") : std::string_view(row.label));
    value(kSave, QStringLiteral("Save"),
          row.save_path.empty() ? std::string_view("-") : std::string_view(row.save_path));

    // Reasons of 6 give "Paused by: scheduler, disk guard". With none the text is emptied but the
    // label stays in the layout, unlike the error below, which is hidden.
    set_text(general_paused_, row.pause_reasons == 0
                                  ? QString()
                                  : qstr("Paused by: " + pause_reasons_words(row.pause_reasons)));
    set_text_colour(general_paused_, muted);
    general_error_->set_utf8_text(row.error.empty() ? QString() : QStringLiteral("Error: "),
                                  row.error);
    set_visible(general_error_, !row.error.empty());
    set_text_colour(general_error_, theme::danger());
}

// Narrows the work in steps: the same version and torrent end it at once, equal entries end it
// before the rows are touched, and only a real difference sets rows.
void DetailPane::sync_files(const std::vector<TorrentFile>& files, std::uint64_t torrent_id,
                            std::uint64_t version) {
    // Comes before the early returns, so the hint follows a language or theme change even when the
    // files stay the same.
    files_->set_hint(qstr(quillet::tr("Click a file to cycle skipped / normal / high")), 10,
                     theme::text_faint());
    if (files_version_ == version && files_torrent_ == torrent_id) {
        return;
    }
    // Stored even if the entries prove equal, so the next sync with this version can leave at the
    // first test.
    files_version_ = version;
    // A changed priority brings back the same files: only the changed entries are taken, and
    // the list stays where the user clicked.
    const bool keep_scroll = files_torrent_ == torrent_id && files.size() == shown_files_.size();
    // The same torrent with the same number of files is updated entry by entry; another torrent or
    // count replaces the whole copy and does not ask to keep the scroll position.
    if (keep_scroll) {
        bool changed = false;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!(files[i] == shown_files_[i])) {
                shown_files_[i] = files[i];
                changed = true;
            }
        }
        if (!changed) {
            return;
        }
    } else {
        shown_files_ = files;
    }
    // Set only now because keep_scroll above compares with the torrent shown before.
    files_torrent_ = torrent_id;
    // The callback reads shown_files_ and not the argument, which belongs to app and may change
    // later. The row count must come from that same copy to keep index in range.
    files_->set_rows(
        shown_files_.size(),
        [this](std::size_t index, std::vector<Cell>& cells) {
            const TorrentFile& file = shown_files_[index];
            const Colour colour = file_priority_colour(file.priority);
            const Colour muted = theme::text_muted();
            cells.push_back({shown_single_line(file.path), colour, kFillWidth});
            cells.push_back({qstr(format_bytes(file.size)), muted, kFitWidth});
            cells.push_back({qstr(whole_percent(file.progress)), muted, kFitWidth});
            cells.push_back({QString::fromLatin1(file_priority_word(file.priority)), colour, 64});
        },
        keep_scroll);
}

// Like sync_files(), but peers are compared and replaced as a whole list. A new version with equal
// peers leaves the rows alone.
void DetailPane::sync_peers(const std::vector<TorrentPeer>& peers, std::uint64_t torrent_id,
                            std::uint64_t version) {
    if (peers_version_ == version && peers_torrent_ == torrent_id) {
        return;
    }
    peers_version_ = version;
    // Tests the torrent as well, since two torrents can have equal peer lists; peers_torrent_ must
    // then still move on to the new one.
    if (peers_torrent_ == torrent_id && peers == shown_peers_) {
        return;
    }
    shown_peers_ = peers;
    peers_torrent_ = torrent_id;
    peers_->set_rows(shown_peers_.size(), [this](std::size_t index, std::vector<Cell>& cells) {
        const TorrentPeer& peer = shown_peers_[index];
        const Colour text = theme::text();
        const Colour muted = theme::text_muted();
        cells.push_back({shown_single_line(peer.endpoint), text, 190});
        cells.push_back({shown_single_line(peer.client), text, kFillWidth});
        cells.push_back({qstr(whole_percent(peer.progress)), muted, kFitWidth});
        cells.push_back({qstr("↓ " + format_rate(peer.download_rate)), muted, kFitWidth});
        cells.push_back({qstr("↑ " + format_rate(peer.upload_rate)), muted, kFitWidth});
    });
}

// Requires app.work.stats to be set, which sync() has checked.
void DetailPane::sync_stats(const App& app) {
    const StatsSnapshot& stats = *app.work.stats;
    // Position decides the tile, left to right and then down. The loop below runs over
    // stats_tiles_, so this array must have at least as many entries. The captions are translation
    // keys, looked up on each sync.
    const std::pair<const char*, std::string> tiles[] = {
        {"Downloaded", format_size(stats.downloaded_bytes)},
        {"Uploaded", format_size(stats.uploaded_bytes)},
        {"Ratio", ratio_text(stats.ratio)},
        {"Torrents", std::to_string(stats.torrent_count)},
        {"Peers", std::to_string(stats.peers)},
        {"Uptime", uptime_text(stats.uptime_secs)},
    };
    for (std::size_t i = 0; i < stats_tiles_.size(); ++i) {
        set_text(stats_tiles_[i].first, qstr(quillet::tr(tiles[i].first)));
        set_text_colour(stats_tiles_[i].first, theme::text_faint());
        set_text(stats_tiles_[i].second, qstr(tiles[i].second));
        set_text_colour(stats_tiles_[i].second, theme::text());
    }
    set_text(stats_caption_, qstr(quillet::tr("Last 5 minutes")));
    set_text_colour(stats_caption_, theme::text_faint());
    // The history is copied on each sync without a check for change, so the cost grows with its
    // length.
    graph_->set_samples(
        std::vector<RateSample>(app.work.rate_history.begin(), app.work.rate_history.end()));
}

// Lists the focused torrent's events, or the whole log when none is focused. It picks its own
// page, so callers return straight after it.
void DetailPane::sync_activity(const App& app) {
    const std::optional<std::uint64_t> filter = app.focused_id;
    if (!has_activity_for(app.activity, filter)) {
        show_message(QString::fromUtf8(filter ? "No events for this torrent yet."
                                              : "No events observed yet."),
                     theme::text_muted());
        return;
    }
    std::vector<ActivityEvent> events;
    const std::vector<const ActivityEvent*> found = activity_events(app.activity, filter);
    events.reserve(found.size());
    // Walks backwards, so the rows run opposite to the order activity_events() gives. Events are
    // copied because the found pointers lead into app.activity, while the row callback reads them
    // after this call.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        events.push_back(**it);
    }
    // An equal list keeps its rows, so a sync for some other change does not disturb this one.
    if (events != shown_events_) {
        shown_events_ = std::move(events);
        activity_list_->set_rows(shown_events_.size(), [this](std::size_t index,
                                                              std::vector<Cell>& cells) {
            const ActivityEvent& event = shown_events_[index];
            const Colour muted = theme::text_muted();
            cells.push_back({qstr(activity_time_text(event.at)), muted, 64});
            cells.push_back(
                {event.previous ? qstr(state_name(*event.previous)) : QStringLiteral("\u2014"),
                 muted, 92});
            // Each of the three branches adds exactly one cell, which keeps the later columns
            // aligned. A change that is neither a new state nor a failed action reads as removed.
            if (const auto* state = std::get_if<ActivityChange::State>(&event.change.kind)) {
                cells.push_back({qstr(state_name(state->state)),
                                 state->state == static_cast<std::int32_t>(TorrentState::Error)
                                     ? theme::danger()
                                     : muted,
                                 92});
            } else if (const auto* not_done =
                           std::get_if<ActivityChange::NotDone>(&event.change.kind)) {
                // For an action of "pause" this gives "pause failed" if the call went out and
                // "pause not sent" if it did not.
                cells.push_back(
                    {qstr(not_done->action + (not_done->sent ? " failed" : " not sent")),
                     theme::danger(), 92});
            } else {
                cells.push_back({QStringLiteral("removed"), theme::danger(), 92});
            }
            cells.push_back(
                {QString::fromLatin1(event.by_daemon ? "daemon" : "client"), muted, 56});
            if (const auto* not_done = std::get_if<ActivityChange::NotDone>(&event.change.kind)) {
                // What stopped it, after the torrent's name when the client knew it.
                std::string why = event.name.empty() ? not_done->error
                                                     : event.name + " \u2014 " + not_done->error;
                cells.push_back({shown_single_line(why), theme::text(), kFillWidth});
            } else {
                cells.push_back({shown_single_line(event.name), theme::text(), kFillWidth});
            }
            cells.push_back({qstr("#" + std::to_string(event.torrent_id)), muted, 56});
        });
    }
    // Outside the comparison, because the page may have to come forward again with its events
    // unchanged.
    show_page(activity_list_);
}

}  // namespace quillet::view
