// The Storage tab's messages: the disk guard's switches and numbers and the zone rows.
#include "app/handlers.hpp"
#include "app/selectable_rows_handlers.hpp"
#include "settings/storage_form.hpp"

namespace quillet {
namespace {

// What the zone list's messages do: a zone is edited in its own row, which the message names.
struct ZoneList {
    using Messages = SelectableRowsMessages<void, msg::AddZoneClicked, msg::RemoveZoneClicked>;
    // Messages has void where the other lists name their select message, yet the zones still carry
    // a selection in selected_zone.
    static SelectableRows<ZoneRow> rows(SettingsState& s) {
        return {s.storage.zones, s.selected_zone};
    }
    // The path is stored whole, exactly as typed, with no check at this point.
    static void edit(ZoneRow& zone, msg::ZonePathChanged&& message) {
        zone.path = std::move(message.text);
    }
    static void edit(ZoneRow& zone, msg::ZoneLabelChanged&& message) {
        zone.label = std::move(message.text);
    }
    static void edit(ZoneRow& zone, msg::ZoneStagingToggled&& message) {
        zone.staging = message.value;
    }
    static void edit(ZoneRow& zone, msg::ZoneEnabledToggled&& message) {
        zone.enabled = message.value;
    }
};

}  // namespace

Task handle(App& app, msg::DiskGuardEnabledToggled&& message) {
    app.settings.storage.enabled = message.value;
    return Task::none();
}

// Of the three disk guard switches this is the one set through a function of the form; the other
// two assign their field directly.
Task handle(App& app, msg::DiskGuardAllowLowAddToggled&& message) {
    set_allow_low_add(app.settings.storage, message.value);
    return Task::none();
}

Task handle(App& app, msg::DiskGuardRequireRoomToggled&& message) {
    app.settings.storage.require_room = message.value;
    return Task::none();
}

// One message serves the guard's text fields: `field` says which one, and the text is handed over
// unparsed, numbers included.
Task handle(App& app, msg::StorageFieldChanged&& message) {
    set_storage_field(app.settings.storage, message.field, std::move(message.text));
    return Task::none();
}

// The four edit messages each have an edit overload in ZoneList, chosen by message type. Adding
// and removing have none; they are named in ZoneList::Messages instead, so a new field needs both
// an overload and a line here.
QUILLET_ROW_MESSAGE_HANDLER(ZoneList, ZonePathChanged)
QUILLET_ROW_MESSAGE_HANDLER(ZoneList, ZoneLabelChanged)
QUILLET_ROW_MESSAGE_HANDLER(ZoneList, ZoneStagingToggled)
QUILLET_ROW_MESSAGE_HANDLER(ZoneList, ZoneEnabledToggled)
QUILLET_ROW_MESSAGE_HANDLER(ZoneList, AddZoneClicked)
QUILLET_ROW_MESSAGE_HANDLER(ZoneList, RemoveZoneClicked)

}  // namespace quillet
