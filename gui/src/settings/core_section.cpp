// The Connection and Session tabs' document section: the loader, checks and writer of the four
// top-level keys and the session, queue and network tables.
#include "settings/core_section.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "quillet/base/white_space.hpp"
#include "settings/section_table.hpp"
#include "settings/settings_numbers.hpp"
#include "settings/value_edits.hpp"

namespace quillet {
namespace {

// The session numbers: field, name in messages, largest value.
struct NumberSpec {
    CoreField field;
    std::string_view name;
    std::uint64_t maximum;
};
// The order decides which message comes first, since check_core_form and check_writable both stop
// at the first failing row. The maximum here bounds the parse; whether TOML can hold the number is
// a separate test in check_writable.
constexpr NumberSpec kSessionNumbers[] = {
    {CoreField::DownloadRateLimit, "Download limit", kMaxU64},
    {CoreField::UploadRateLimit, "Upload limit", kMaxU64},
    {CoreField::ActiveDownloads, "Active downloads", kMaxU32},
    {CoreField::ActiveSeeds, "Active seeds", kMaxU32},
    {CoreField::ActiveLimit, "Active torrents", kMaxU32},
};

// The paths check_core_form refuses when blanks surround them. The bind address is not listed
// because check_bind trims its text before testing it.
constexpr std::pair<CoreField, std::string_view> kPaths[] = {
    {CoreField::DataDir, "Data directory"},
    {CoreField::DownloadDir, "Download directory"},
    {CoreField::TokenFile, "Token file"},
};

// Null stands for a missing name and for an entry that is not a table, so `session = 5` reads like
// a document without a session table.
const toml::table* table_of(const toml::table& document, std::string_view name) {
    const toml::node* node = document.get(name);
    return node != nullptr ? node->as_table() : nullptr;
}

const toml::node* node_of(const toml::table& document, const CoreFieldSpec& spec) {
    if (spec.table.empty()) {
        return document.get(spec.key);
    }
    const toml::table* table = table_of(document, spec.table);
    return table != nullptr ? table->get(spec.key) : nullptr;
}

// A missing table, a missing key and a value that is not a boolean, such as `upnp = "yes"`, all
// give the fallback.
bool flag_of(const toml::table& document, std::string_view table, std::string_view key,
             bool fallback) {
    const toml::table* t = table_of(document, table);
    const toml::node* node = t != nullptr ? t->get(key) : nullptr;
    const toml::value<bool>* flag = node != nullptr ? node->as_boolean() : nullptr;
    return flag != nullptr ? flag->get() : fallback;
}

// Blank text passes, since the bind address is optional. Otherwise the text needs a host that is
// not blank and a decimal port from 1 to kMaxPort; the host's form is not examined.
Result<void> check_bind(std::string_view text) {
    const std::string_view bind = trim_whitespace(text);
    if (bind.empty()) {
        return {};
    }
    // The last colon splits host from port, so an IPv6 host keeps its own colons: `[::1]:8080`
    // gives `[::1]` and `8080`.
    const std::size_t colon = bind.rfind(':');
    if (colon == std::string_view::npos) {
        return fail("Bind address must be host:port");
    }
    if (trim_whitespace(bind.substr(0, colon)).empty()) {
        return fail("Bind address must have a host");
    }
    std::string_view port = bind.substr(colon + 1);
    // One leading plus is accepted, so `+80` means 80. A lone `+` leaves an empty port and is
    // refused below, and a second plus fails the digit test.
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
        // The limit is tested after each digit, so value is at most kMaxPort before the next
        // multiplication and a long run of digits cannot wrap round to a valid port.
        if (value > kMaxPort) {
            return fail("Bind address has an invalid port");
        }
    }
    // Leading zeros are accepted, so `0080` is 80, while `0` and `000` both end up here.
    if (value == 0) {
        return fail("Bind address must not use port 0");
    }
    return {};
}

// The keys of one of the four tables the form writes (the root table when `table` is empty).
struct TableKeys {
    std::string_view table;
    KeyWrites keys;
};

// Every key the form writes, by table. A number that is no valid value for its key (a loaded
// -1) stands as its text, so typing any valid value over it is a change.
std::array<TableKeys, 4> core_keys(const CoreForm& form) {
    // The table order is fixed because write_core_section pairs the edited and the loaded result
    // by index.
    std::array<TableKeys, 4> tables{TableKeys{"", {}}, TableKeys{"session", {}},
                                    TableKeys{"queue", {}}, TableKeys{"network", {}}};
    for (const CoreField field :
         {CoreField::DataDir, CoreField::DownloadDir, CoreField::Bind, CoreField::TokenFile}) {
        const std::string_view trimmed = trim_whitespace(core_field_text(form, field));
        // Blank text becomes nullopt and not an empty string, so a field holding only spaces gives
        // the same entry as a key the document lacks.
        tables[0].keys.push_back({core_field_spec(field).key,
                                  trimmed.empty()
                                      ? std::nullopt
                                      : std::optional(TomlValue::string(std::string(trimmed)))});
    }
    // Parses the text, then converts the number for its key; if either step fails the text itself
    // is the value. The fallback matters for the loaded form, which reaches this point without
    // having passed any check.
    const auto number = [&form](CoreField field, std::string_view name, std::uint64_t maximum) {
        const CoreFieldSpec& spec = core_field_spec(field);
        const std::string& text = core_field_text(form, field);
        if (Result<std::uint64_t> parsed = parse_number_field(text, name, maximum); parsed.ok()) {
            if (Result<TomlValue> value = number_value(spec.table, spec.key, *parsed); value.ok()) {
                return std::move(*value);
            }
        }
        return TomlValue::verbatim(text);
    };
    for (const NumberSpec& spec : kSessionNumbers) {
        tables[1].keys.push_back(
            {core_field_spec(spec.field).key, number(spec.field, spec.name, spec.maximum)});
    }
    tables[1].keys.push_back({"seed_mode", TomlValue::boolean(form.seed_mode)});
    tables[2].keys.push_back({"enabled", TomlValue::boolean(form.queue_enabled)});

    KeyWrites& network = tables[3].keys;
    // Unlike the top-level fields, a blank network string stays a value, the empty string, and
    // does not become nullopt.
    const auto network_string = [&](CoreField field, bool trimmed) {
        const std::string& text = core_field_text(form, field);
        network.push_back({core_field_spec(field).key,
                           TomlValue::string(trimmed ? std::string(trim_whitespace(text)) : text)});
    };
    network_string(CoreField::ProxyType, true);
    network_string(CoreField::ProxyHost, true);
    network.push_back({"proxy_port", number(CoreField::ProxyPort, "Proxy port", kMaxPort)});
    network_string(CoreField::ProxyUsername, true);
    // A secret is stored exactly as typed: blanks can be part of a password.
    network_string(CoreField::ProxyPassword, false);
    network_string(CoreField::Encryption, true);
    network.push_back({"proxy_peer_connections", TomlValue::boolean(form.proxy_peer_connections)});
    network.push_back({"upnp", TomlValue::boolean(form.upnp)});
    network.push_back({"natpmp", TomlValue::boolean(form.natpmp)});
    return tables;
}

// The messages the writer gives beyond the form's checks, in their order: a rate limit TOML
// cannot hold, then the proxy port.
Result<void> check_writable(const CoreForm& form) {
    // The parse repeats the one in check_core_form to obtain the number for the conversion. A
    // download limit of 9223372036854775808 fits an unsigned 64-bit number and passes the parse,
    // but is one more than the largest TOML integer, so number_value refuses it.
    for (const NumberSpec& number : kSessionNumbers) {
        const CoreFieldSpec& spec = core_field_spec(number.field);
        Result<std::uint64_t> parsed =
            parse_number_field(core_field_text(form, number.field), number.name, number.maximum);
        if (!parsed.ok()) {
            return fail(parsed.error());
        }
        if (Result<TomlValue> value = number_value(spec.table, spec.key, *parsed); !value.ok()) {
            return fail(value.error());
        }
    }
    // check_core_form leaves the proxy port out, so a form can pass that check and still be
    // refused here.
    Result<std::uint64_t> port =
        parse_number_field(core_field_text(form, CoreField::ProxyPort), "Proxy port", kMaxPort);
    if (!port.ok()) {
        return fail(port.error());
    }
    return {};
}

// Gives the section table a loader with a single signature, since load_core_form is overloaded,
// and wraps the form in a Result although this overload cannot fail.
Result<CoreForm> load_core(const toml::table& document) {
    return load_core_form(document);
}

}  // namespace

