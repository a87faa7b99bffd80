// The AutoAdd tab.
#include "screens/settings/watch_dirs_view.hpp"

#include <QHBoxLayout>
#include <QScrollArea>

#include "quillet/base/white_space.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/watch_dirs_form.hpp"
#include "widgets/flow_layout.hpp"
#include "widgets/fonts.hpp"

namespace quillet::view {
namespace {

// Builds the watch directory form once and then redraws it from the App state at each sync. Edits
// and clicks leave as messages through the sink, and the widgets take their values from the state
// that sync is given. The list entries combine a directory with its scan status, while the form
// shows the selected row alone. Fields and chips are tied to their enums by position, so the order
// of WatchDirField and OnSuccess has to match the arrays here.
constexpr char32_t kTagIcon = 0xF02B;

ListSpec watch_dir_list() {
    return {ListMessages::of<msg::WatchDirSelected, msg::AddWatchDirClicked,
                             msg::RemoveWatchDirClicked>(),
            QStringLiteral("watch_dir"),
            QStringLiteral("status"),
            kTagIcon,
            11,
            330};
}

// Read with the same index that sync_form casts to WatchDirField, so a reordered enum would put an
// example under the wrong caption.
constexpr const char* kPlaceholders[5] = {"/data/watch", "movies", "session default",
                                          "/data/watch/done", "0 (disabled)"};

// Null when nothing is selected or when the index is past the end, as when index 2 is still
// selected after the list shrank to two rows. The result points into settings.watch_dirs and must
// not outlive a change to that vector.
const WatchDirRow* selected_row(const SettingsState& settings) {
    const auto& index = settings.selected_watch_dir;
    return index && *index < settings.watch_dirs.size() ? &settings.watch_dirs[*index] : nullptr;
}

// A directory's entry: its path and label over the daemon's last word on it.
void sync_entry(ListEntry& entry, const WatchDirRow& dir,
                const std::vector<WatchDirStatusRow>& statuses, bool selected) {
    set_text_colour(entry.icon, dir.enabled ? theme::accent() : theme::text_faint());
    // Trimmed first, so a path of blanks alone also shows as "(no path)".
    const std::string_view path = trim_whitespace(watch_dir_field_text(dir, WatchDirField::Path));
    entry.title->set_full_text(qstr(path.empty() ? quillet::tr("(no path)") : path));
    set_text_colour(entry.title, selected ? theme::text() : theme::text_muted());
    const std::string_view label = trim_whitespace(watch_dir_field_text(dir, WatchDirField::Label));
    set_text(entry.tag, label.empty() ? QString() : QStringLiteral("#") + qstr(label));
    set_text_colour(entry.tag, theme::text_faint());
    const WatchDirStatusRow* status = find_watch_dir_status(statuses, dir);
    // An error takes the detail line before any scan text, even for a disabled directory.
    if (status != nullptr && !status->last_error.empty()) {
        entry.detail->set_full_text(qstr(status->last_error));
        set_text_colour(entry.detail, theme::danger());
    } else {
        // A known status wins over the enabled flag: a disabled directory that has one still shows
        // its scan text, and "disabled" appears only when there is none.
        entry.detail->set_full_text(status != nullptr ? qstr(watch_dir_scan_text(*status))
                                    : dir.enabled     ? qstr(quillet::tr("not scanned yet"))
                                                      : qstr(quillet::tr("disabled")));
        set_text_colour(entry.detail, theme::text_faint());
    }
}

}  // namespace

// tab_ is declared before fields_ and so is built first, which make_fields depends on.
WatchDirsView::WatchDirsView(const Sink& sink, QWidget* parent)
    : SectionView(parent),
      tab_(this, watch_dir_list(), sink, 4),
      fields_(tab_.make_fields<msg::WatchDirFieldChanged, 5>()) {
    QVBoxLayout* column = tab_.form_column();
    // The path has its line; the label and the save path share the next.
    add_field_lines(column, fields_, {{0}, {1, 2}});
    QWidget* form = tab_.form();
    // The two check boxes share a line while it holds them (some translations are long).
    auto* checks = new FlowLayout(16, 4);
    enabled_ = toggle_box<msg::WatchDirEnabledToggled>("watch_dir_enabled", sink, form);
    add_paused_ = toggle_box<msg::WatchDirAddPausedToggled>("watch_dir_add_paused", sink, form);
    checks->addWidget(enabled_);
    checks->addWidget(add_paused_);
    column->addLayout(checks);
    auto* after = new QVBoxLayout();
    after->setSpacing(3);
    after_caption_ = text_label(QString(), 11, QFont::Normal, form);
    after->addWidget(after_caption_);
    auto* chips = new QHBoxLayout();
    chips->setSpacing(6);
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        // Chip i sends the OnSuccess value i, and sync_form lights it by the same cast, so the
        // enum has to number its three choices from 0 to 2.
        chips_[i] = new ChoiceChip(
            Message(Message::WatchDirOnSuccessChanged{static_cast<OnSuccess>(i)}), sink, form);
        chips_[i]->setObjectName(QStringLiteral("watch_dir_chip_%1").arg(i));
        chips->addWidget(chips_[i]);
    }
    // A value this client does not know, shown as it stands beside the chips.
    kept_value_ = text_label(QString(), 11, QFont::Normal, form);
    kept_value_->setObjectName(QStringLiteral("watch_dir_kept_on_success"));
    chips->addWidget(kept_value_);
    chips->addStretch(1);
    after->addLayout(chips);
    column->addLayout(after);
    column->addWidget(fields_[4]);
    // Field 3 stands below field 4, so field 4 keeps its place when sync_form hides or shows field
    // 3.
    column->addWidget(fields_[3]);
    column->addStretch(1);
    QVBoxLayout* right = tab_.right();

