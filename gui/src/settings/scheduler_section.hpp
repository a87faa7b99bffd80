// The Scheduler tab's document section: the `scheduler` table, its loader, checks and writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "quillet/base/result.hpp"
#include "quillet/tomledit/document.hpp"
#include "settings/scheduler_form.hpp"

namespace quillet {

// The form from the `scheduler` table (the defaults without one); "scheduler must be a table"
// for another kind of entry, and a message for a `week` array of the wrong shape or letters.
Result<SchedulerForm> load_scheduler_form(const toml::table& document);
Result<SchedulerForm> load_scheduler_form(std::string_view text);
Result<void> check_scheduler_form(const SchedulerForm& form);
// Checks the form, then replaces the `scheduler` entry with a standard table of its six keys and
// the loaded keys the form does not hold.
Result<void> write_scheduler(const SchedulerForm& form, TomlDocument& document);

}  // namespace quillet
