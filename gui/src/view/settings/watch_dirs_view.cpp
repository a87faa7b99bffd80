// The AutoAdd tab.
#include "view/settings/watch_dirs_view.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>

#include "quillet/i18n/i18n.hpp"
#include "quillet/i18n/text.hpp"
#include "settings/watch_dirs_section.hpp"
#include "view/fonts.hpp"

namespace quillet::view {
namespace {

constexpr char32_t kTagIcon = 0xF02B;

// Indexed by the number of the WatchDirField, as sync_form passes entry i to fields_[i]. The order
// here must follow that enum, and fields_ may have no more than five entries. A swapped pair would
// put a hint such as "movies" under the wrong caption.
constexpr const char* kPlaceholders[5] = {"/data/watch", "movies", "session default",
                                          "/data/watch/done", "0 (disabled)"};

// Gives null both when nothing is selected and when the index lies past the end, for instance
// index 3 with three directories left. The pointer goes into settings.watch_dirs, so it is good
// only until that vector changes; sync uses it within the same call.
const WatchDirRow* selected_row(const SettingsState& settings) {
    const auto& index = settings.selected_watch_dir;
    return index && *index < settings.watch_dirs.size() ? &settings.watch_dirs[*index] : nullptr;
}

}  // namespace

// Builds the fixed widgets once, with their texts left empty: captions, values and colours arrive
// with each sync. The handlers change no state themselves, they only build the Message that goes
// to the sink. List rows are not made here, since their number follows the state; sync_rows makes
// them.
WatchDirsView::WatchDirsView(const Sink& sink, QWidget* parent) : SectionView(parent), sink_(sink) {
    auto* body = new QHBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);

    list_ = new ListPane(330, QStringLiteral("watch_dir"), Message::AddWatchDirClicked{},
                         Message::RemoveWatchDirClicked{}, sink, this);
    body->addWidget(list_);

    auto* right = new QVBoxLayout();
    right->setSpacing(4);
    const DetailPane pane = detail_pane(this);
    detail_ = pane.stack;
    empty_ = pane.empty;
    QWidget* form = pane.form;
    QVBoxLayout* column = pane.column;
    // The loop index doubles as the enum value, so WatchDirField must count up from 0 without
    // gaps. The lambda copies the field because it runs long after the loop variable is gone.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const auto field = static_cast<WatchDirField>(i);
        fields_[i] = new LabeledField(
            [field](std::string text) {
                return Message(Message::WatchDirFieldChanged{field, std::move(text)});
            },
            sink, form);
        fields_[i]->input()->setObjectName(QStringLiteral("watch_dir_field_%1").arg(i));
    }
    column->addWidget(fields_[0]);
    auto* names = new QHBoxLayout();
    names->setSpacing(8);
    names->addWidget(fields_[1], 1);
    names->addWidget(fields_[2], 1);
    column->addLayout(names);
    auto* checks = new QHBoxLayout();
    checks->setSpacing(16);
    enabled_ = new SyncedCheckBox(
        14, [](bool on) { return Message(Message::WatchDirEnabledToggled{on}); }, sink, form);
    enabled_->setObjectName(QStringLiteral("watch_dir_enabled"));
    add_paused_ = new SyncedCheckBox(
        14, [](bool on) { return Message(Message::WatchDirAddPausedToggled{on}); }, sink, form);
    add_paused_->setObjectName(QStringLiteral("watch_dir_add_paused"));
    checks->addWidget(enabled_);
    checks->addWidget(add_paused_);
    checks->addStretch(1);
    column->addLayout(checks);
    auto* after = new QVBoxLayout();
    after->setSpacing(3);
    after_caption_ = text_label(QString(), 11, QFont::Normal, form);
    after->addWidget(after_caption_);
    auto* chips = new QHBoxLayout();
    chips->setSpacing(6);
    // Each chip carries one ready-made message, with its position as the OnSuccess value.
    // sync_form uses the same cast to label and mark the chips, so both loops must agree on the
    // order.
    for (std::size_t i = 0; i < chips_.size(); ++i) {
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
    // The order on screen differs from the index order: field 4 comes before field 3. Field 3 is
    // the one sync_form hides, and with only the stretch below it, nothing else in the column
    // moves when it comes or goes.
    column->addWidget(fields_[4]);
    column->addWidget(fields_[3]);
    column->addStretch(1);
    right->addWidget(pane.scroll, 1);

    // The totals and the scan button sit below the detail pane and not in its form, so they stay
    // in view when no directory is selected.
    totals_ = new ToneLabel(11, QFont::Normal, theme::text_faint, this);
    totals_->setObjectName(QStringLiteral("watch_dir_totals"));
    right->addWidget(totals_);
    auto* scan_row = new QHBoxLayout();
    scan_row->addStretch(1);
    scan_ = text_button(
        QString(), [] { return Message(Message::ScanWatchDirsClicked{}); }, sink, this);
    scan_->setObjectName(QStringLiteral("scan_watch_dirs"));
    scan_->setFixedWidth(110);
    scan_row->addWidget(scan_);
    right->addLayout(scan_row);
    body->addLayout(right, 1);
}

