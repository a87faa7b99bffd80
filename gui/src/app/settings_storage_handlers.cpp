// The Storage tab's messages: the disk guard's switches and numbers and the zone rows.
#include "app/handlers.hpp"
#include "settings/storage_form.hpp"

namespace quillet {
namespace {

// The zone a row message names; null for a stale index past the end.
ZoneRow* zone_at(App& app, std::uint64_t index) {
    std::vector<ZoneRow>& zones = app.settings.storage.zones;
    return index < zones.size() ? &zones[index] : nullptr;
}

}  // namespace

Task handle(App& app, msg::DiskGuardEnabledToggled&& message) {
    app.settings.storage.enabled = message.value;
    return Task::none();
}

Task handle(App& app, msg::DiskGuardAllowLowAddToggled&& message) {
    set_allow_low_add(app.settings.storage, message.value);
    return Task::none();
}

Task handle(App& app, msg::DiskGuardRequireRoomToggled&& message) {
    app.settings.storage.require_room = message.value;
    return Task::none();
}

Task handle(App& app, msg::StorageFieldChanged&& message) {
    set_storage_field(app.settings.storage, message.field, std::move(message.text));
    return Task::none();
}

Task handle(App& app, msg::ZonePathChanged&& message) {
    if (ZoneRow* zone = zone_at(app, message.index)) {
        zone->path = std::move(message.text);
    }
    return Task::none();
}

Task handle(App& app, msg::ZoneLabelChanged&& message) {
    if (ZoneRow* zone = zone_at(app, message.index)) {
        zone->label = std::move(message.text);
    }
    return Task::none();
}

Task handle(App& app, msg::ZoneStagingToggled&& message) {
    if (ZoneRow* zone = zone_at(app, message.index)) {
        zone->staging = message.value;
    }
    return Task::none();
}

Task handle(App& app, msg::ZoneEnabledToggled&& message) {
    if (ZoneRow* zone = zone_at(app, message.index)) {
        zone->enabled = message.value;
    }
    return Task::none();
}

Task handle(App& app, msg::AddZoneClicked&&) {
    app.settings.selected_zone = add_zone(app.settings.storage);
    return Task::none();
}

Task handle(App& app, msg::RemoveZoneClicked&& message) {
    remove_zone(app.settings.storage, message.index);
    app.settings.selected_zone.reset();
    return Task::none();
}

}  // namespace quillet
