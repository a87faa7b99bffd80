// The Connection and Session tabs' form: the fields' texts, captions and document keys, and the
// environment's locks on them.
#include "settings/core_form.hpp"

#include <algorithm>
#include <utility>

#include "quillet/i18n/i18n.hpp"

namespace quillet {
namespace {

// Keeps one static row per CoreField and answers lookups on it: document key, caption, text within
// a form, and environment lock. Rows are found by position, so their order must match both the
// CoreField values and the texts array of CoreForm. Each lookup goes through index_of, which keeps
// the selector within the arrays. Captions are stored untranslated and pass through tr on each
// call.
constexpr CoreFieldSpec kFields[kCoreFieldCount] = {
    {"", "data_dir", "Data directory"},
    {"", "download_dir", "Download directory"},
    {"", "bind", "Bind address"},
    {"", "token_file", "Token file"},
    {"session", "download_rate_limit", "Download limit (B/s)", true},
    {"session", "upload_rate_limit", "Upload limit (B/s)", true},
    {"session", "active_downloads", "Active downloads", true},
    {"session", "active_seeds", "Active seeds", true},
    {"session", "active_limit", "Active torrents", true},
    {"network", "proxy_type", "Proxy type (none/http/socks5/\u2026)"},
    {"network", "proxy_host", "Proxy host"},
    {"network", "proxy_port", "Proxy port", true},
    {"network", "proxy_username", "Proxy user"},
    {"network", "proxy_password", "Proxy password"},
    {"network", "encryption", "Encryption (enabled/forced/disabled)"},
};

// A selector past the end becomes 0, so no lookup leaves the arrays. A write with such a selector
// therefore lands in the data directory's text.
constexpr std::size_t index_of(CoreField field) {
    return static_cast<std::size_t>(field) < kCoreFieldCount ? static_cast<std::size_t>(field) : 0;
}

}  // namespace

const CoreFieldSpec& core_field_spec(CoreField field) {
    return kFields[index_of(field)];
}

const std::string& core_field_text(const CoreForm& form, CoreField field) {
    return form.texts[index_of(field)];
}

void set_core_field(CoreForm& form, CoreField field, std::string text) {
    form.texts[index_of(field)] = std::move(text);
}

std::string_view core_field_caption(CoreField field) {
    return tr(kFields[index_of(field)].caption);
}

std::string_view network_flag_caption(NetworkFlag flag) {
    switch (flag) {
        case NetworkFlag::ProxyPeerConnections:
            return tr("Proxy peer connections");
        case NetworkFlag::Upnp:
            return tr("UPnP port mapping");
        default:
            return tr("NAT-PMP port mapping");
    }
}

std::string_view core_field_lock_key(CoreField field) {
    const CoreFieldSpec& spec = kFields[index_of(field)];
    return spec.table.empty() ? spec.key : std::string_view{};
}

bool is_env_locked(const std::vector<std::string>& env_locked, CoreField field) {
    const std::string_view key = core_field_lock_key(field);
    // The key is tested for emptiness first: session and network fields have an empty key, and an
    // empty entry in env_locked would otherwise lock them.
    return !key.empty() && std::find(env_locked.begin(), env_locked.end(), key) != env_locked.end();
}

}  // namespace quillet
