// The Scheduler tab's messages: the two switches, the three texts and the grid's cells.
#include "app/handlers.hpp"
#include "settings/scheduler_form.hpp"

namespace quillet {

Task handle(App& app, msg::SchedulerEnabledToggled&& message) {
    app.settings.scheduler.enabled = message.value;
    return Task::none();
}

Task handle(App& app, msg::SchedulerPauseSeedingToggled&& message) {
    app.settings.scheduler.pause_seeding = message.value;
    return Task::none();
}

Task handle(App& app, msg::SchedulerFieldChanged&& message) {
    set_scheduler_field(app.settings.scheduler, message.field, std::move(message.text));
    return Task::none();
}

Task handle(App& app, msg::SchedulerCellClicked&& message) {
    cycle_scheduler_cell(app.settings.scheduler, message.day, message.hour);
    return Task::none();
}

}  // namespace quillet