    totals_ = new ToneLabel(11, QFont::Normal, theme::text_faint, this);
    totals_->setObjectName(QStringLiteral("watch_dir_totals"));
    right->addWidget(totals_);
    scan_ = text_button(
        QString(), [] { return Message(Message::ScanWatchDirsClicked{}); }, sink, this);
    scan_->setObjectName(QStringLiteral("scan_watch_dirs"));
    // At least 110 wide; wider when the translated label needs it.
    scan_->setMinimumWidth(110);
    right->addLayout(button_row({scan_}));
}

void WatchDirsView::sync(const App& app) {
    const SettingsState& settings = app.settings;
    // The copy has to be current before the list is synced, because the entry callback reads
    // shown_status_ and not the state.
    if (shown_status_ != settings.auto_add_status) {
        shown_status_ = settings.auto_add_status;
    }
    tab_.list()->sync(quillet::tr("Watch directories"), settings.work.busy, settings.watch_dirs,
                      settings.selected_watch_dir,
                      [this](ListEntry& entry, const WatchDirRow& dir, bool selected) {
                          sync_entry(entry, dir, shown_status_, selected);
                      });

    const WatchDirRow* row = selected_row(settings);
    // With no valid selection the fields keep what they last held, and show_form gets false
    // together with the prompt.
    if (row != nullptr) {
        sync_form(*row);
    }
    tab_.show_form(row != nullptr, quillet::tr("Select a watch directory, or add one."));

    // The sums run over the status rows, not the directories: two rows with 3 and 4 added give "7
    // added", whether or not a directory matches them.
    std::uint64_t added = 0, pending = 0, invalid = 0, deferred = 0;
    for (const WatchDirStatusRow& status : settings.auto_add_status) {
        added += status.added;
        pending += status.pending;
        invalid += status.invalid;
        deferred += status.deferred;
    }
    totals_->sync(quillet::tr_fmt("{} added · {} pending · {} invalid · {} deferred",
                                  {std::to_string(added), std::to_string(pending),
                                   std::to_string(invalid), std::to_string(deferred)}));
    set_button_text(scan_, quillet::tr("Scan now"));
    set_busy(scan_, true, settings.work.busy);
}

// The caller passes a row that exists; sync skips this step when selected_row gives null.
void WatchDirsView::sync_form(const WatchDirRow& row) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const auto field = static_cast<WatchDirField>(i);
        fields_[i]->sync(watch_dir_field_caption(field), kPlaceholders[i],
                         watch_dir_field_text(row, field), "");
    }
    enabled_->sync(quillet::tr("Enabled"), row.enabled);
    add_paused_->sync(quillet::tr("Add paused"), row.add_paused);
    set_text(after_caption_, qstr(quillet::tr("After adding")));
    set_text_colour(after_caption_, theme::text_faint());
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const auto value = static_cast<OnSuccess>(i);
        // A kept value turns off all three chips whatever on_success holds, so the label beside
        // them alone states the choice.
        chips_[i]->sync(qstr(on_success_label(value)),
                        !row.kept_on_success && row.on_success == value);
    }
    set_text(kept_value_, row.kept_on_success ? qstr(row.kept_on_success->shown) : QString());
    set_text_colour(kept_value_, theme::text_muted());
    set_visible(kept_value_, row.kept_on_success.has_value());
    // The field counts only for Move, and a kept value hides it even if on_success says Move.
    set_visible(fields_[3], !row.kept_on_success && row.on_success == OnSuccess::Move);
}

}  // namespace quillet::view
