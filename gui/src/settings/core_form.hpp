// The Connection and Session tabs' form: the daemon's paths, bind address, engine limits and
// network options.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_fields.hpp"

namespace quillet {

inline constexpr std::size_t kCoreFieldCount = 15;

// Fifteen texts indexed by CoreField, held exactly as typed, and five switches.
struct CoreForm {
    std::array<std::string, kCoreFieldCount> texts{"",  "", "", "",  "0", "0", "0", "0",
                                                   "0", "", "", "0", "",  "",  ""};
    bool seed_mode = false;
    bool queue_enabled = true;
    bool proxy_peer_connections = false;
    bool upnp = true;
    bool natpmp = true;

    bool operator==(const CoreForm&) const = default;
};

// Where a field is kept in the document: a top-level key (no table) or a key of the session or
// network table; its caption untranslated, and whether the document holds it as an integer.
struct CoreFieldSpec {
    std::string_view table;  // empty: a top-level key
    std::string_view key;
    std::string_view caption;
    bool integer = false;
};
// The spec of a field; a selector past the last field stands for the first.
const CoreFieldSpec& core_field_spec(CoreField field);

const std::string& core_field_text(const CoreForm& form, CoreField field);
void set_core_field(CoreForm& form, CoreField field, std::string text);
// The caption above a field, in the current language.
std::string_view core_field_caption(CoreField field);
// The caption of a network switch; any value past Upnp is NAT-PMP.
std::string_view network_flag_caption(NetworkFlag flag);
// The document key an environment lock names for a field: only the four top-level fields have
// one (empty for the others).
std::string_view core_field_lock_key(CoreField field);
// Whether `field` is locked by one of the keys the daemon's environment overrides.
bool is_env_locked(const std::vector<std::string>& env_locked, CoreField field);

}  // namespace quillet
