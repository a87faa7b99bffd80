// Operations on the small records of the state: dialog sizes and the server editor's forms.
#include "records/records.hpp"

#include "config/gui_config.hpp"

namespace quillet {

Size dialog_size(DialogKind kind) {
    switch (kind) {
        case DialogKind::Servers:
            return {880, 620};
        case DialogKind::Settings:
            return {900, 640};
        case DialogKind::AddTorrent:
            return {620, 470};
        case DialogKind::RemoveTorrents:
            return {480, 260};
        case DialogKind::SetLabel:
            return {420, 420};
        case DialogKind::RenameFile:
            return {560, 480};
    }
    return {0, 0};
}

ServerForm server_form_from_profile(const ServerProfile& profile) {
    return ServerForm{profile.name, profile.server, profile.ca, profile.token};
}

ServerForm default_server_form() {
    return ServerForm{"local", "https://127.0.0.1:50051", "", ""};
}

}  // namespace quillet
