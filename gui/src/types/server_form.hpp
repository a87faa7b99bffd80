// The server editor's form: its four texts, filled from a saved server or with the defaults.
#pragma once

#include <cstdint>
#include <string>

#include "config/gui_config.hpp"

namespace quillet {

// The server editor's four texts.
struct ServerForm {
    std::string name;
    std::string server;
    std::string ca;
    std::string token;
    bool operator==(const ServerForm&) const = default;
};
ServerForm server_form_from_profile(const ServerProfile& profile);
ServerForm default_server_form();

enum class ServerField : std::uint8_t { Name = 0, Server = 1, Ca = 2, Token = 3 };

}  // namespace quillet