// The section is built on the first call and shared afterwards. It serves two tabs with one form,
// so an edit on either makes both count as changed. The cast selects the write_core_section
// overload that edits a parsed document, because the bare name would be ambiguous as a template
// argument.
const DocumentSection& core_document_section() {
    static constexpr SettingsSection kTabs[] = {SettingsSection::Connection,
                                                SettingsSection::Session};
    static const DocumentSection section =
        make_document_section<&SettingsState::core, &SettingsState::core_loaded, load_core,
                              static_cast<Result<void> (*)(const CoreForm&, TomlDocument&)>(
                                  write_core_section)>("core", kTabs);
    return section;
}

CoreForm load_core_form(const toml::table& document) {
    CoreForm form;
    // The index serves both as a CoreField and as a position in texts, so the enumerators must run
    // from 0 without gaps.
    for (std::size_t i = 0; i < kCoreFieldCount; ++i) {
        const toml::node* node = node_of(document, core_field_spec(static_cast<CoreField>(i)));
        if (node == nullptr) {
            continue;
        }
        // A value of another type than the key's keeps the field's default.
        if (core_field_spec(static_cast<CoreField>(i)).integer) {
            if (const toml::value<std::int64_t>* number = node->as_integer()) {
                // The number is rewritten in plain decimal, so `1_000` and `0x3E8` both load as
                // 1000. A negative number is kept too, and is left for the checks to refuse.
                form.texts[i] = std::to_string(number->get());
            }
        } else if (const toml::value<std::string>* text = node->as_string()) {
            form.texts[i] = text->get();
        }
    }
    // These fallbacks repeat the initialisers in CoreForm and must stay equal to them, or an empty
    // document would load as something other than the default form.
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
        // A path made only of blanks counts as unset and passes. For ` /data` the trimmed size is
        // 5 against 6, so it is refused here, before core_keys could trim it without notice.
        if (!trimmed.empty() && trimmed.size() != text.size()) {
            return fail(std::string(name) + " must not start or end with whitespace");
        }
    }
    return {};
}

// Both checks run before the first key is written, which is what keeps the document unchanged when
// a message is returned.
Result<void> write_core_section(const CoreForm& form, TomlDocument& document) {
    if (Result<void> checked = check_core_form(form); !checked.ok()) {
        return checked;
    }
    if (Result<void> writable = check_writable(form); !writable.ok()) {
        return writable;
    }
    const toml::table& tree = document.tree();
    const std::array<TableKeys, 4> edited = core_keys(form);
    // The baseline is read from the document being edited and goes through the same core_keys. A
    // limit stored as `1_000` and shown as 1000, or a missing key left at its default, thus gives
    // equal entries on both sides. It is computed before the loop, so the writes cannot shift it.
    const std::array<TableKeys, 4> loaded = core_keys(load_core_form(tree));
    for (std::size_t i = 0; i < edited.size(); ++i) {
        const std::string_view table = edited[i].table;
        write_changed_keys(document, table, edited[i].keys, loaded[i].keys,
                           table.empty() ? &tree : table_in(tree, table));
    }
    return {};
}

Result<std::string> write_core_section(const CoreForm& form, std::string_view text) {
    // Checking before the parse lets a form message win over a TOML error when both apply. The
    // overload called below repeats the check.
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
