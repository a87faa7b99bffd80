// The Scheduler tab's form: two switches, three texts and the weekly grid.
#pragma once

#include <array>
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

}  // namespace quillet
