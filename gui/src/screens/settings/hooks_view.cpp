// The Hooks tab.
#include "screens/settings/hooks_view.hpp"

#include <QHBoxLayout>
#include <QScrollArea>

#include "quillet/i18n/i18n.hpp"
#include "settings/hooks_form.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/flow_layout.hpp"
#include "widgets/fonts.hpp"
#include "widgets/virtual_row_list.hpp"

namespace quillet::view {
namespace {

constexpr char32_t kPlayIcon = 0xF04B;

// Bundles the three messages the hook list sends, in the order select, add, remove, with its name
// prefixes and the icon. The constructor hands it to tab_, so a change here changes the list
// without touching the form.
ListSpec hook_list() {
    return {ListMessages::of<msg::HookSelected, msg::AddHookClicked, msg::RemoveHookClicked>(),
            QStringLiteral("hook"),
            QStringLiteral("subtitle"),
            kPlayIcon,
            10,
            300};
}

// Indexed by the number of a HookField in sync_form, so the order has to follow that enum. The
// third entry belongs to fields_[2], the field the constructor places in the row beside the
// options.
constexpr const char* kPlaceholders[3] = {"/usr/local/bin/notify", kDefaultHookArgs, "60"};

QLabel* faint_caption(QWidget* parent) {
    return text_label(QString(), 11, QFont::Normal, parent);
}

// The returned layout has no parent yet. The caller has to add it to another layout, which then
// owns it; the caption already belongs to the widget it was created with.
QVBoxLayout* captioned(QLabel* caption, QLayout* content) {
    auto* column = new QVBoxLayout();
    column->setSpacing(3);
    column->addWidget(caption);
    column->addLayout(content);
    return column;
}

// The colour is set along with the text on each sync, so a changed theme reaches the label without
// a separate step.
void sync_faint(QLabel* label, std::string_view text) {
    set_text(label, qstr(text));
    set_text_colour(label, theme::text_faint());
}

}  // namespace

// Members are initialised in the order of their declaration, not of this list. tab_ has to stay
// declared before fields_, because make_fields is called on it here.
HooksView::HooksView(const Sink& sink, QWidget* parent)
    : SectionView(parent),
      tab_(this, hook_list(), sink, 8),
      fields_(tab_.make_fields<msg::HookFieldChanged, 3>()),
      runs_(3, this) {
    // Fields 0 and 1 each get a line of their own. Field 2 is left out on purpose, because it goes
    // into timeout_row further down.
    add_field_lines(tab_.form_column(), fields_, {{0}, {1}});
    QWidget* form = tab_.form();
    QVBoxLayout* column = tab_.form_column();
    event_caption_ = faint_caption(form);
    // The six chips wrap to a second line when the form is narrower than their row.
    auto* chips = new FlowLayout(6, 6);
    // Chip i stands for the HookEvent with the number i, and sync_form makes the same cast to find
    // its name and state. The enum therefore has to number its events from 0 to 5 without a gap,
    // and a new event needs a larger chips_ array.
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        chips_[i] = new ChoiceChip(Message(Message::HookEventChanged{static_cast<HookEvent>(i)}),
                                   sink, form);
        chips_[i]->setObjectName(QStringLiteral("hook_event_%1").arg(i));
        chips->addWidget(chips_[i]);
    }
    // It sits in the same flow as the chips, after the last one, so an event shown by text reads
    // as one more choice. sync_form hides it for hooks that have no kept event.
    kept_event_ = text_label(QString(), 11, QFont::Normal, form);
    kept_event_->setObjectName(QStringLiteral("hook_kept_event"));
    chips->addWidget(kept_event_);
    column->addLayout(captioned(event_caption_, chips));
    auto* timeout_row = new QHBoxLayout();
    timeout_row->setSpacing(8);
    // The field and the options column both have stretch 1, so they share the spare width of the
    // row equally.
    timeout_row->addWidget(fields_[2], 1);
    options_caption_ = faint_caption(form);
    auto* checks = new FlowLayout(12, 4);
    shell_ = toggle_box<msg::HookShellToggled>("hook_shell", sink, form);
    enabled_ = toggle_box<msg::HookEnabledToggled>("hook_enabled", sink, form);
    checks->addWidget(shell_);
    checks->addWidget(enabled_);
    timeout_row->addLayout(captioned(options_caption_, checks), 1);
    column->addLayout(timeout_row);
    note_ = text_label(QString(), 10, QFont::Normal, form);
    note_->setWordWrap(true);
    column->addWidget(note_);
    column->addStretch(1);

