// The server editor's form filled from a saved server or with the defaults.
#include "types/server_form.hpp"

namespace quillet {

ServerForm server_form_from_profile(const ServerProfile& profile) {
    return ServerForm{profile.name, profile.server, profile.ca, profile.token};
}

ServerForm default_server_form() {
    return ServerForm{"local", "https://127.0.0.1:50051", "", ""};
}

}  // namespace quillet
