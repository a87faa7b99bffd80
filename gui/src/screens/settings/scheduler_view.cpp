// The Scheduler tab.
#include "screens/settings/scheduler_view.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "quillet/i18n/i18n.hpp"
#include "settings/scheduler_form.hpp"

namespace quillet::view {
namespace {

// Lays out the Scheduler tab and fills it from the scheduler form on each sync. The constructor
// creates the switches, the text fields, the hour header and the grid, and ties each input to a
// message for the sink. sync() then writes the form's values back into them, so the form stays the
// one source of what is shown. Captions, placeholders and fields_ are indexed by the number of a
// SchedulerField and must keep that enum's order.
constexpr const char* kCaptions[3] = {"Timezone", "Yellow download limit (B/s)",
                                      "Yellow upload limit (B/s)"};
constexpr const char* kPlaceholders[3] = {"Europe/Budapest", "0", "0"};
constexpr const char* kHourLabels[5] = {"00", "06", "12", "18", "23"};

// The colour is set again along with the text on each sync, so these labels follow a change of
// theme.
void sync_faint(QLabel* label, std::string_view text) {
    set_text(label, qstr(text));
    set_text_colour(label, theme::text_faint());
}

}  // namespace

SchedulerView::SchedulerView(const Sink& sink, QWidget* parent) : SectionView(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* checks = new QHBoxLayout();
    checks->setSpacing(16);
    enabled_ = new SyncedCheckBox(
        14, [](bool on) { return Message(Message::SchedulerEnabledToggled{on}); }, sink, this);
    enabled_->setObjectName(QStringLiteral("scheduler_enabled"));
    pause_seeding_ = new SyncedCheckBox(
        14, [](bool on) { return Message(Message::SchedulerPauseSeedingToggled{on}); }, sink, this);
    pause_seeding_->setObjectName(QStringLiteral("scheduler_pause_seeding"));
    checks->addWidget(enabled_);
    checks->addWidget(pause_seeding_);
    checks->addStretch(1);
    column->addLayout(checks);
    auto* fields = new QHBoxLayout();
    fields->setSpacing(8);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // Captured by value, so each input's message names its own field.
        const auto field = static_cast<SchedulerField>(i);
        fields_[i] = new LabeledField(
            [field](std::string text) {
                return Message(Message::SchedulerFieldChanged{field, std::move(text)});
            },
            sink, this);
        fields_[i]->input()->setObjectName(QStringLiteral("scheduler_field_%1").arg(i));
        fields->addWidget(fields_[i], 1);
    }
    column->addLayout(fields);
    hint_ = text_label(QString(), 10, QFont::Normal, this);
    column->addWidget(hint_);

    grid_ = new SchedulerGrid(sink, this);
    grid_->setObjectName(QStringLiteral("scheduler_grid"));
    auto* header = new QHBoxLayout();
    // The left margin skips the day-name column, so "00" starts exactly above the first cell.
    header->setContentsMargins(kGridCellsLeft, 0, 0, 0);
    header->setSpacing(0);
    for (std::size_t i = 0; i < hours_.size(); ++i) {
        hours_[i] = text_label(qstr(kHourLabels[i]), 9, QFont::Normal, this);
        // A stretch goes between labels but not before the first or after the last, which pins
        // "00" to the left edge of the cells and "23" to the right edge. The labels between are
        // spread evenly, so they mark their hours only approximately.
        if (i > 0) {
            header->addStretch(1);
        }
        header->addWidget(hours_[i]);
    }
    auto* header_box = new QWidget(this);
    header_box->setLayout(header);
    // The header must be as wide as the grid; stretched to the tab's width, its labels would drift
    // away from their columns.
    header_box->setFixedWidth(grid_->sizeHint().width());
    column->addWidget(header_box);
    column->addWidget(grid_);
    summary_ = text_label(QString(), 10, QFont::Normal, this);
    summary_->setObjectName(QStringLiteral("scheduler_summary"));
    column->addWidget(summary_);
    // Takes up the spare height, so the rows stay together at the top.
    column->addStretch(1);
}

void SchedulerView::sync(const App& app) {
    const SchedulerForm& form = app.settings.scheduler;
    enabled_->sync(quillet::tr("Enabled"), form.enabled);
    pause_seeding_->sync(quillet::tr("Red pauses seeding too"), form.pause_seeding);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        fields_[i]->sync(kCaptions[i], kPlaceholders[i],
                         scheduler_field_text(form, static_cast<SchedulerField>(i)), "");
    }
    sync_faint(hint_, quillet::tr("Monday first. Click a cell to cycle green → yellow → red."));
    // The hour labels are plain digits set once by the constructor, so only their colour needs
    // refreshing.
    for (QLabel* hour : hours_) {
        set_text_colour(hour, theme::text_faint());
    }
    // The grid compares the week with its own copy and repaints only on a difference, so calling
    // this on every frame is cheap.
    grid_->sync(form.week);
    // The count covers yellow and red cells together: 5 yellow and 3 red hours give 8.
    sync_faint(summary_, quillet::tr_fmt("{} non-green hour(s) · green = session defaults, "
                                         "yellow = limits, red = scheduler pause",
                                         {std::to_string(non_green_hours(form))}));
}

}  // namespace quillet::view
