// The Scheduler tab's form: the texts and the weekly grid's edits.
#include "settings/scheduler_form.hpp"

#include <algorithm>
#include <utility>

namespace quillet {
namespace {

// Edits and reads the scheduler form in place. The text setter and getter share one mapping from
// selector to slot, so a text is read back from where it was stored; clamping to 2 keeps an
// unknown selector inside the three-entry array.
std::size_t field_index(SchedulerField field) {
    return std::min<std::size_t>(static_cast<std::size_t>(field), 2);
}

}  // namespace

void set_scheduler_field(SchedulerForm& form, SchedulerField field, std::string text) {
    form.texts[field_index(field)] = std::move(text);
}

const std::string& scheduler_field_text(const SchedulerForm& form, SchedulerField field) {
    return form.texts[field_index(field)];
}

void cycle_scheduler_cell(SchedulerForm& form, std::uint64_t day, std::uint64_t hour) {
    if (day >= form.week.size() || hour >= form.week[day].size()) {
        return;
    }
    SchedulerCell& cell = form.week[day][hour];
    // Red is 2, so (2 + 1) % 3 gives 0 and the cell is green again.
    cell = static_cast<SchedulerCell>((static_cast<int>(cell) + 1) % 3);
}

std::size_t non_green_hours(const SchedulerForm& form) {
    std::size_t count = 0;
    for (const auto& day : form.week) {
        count +=
            static_cast<std::size_t>(std::count_if(day.begin(), day.end(), [](SchedulerCell cell) {
                return cell != SchedulerCell::Green;
            }));
    }
    return count;
}

}  // namespace quillet
