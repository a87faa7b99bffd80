// The daemon's disks: the list that the sidebar summarises and the storage page shows.
#include <utility>

#include "app/handlers.hpp"

namespace quillet {

Task handle(App& app, msg::DisksLoaded&& message) {
    if (!message.disks.ok()) {
        // The page shows one error at a time: an earlier one stays.
        if (!app.settings.error) {
            app.settings.error = "storage: " + message.disks.error();
        }
        return Task::none();
    }
    app.disks = std::move(message.disks).value();
    app.settings.disks = app.disks;
    return Task::none();
}

}  // namespace quillet
