// The Scheduler tab's form: two switches, three texts and the weekly grid, and its edits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/settings_fields.hpp"

namespace quillet {

// One hour of the week: session defaults (green), the scheduler's limits (yellow), or paused
// (red).
enum class SchedulerCell : std::uint8_t { Green = 0, Yellow = 1, Red = 2 };

using SchedulerWeek = std::array<std::array<SchedulerCell, 24>, 7>;  // Monday first, by hour

struct SchedulerForm {
    bool enabled = false;
    bool pause_seeding = true;
    std::array<std::string, 3> texts{"UTC", "0", "0"};  // indexed by SchedulerField, as typed
    SchedulerWeek week{};                               // every hour green

    bool operator==(const SchedulerForm&) const = default;
};

// Any selector past DownloadLimit sets the upload limit.
void set_scheduler_field(SchedulerForm& form, SchedulerField field, std::string text);
const std::string& scheduler_field_text(const SchedulerForm& form, SchedulerField field);
// Green to yellow to red to green; a cell outside the grid changes nothing.
void cycle_scheduler_cell(SchedulerForm& form, std::uint64_t day, std::uint64_t hour);
std::size_t non_green_hours(const SchedulerForm& form);

}  // namespace quillet
