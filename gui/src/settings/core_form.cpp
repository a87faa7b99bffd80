// The Connection and Session tabs' form: fields, loader, validator and document writer.
#include "settings/core_section.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "quillet/base/white_space.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/settings_numbers.hpp"

namespace quillet {
namespace {

struct FieldSpec {
    std::string_view table;  // empty: a top-level key
    std::string_view key;
    std::string_view caption;
    bool integer = false;
};

constexpr FieldSpec kFields[kCoreFieldCount] = {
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

// The session numbers: field, name in messages, largest value.
struct NumberSpec {
    CoreField field;
    std::string_view name;
    std::uint64_t maximum;
};
constexpr NumberSpec kSessionNumbers[] = {
    {CoreField::DownloadRateLimit, "Download limit", kMaxU64},
    {CoreField::UploadRateLimit, "Upload limit", kMaxU64},
    {CoreField::ActiveDownloads, "Active downloads", kMaxU32},
    {CoreField::ActiveSeeds, "Active seeds", kMaxU32},
    {CoreField::ActiveLimit, "Active torrents", kMaxU32},
};

constexpr std::pair<CoreField, std::string_view> kPaths[] = {
    {CoreField::DataDir, "Data directory"},
    {CoreField::DownloadDir, "Download directory"},
    {CoreField::TokenFile, "Token file"},
};

constexpr std::size_t index_of(CoreField field) {
    return static_cast<std::size_t>(field) < kCoreFieldCount ? static_cast<std::size_t>(field) : 0;
}

const toml::table* table_of(const toml::table& document, std::string_view name) {
    const toml::node* node = document.get(name);
    return node != nullptr ? node->as_table() : nullptr;
}

const toml::node* node_of(const toml::table& document, const FieldSpec& spec) {
    if (spec.table.empty()) {
        return document.get(spec.key);
    }
    const toml::table* table = table_of(document, spec.table);
    return table != nullptr ? table->get(spec.key) : nullptr;
}

bool flag_of(const toml::table& document, std::string_view table, std::string_view key,
             bool fallback) {
    const toml::table* t = table_of(document, table);
    const toml::node* node = t != nullptr ? t->get(key) : nullptr;
    const toml::value<bool>* flag = node != nullptr ? node->as_boolean() : nullptr;
    return flag != nullptr ? flag->get() : fallback;
}

Result<void> check_bind(std::string_view text) {
    const std::string_view bind = trim_whitespace(text);
    if (bind.empty()) {
        return {};
    }
    const std::size_t colon = bind.rfind(':');
    if (colon == std::string_view::npos) {
        return fail("Bind address must be host:port");
    }
    if (trim_whitespace(bind.substr(0, colon)).empty()) {
        return fail("Bind address must have a host");
    }
    std::string_view port = bind.substr(colon + 1);
    if (!port.empty() && port.front() == '+') {
        port.remove_prefix(1);
    }
    std::uint32_t value = 0;
    if (port.empty()) {
        return fail("Bind address has an invalid port");
    }
    for (const char c : port) {
        if (c < '0' || c > '9') {
            return fail("Bind address has an invalid port");
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > kMaxPort) {
            return fail("Bind address has an invalid port");
        }
    }
    if (value == 0) {
        return fail("Bind address must not use port 0");
    }
    return {};
}

// One key the writer sets, computed before the document is touched.
struct KeyWrite {
    std::string_view table;  // empty: top level
    std::string_view key;
    std::optional<TomlValue> value;  // none: remove the key
};

Result<std::vector<KeyWrite>> core_key_writes(const CoreForm& form) {
    if (Result<void> checked = check_core_form(form); !checked.ok()) {
        return fail(checked.error());
    }
    std::vector<KeyWrite> writes;
    writes.reserve(20);
    for (const CoreField field :
         {CoreField::DataDir, CoreField::DownloadDir, CoreField::Bind, CoreField::TokenFile}) {
        const std::string_view trimmed = trim_whitespace(core_field_text(form, field));
        const FieldSpec& spec = kFields[index_of(field)];
        writes.push_back({"", spec.key,
                          trimmed.empty()
                              ? std::nullopt
                              : std::optional(TomlValue::string(std::string(trimmed)))});
    }
    for (const NumberSpec& number : kSessionNumbers) {
        const FieldSpec& spec = kFields[index_of(number.field)];
        Result<std::uint64_t> parsed =
            parse_number_field(core_field_text(form, number.field), number.name, number.maximum);
        if (!parsed.ok()) {
            return fail(parsed.error());
        }
        Result<TomlValue> value = number_value(spec.table, spec.key, *parsed);
        if (!value.ok()) {
            return fail(value.error());
        }
        writes.push_back({spec.table, spec.key, std::move(*value)});
    }
    writes.push_back({"session", "seed_mode", TomlValue::boolean(form.seed_mode)});
    writes.push_back({"queue", "enabled", TomlValue::boolean(form.queue_enabled)});

    const auto network_string = [&](CoreField field, bool trimmed) {
        const std::string& text = core_field_text(form, field);
        writes.push_back({"network", kFields[index_of(field)].key,
                          TomlValue::string(trimmed ? std::string(trim_whitespace(text)) : text)});
    };
    network_string(CoreField::ProxyType, true);
    network_string(CoreField::ProxyHost, true);
    Result<std::uint64_t> port =
        parse_number_field(core_field_text(form, CoreField::ProxyPort), "Proxy port", kMaxPort);
    if (!port.ok()) {
        return fail(port.error());
    }
    writes.push_back(
        {"network", "proxy_port", TomlValue::integer(static_cast<std::int64_t>(*port))});
    network_string(CoreField::ProxyUsername, true);
    // A secret is stored exactly as typed: blanks can be part of a password.
    network_string(CoreField::ProxyPassword, false);
    network_string(CoreField::Encryption, true);
    writes.push_back(
        {"network", "proxy_peer_connections", TomlValue::boolean(form.proxy_peer_connections)});
    writes.push_back({"network", "upnp", TomlValue::boolean(form.upnp)});
    writes.push_back({"network", "natpmp", TomlValue::boolean(form.natpmp)});
    return writes;
}

}  // namespace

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
    const FieldSpec& spec = kFields[index_of(field)];
    return spec.table.empty() ? spec.key : std::string_view{};
}

bool is_env_locked(const std::vector<std::string>& env_locked, CoreField field) {
    const std::string_view key = core_field_lock_key(field);
    return !key.empty() && std::find(env_locked.begin(), env_locked.end(), key) != env_locked.end();
}

CoreForm load_core_form(const toml::table& document) {
    CoreForm form;
    for (std::size_t i = 0; i < kCoreFieldCount; ++i) {
        const toml::node* node = node_of(document, kFields[i]);
        if (node == nullptr) {
            continue;
        }
        // A value of another type than the key's keeps the field's default.
        if (kFields[i].integer) {
            if (const toml::value<std::int64_t>* number = node->as_integer()) {
                form.texts[i] = std::to_string(number->get());
            }
        } else if (const toml::value<std::string>* text = node->as_string()) {
            form.texts[i] = text->get();
        }
    }
    form.seed_mode = flag_of(document, "session", "seed_mode", false);
    form.queue_enabled = flag_of(document, "queue", "enabled", true);
    form.proxy_peer_connections = flag_of(document, "network", "proxy_peer_connections", false);
    form.upnp = flag_of(document, "network", "upnp", true);
    form.natpmp = flag_of(document, "network", "natpmp", true);
    return form;
}

Result<CoreForm> load_core_form(std::string_view text) {
    Result<TomlDocument> document = TomlDocument::parse(text);
    if (!document.ok()) {
        return fail(document.error());
    }
    return load_core_form(document->tree());
}

Result<void> check_core_form(const CoreForm& form) {
    if (Result<void> bind = check_bind(core_field_text(form, CoreField::Bind)); !bind.ok()) {
        return bind;
    }
    for (const NumberSpec& number : kSessionNumbers) {
        Result<std::uint64_t> parsed =
            parse_number_field(core_field_text(form, number.field), number.name, number.maximum);
        if (!parsed.ok()) {
            return fail(parsed.error());
        }
    }
    for (const auto& [field, name] : kPaths) {
        const std::string& text = core_field_text(form, field);
        const std::string_view trimmed = trim_whitespace(text);
        if (!trimmed.empty() && trimmed.size() != text.size()) {
            return fail(std::string(name) + " must not start or end with whitespace");
        }
    }
    return {};
}

Result<void> write_core_section(const CoreForm& form, TomlDocument& document) {
    Result<std::vector<KeyWrite>> writes = core_key_writes(form);
    if (!writes.ok()) {
        return fail(writes.error());
    }
    for (const KeyWrite& write : *writes) {
        if (write.table.empty()) {
            if (write.value) {
                document.set_root_value(write.key, *write.value);
            } else {
                document.remove_root_key(write.key);
            }
        } else {
            document.set_table_value(write.table, write.key, *write.value);
        }
    }
    return {};
}

Result<std::string> write_core_section(const CoreForm& form, std::string_view text) {
    if (Result<void> checked = check_core_form(form); !checked.ok()) {
        return fail(checked.error());
    }
    Result<TomlDocument> document = TomlDocument::parse(text);
    if (!document.ok()) {
        return fail(document.error());
    }
    if (Result<void> written = write_core_section(form, *document); !written.ok()) {
        return fail(written.error());
    }
    return document->to_text();
}

}  // namespace quillet