void WatchDirsView::sync(const App& app) {
    const SettingsState& settings = app.settings;
    list_->sync(quillet::tr("Watch directories"), settings.busy,
                settings.selected_watch_dir.has_value());
    sync_rows(app);

    const WatchDirRow* row = selected_row(settings);
    // Page 0 holds the hint and page 1 the form. Without a row the form is not synced and keeps
    // its old values, which is harmless because sync_form runs before page 1 is shown again.
    if (row == nullptr) {
        set_text(empty_, qstr(quillet::tr("Select a watch directory, or add one.")));
        set_text_colour(empty_, theme::text_faint());
        detail_->setCurrentIndex(0);
    } else {
        sync_form(*row);
        detail_->setCurrentIndex(1);
    }

    // Sums over the status entries, not over the listed directories, so an entry counts even if no
    // row matches it. Two entries with 3 and 4 added and 0 and 1 pending give "7 added · 1 pending
    // · 0 invalid · 0 deferred".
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
    set_enabled(scan_, !settings.busy);
}

// Rows belong to positions, not to directories: widget i shows watch_dirs[i]. Removing a directory
// from the middle deletes the last widget, and the loop at the end fills the others with their new
// contents.
void WatchDirsView::sync_rows(const App& app) {
    const SettingsState& settings = app.settings;
    while (rows_.size() < settings.watch_dirs.size()) {
        // The position this row will have once it is pushed. The click handler keeps it for good,
        // which holds because rows are added and removed only at the back.
        const std::size_t index = rows_.size();
        Row row{};
        row.button = new ListRowButton(
            [index] { return Message(Message::WatchDirSelected{index}); }, sink_, this);
        row.button->setObjectName(QStringLiteral("watch_dir_row_%1").arg(index));
        auto* title_row = new QHBoxLayout();
        title_row->setSpacing(8);
        row.icon = icon_label(kTagIcon, 11, row.button);
        row.title = text_label(QString(), 12, QFont::Normal, row.button);
        row.tag = text_label(QString(), 10, QFont::Normal, row.button);
        title_row->addWidget(row.icon, 0, Qt::AlignVCenter);
        title_row->addWidget(row.title, 0, Qt::AlignVCenter);
        title_row->addStretch(1);
        title_row->addWidget(row.tag, 0, Qt::AlignVCenter);
        row.button->column()->addLayout(title_row);
        row.status = text_label(QString(), 10, QFont::Normal, row.button);
        row.status->setObjectName(QStringLiteral("watch_dir_status_%1").arg(index));
        row.button->column()->addWidget(row.status);
        list_->append(row.button);
        rows_.push_back(row);
    }
    while (rows_.size() > settings.watch_dirs.size()) {
        // Deleting the button also deletes the icon and labels, which are its children. The entry
        // must go right after, as its plain pointers are now dangling.
        delete rows_.back().button;
        rows_.pop_back();
    }
    // Both vectors have the same length from here on, so one index serves both.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const WatchDirRow& dir = settings.watch_dirs[i];
        const Row& row = rows_[i];
        // An empty selection equals no index, so no row is then marked.
        const bool selected = settings.selected_watch_dir == i;
        row.button->sync_selected(selected);
        set_text_colour(row.icon, dir.enabled ? theme::accent() : theme::text_faint());
        // Trimmed first, so a path of nothing but spaces also reads "(no path)". The label below
        // is treated alike: "movies" shows as "#movies", a blank one shows no tag.
        const std::string_view path =
            trim_whitespace(watch_dir_field_text(dir, WatchDirField::Path));
        set_text(row.title, qstr(path.empty() ? quillet::tr("(no path)") : path));
        set_text_colour(row.title, selected ? theme::text() : theme::text_muted());
        const std::string_view label =
            trim_whitespace(watch_dir_field_text(dir, WatchDirField::Label));
        set_text(row.tag, label.empty() ? QString() : QStringLiteral("#") + qstr(label));
        set_text_colour(row.tag, theme::text_faint());
        const WatchDirStatusRow* status = find_watch_dir_status(settings.auto_add_status, dir);
        // An error wins over everything else. Next comes the scan text of a status, even for a
        // disabled directory; "not scanned yet" and "disabled" appear only where no status was
        // found.
        if (status != nullptr && !status->last_error.empty()) {
            set_text(row.status, qstr(status->last_error));
            set_text_colour(row.status, theme::danger());
        } else {
            set_text(row.status, status != nullptr ? qstr(watch_dir_scan_text(*status))
                                 : dir.enabled     ? qstr(quillet::tr("not scanned yet"))
                                                   : qstr(quillet::tr("disabled")));
            set_text_colour(row.status, theme::text_faint());
        }
    }
}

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
        // While a kept value exists no chip is marked, whatever on_success holds; the kept text
        // beside the chips stands for the choice instead.
        chips_[i]->sync(qstr(on_success_label(value)),
                        !row.kept_on_success && row.on_success == value);
    }
    set_text(kept_value_, row.kept_on_success ? qstr(row.kept_on_success->shown) : QString());
    set_text_colour(kept_value_, theme::text_muted());
    set_visible(kept_value_, row.kept_on_success.has_value());
    // Field 3 matters only for Move. It was synced above even when hidden, so it already has the
    // current text when it appears.
    set_visible(fields_[3], !row.kept_on_success && row.on_success == OnSuccess::Move);
}

}  // namespace quillet::view
