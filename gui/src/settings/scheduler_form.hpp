// The Scheduler tab's form: two switches, three texts and the weekly grid.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "settings/settings_fields.hpp"

namespace quillet {

// One hour of the week: session defaults, the scheduler's limits, or paused.
enum class ScheduleCell : std::uint8_t { Green = 0, Yellow = 1, Red = 2 };

struct SchedulerForm {
    bool enabled = false;
    bool pause_seeding = false;
    std::array<std::string, 3> texts;                    // indexed by SchedulerField
    std::array<std::array<ScheduleCell, 24>, 7> week{};  // day by hour

    bool operator==(const SchedulerForm&) const = default;
};

}  // namespace quillet