    auto* runs_header = new QHBoxLayout();
    runs_header->setSpacing(8);
    runs_heading_ = text_label(QString(), 12, QFont::DemiBold, this);
    pending_ = text_label(QString(), 10, QFont::Normal, this);
    pending_->setObjectName(QStringLiteral("hook_pending"));
    refresh_ = text_button(
        QString(), [] { return Message(Message::RefreshHookStatusClicked{}); }, sink, this);
    refresh_->setObjectName(QStringLiteral("refresh_hook_status"));
    refresh_->setFixedWidth(96);
    runs_header->addWidget(runs_heading_, 0, Qt::AlignVCenter);
    runs_header->addStretch(1);
    runs_header->addWidget(pending_, 0, Qt::AlignVCenter);
    runs_header->addWidget(refresh_, 0, Qt::AlignVCenter);
    auto* runs_box = new QVBoxLayout();
    runs_box->setSpacing(4);
    runs_box->addLayout(runs_header);
    runs_.widget()->setFixedHeight(170);
    runs_box->addWidget(runs_.widget());
    tab_.right()->addLayout(runs_box);
}

// Brings the tab in line with the state in three steps: the list, then the form if a hook is
// selected, then the runs. Nothing is stored here, since clicks and edits go out through the sink
// and return as a new state.
void HooksView::sync(const App& app) {
    const SettingsState& settings = app.settings;
    tab_.list()->sync(
        quillet::tr("Hooks"), settings.work.busy, settings.hooks, settings.selected_hook,
        [](ListEntry& entry, const HookRow& hook, bool selected) {
            // The icon's colour tells whether the hook is enabled; the title's colour tells
            // whether it is selected.
            set_text_colour(entry.icon, hook.enabled ? theme::accent() : theme::text_faint());
            entry.title->set_full_text(qstr(hook_title(hook)));
            set_text_colour(entry.title, selected ? theme::text() : theme::text_muted());
            entry.detail->set_full_text(qstr(hook_subtitle(hook)));
            set_text_colour(entry.detail, theme::text_faint());
        });
    // The stored index may be unset or past the end of the list. With two hooks and an index of 2,
    // the test 2 < 2 fails, so the form is not filled and the hint appears instead of a read
    // beyond the vector.
    const auto& index = settings.selected_hook;
    const bool selected = index && *index < settings.hooks.size();
    if (selected) {
        sync_form(settings.hooks[*index]);
    }
    // The form is filled before it is shown, so it does not appear with the values of the previous
    // hook.
    tab_.show_form(selected, quillet::tr("Select a hook, or add one."));
    sync_runs(settings);
}

void HooksView::sync_form(const HookRow& row) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const auto field = static_cast<HookField>(i);
        fields_[i]->sync(hook_field_caption(field), kPlaceholders[i], hook_field_text(row, field),
                         "");
    }
    sync_faint(event_caption_, quillet::tr("Event"));
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const auto event = static_cast<HookEvent>(i);
        // A kept event switches off every chip, whatever row.event holds; otherwise a chip and the
        // kept text could both look chosen.
        chips_[i]->sync(qstr(hook_event_name(event)), !row.kept_event && row.event == event);
    }
    // The optional is read only when it holds a value. Without one the text is cleared and the
    // label hidden two lines below.
    set_text(kept_event_, row.kept_event ? qstr(row.kept_event->shown) : QString());
    set_text_colour(kept_event_, theme::text_muted());
    set_visible(kept_event_, row.kept_event.has_value());
    sync_faint(options_caption_, quillet::tr("Options"));
    shell_->sync(quillet::tr("Run through shell"), row.shell);
    enabled_->sync(quillet::tr("Enabled"), row.enabled);
    sync_faint(note_, quillet::tr("Hooks are at-least-once: a crash replays the event, so make "
                                  "the command idempotent. The event is acknowledged after every "
                                  "matching hook finished."));
}

void HooksView::sync_runs(const SettingsState& settings) {
    set_text(runs_heading_, qstr(quillet::tr("Recent runs")));
    set_text_colour(runs_heading_, theme::text());
    // The count is part of the text, so a hook_pending of 3 reads "3 pending" and zero is shown as
    // "0 pending".
    sync_faint(pending_, std::to_string(settings.hook_pending) + " pending");
    set_button_text(refresh_, "Refresh");
    set_busy(refresh_, true, settings.work.busy);
    runs_.sync(settings.hook_runs);
}

}  // namespace quillet::view
