// The Notifications tab's document section: the `notify` table's loader, checks and writer.
#include "settings/notify_section.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "quillet/base/white_space.hpp"
#include "quillet/client/server_url.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/notify_form.hpp"
#include "settings/section_table.hpp"
#include "settings/settings_numbers.hpp"
#include "settings/text_case.hpp"
#include "settings/value_edits.hpp"

namespace quillet {
namespace {

// The daemon's event names, compared exactly.
constexpr std::string_view kEventNames[] = {"added", "finished", "removed",
                                            "error", "disk_low", "disk_ok"};

// TOML integers are signed 64-bit, while whole_number reads unsigned 64-bit values, so a number
// can parse and still be too large to write.
constexpr std::uint64_t kMaxTomlInteger =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

template <class T>
std::optional<T> value_of(const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    // as<T>() matches the exact TOML type and converts nothing. A missing key and a value of
    // another type both give none, so timeout_ms = "3000", a string, loads as the caller's
    // fallback.
    const auto* value = node != nullptr ? node->as<T>() : nullptr;
    return value != nullptr ? std::optional<T>(value->get()) : std::nullopt;
}

std::string string_or(const toml::table& table, std::string_view key, std::string fallback) {
    return value_of<std::string>(table, key).value_or(std::move(fallback));
}

// The form edits numbers as text, so the integer becomes its decimal digits. A negative number
// keeps its sign here and is refused later by the checks.
std::string integer_or(const toml::table& table, std::string_view key, std::string fallback) {
    const std::optional<std::int64_t> value = value_of<std::int64_t>(table, key);
    return value ? std::to_string(*value) : std::move(fallback);
}

// A string, or an integer as its decimal text (chat ids are often written as numbers).
std::string id_text(const toml::table& table, std::string_view key) {
    if (const std::optional<std::int64_t> number = value_of<std::int64_t>(table, key)) {
        return std::to_string(*number);
    }
    return string_or(table, key, "");
}

std::string events_text(const toml::table& table) {
    const toml::node* node = table.get("events");
    const toml::array* array = node != nullptr ? node->as_array() : nullptr;
    // A missing key or a value that is not an array loads as an empty text, which the field's
    // caption describes as all events. The array ["added", "error"] loads as "added, error", the
    // form that check_events and events_value split again at the commas.
    if (array == nullptr) {
        return "";
    }
    std::string joined;
    for (const std::string& name : array_strings(*array)) {
        joined += joined.empty() ? name : ", " + name;
    }
    return joined;
}

// The entries of an array of [[notify.name]] tables, or null when `node` is anything else.
const toml::array* table_array(const toml::node& node) {
    const toml::array* array = node.as_array();
    if (array == nullptr) {
        return nullptr;
    }
    // One element that is not a table, or is an inline table, rejects the whole array. An empty
    // array passes and yields no rows, so null is kept for the wrong shape and the callers can
    // report it.
    for (const toml::node& element : *array) {
        const toml::table* table = element.as_table();
        if (table == nullptr || table->is_inline()) {
            return nullptr;
        }
    }
    return array;
}

// A whole number: trimmed, one optional "+", ASCII digits within 64 bits; "-" always fails.
std::optional<std::uint64_t> whole_number(std::string_view text) {
    return unsigned_digits(trim_whitespace(text));
}

Result<void> check_timeout(std::string_view text, const std::string& prefix) {
    const std::optional<std::uint64_t> timeout = whole_number(text);
    if (!timeout) {
        return fail(prefix + ": timeout must be a whole number");
    }
    // Both ends are allowed: 100 and 60000 pass, 99 and 60001 fail.
    if (*timeout < 100 || *timeout > 60000) {
        return fail(prefix + ": timeout must be between 100 and 60000 ms");
    }
    return {};
}

// Stops at the first name that is not in kEventNames. Case counts, so "Added" is refused, while a
// text without any items passes.
Result<void> check_events(std::string_view text, const std::string& prefix) {
    for (const std::string& piece : split_trimmed_items(text, ',')) {
        if (std::find(std::begin(kEventNames), std::end(kEventNames), piece) ==
            std::end(kEventNames)) {
            return fail(prefix + ": unknown event " + piece);
        }
    }
    return {};
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The scheme and authority of an http(s) URL, read by the URL parser the connection uses (the
// path is the daemon's business), or nothing when the authority holds a character outside
// RFC 3986 or is malformed. A URL with nothing after "://" has no authority to read.
std::optional<ServerUrl> url_authority(std::string_view url) {
    const std::size_t scheme_end = url.find("://") + 3;
    const std::size_t end = url.find_first_of("/?#", scheme_end);
    // Without a path, query or fragment, `end` is npos and the whole text is parsed.
    Result<ServerUrl> parsed = parse_server_url(url.substr(0, end));
    return parsed.ok() ? std::optional<ServerUrl>(std::move(*parsed)) : std::nullopt;
}

// A host that never leaves this machine: the bot token may travel to it in clear text.
bool is_loopback_host(const ServerUrl& url) {
    const std::string host = lower_case(url.host);
    // Only these two spellings of the IPv6 loopback address are recognised; any other spelling
    // counts as remote and so needs https.
    if (url.host_is_ipv6) {
        return host == "::1" || host == "0:0:0:0:0:0:0:1";
    }
    // The "127." prefix alone would also match a name such as "127.example", so the rest may hold
    // only digits and dots.
    return host == "localhost" || (starts_with(host, "127.") &&
                                   host.find_first_not_of("0123456789.") == std::string::npos);
}

// Checks run in a fixed order and the first failure is returned: token, chat id, API base,
// timeout, events. `n` is the row's number as the user counts it, starting at 1, and appears in
// each message.
Result<void> check_telegram(const TelegramRow& row, std::size_t n) {
    const std::string prefix = "Telegram " + std::to_string(n);
    if (trim_whitespace(telegram_field_text(row, TelegramField::BotToken)).empty()) {
        return fail(prefix + ": bot token must not be empty");
    }
    if (trim_whitespace(telegram_field_text(row, TelegramField::ChatId)).empty()) {
        return fail(prefix + ": chat id must not be empty");
    }
    const std::string_view api_base =
        trim_whitespace(telegram_field_text(row, TelegramField::ApiBase));
    // The comparison is case-sensitive. It also guarantees the "://" that url_authority needs.
    if (!starts_with(api_base, "http://") && !starts_with(api_base, "https://")) {
        return fail(prefix + ": API base must be http(s)");
    }
    const bool bare = api_base == "http://" || api_base == "https://";
    const std::optional<ServerUrl> authority = bare ? std::nullopt : url_authority(api_base);
    if (!bare && !authority) {
        return fail(tr_fmt("Telegram {}: api_base is not a valid URL", {std::to_string(n)}));
    }
    if (starts_with(api_base, "http://") && !(authority && is_loopback_host(*authority))) {
        return fail(tr_fmt("Telegram {}: api_base must use https", {std::to_string(n)}));
    }
    if (Result<void> timeout =
            check_timeout(telegram_field_text(row, TelegramField::TimeoutMs), prefix);
        !timeout.ok()) {
        return timeout;
    }
    return check_events(telegram_field_text(row, TelegramField::Events), prefix);
}

// Follows the pattern of check_telegram, but plain http is accepted for any host, and the address
// is checked only for being filled in and for its scheme.
Result<void> check_webhook(const WebhookRow& row, std::size_t n) {
    const std::string prefix = "Webhook " + std::to_string(n);
    const std::string_view url = trim_whitespace(webhook_field_text(row, WebhookField::Url));
    if (url.empty()) {
        return fail(prefix + ": URL must not be empty");
    }
    if (!starts_with(url, "http://") && !starts_with(url, "https://")) {
        return fail(prefix + ": URL must be http(s)");
    }
    if (Result<void> timeout =
            check_timeout(webhook_field_text(row, WebhookField::TimeoutMs), prefix);
        !timeout.ok()) {
        return timeout;
    }
    return check_events(webhook_field_text(row, WebhookField::Events), prefix);
}

Result<void> check_digest_number(std::string_view text, std::string_view name) {
    // Blank is allowed: notify_keys then gives the key no value, and a document without the key
    // loads with the default.
    if (trim_whitespace(text).empty()) {
        return {};
    }
    const std::optional<std::uint64_t> value = whole_number(text);
    if (!value || *value > kMaxTomlInteger) {
        return fail("Scheduler/notify " + std::string(name) + " must be a whole number");
    }
    return {};
}

// A number as the integer it reads as; a loaded text that reads as none (a negative number)
// stands as itself, so typing any valid value over it is a change.
TomlValue integer_value(std::string_view text) {
    // "+10" and "10" both become the integer 10, so a different spelling alone is no difference.
    // In write_notify, verbatim text can come only from the document's side, because
    // check_notify_form has already refused such texts in the form.
    const std::optional<std::uint64_t> value = whole_number(text);
    return value && *value <= kMaxTomlInteger
               ? TomlValue::integer(static_cast<std::int64_t>(*value))
               : TomlValue::verbatim(std::string(text));
}

std::optional<TomlValue> events_value(std::string_view text) {
    std::vector<std::string> events = split_trimmed_items(text, ',');
    // No events means no value for the key rather than an empty array, matching how a missing key
    // loads.
    return events.empty() ? std::nullopt : std::optional(TomlValue::strings(std::move(events)));
}

// Used for optional texts: blank gives no value, so the key does not stand in the document as an
// empty string.
std::optional<TomlValue> text_if_set(std::string_view text) {
    std::string value = trimmed(text);
    return value.empty() ? std::nullopt : std::optional(TomlValue::string(std::move(value)));
}

// Called for the edited rows and for the rows just read from the document, so both sides pass
// through the same trimming and number reading, and differences in blanks around a URL do not
// count.
KeyWrites webhook_keys(const WebhookRow& row) {
    // A secret is stored exactly as typed: blanks can be part of it.
    const std::string& secret = webhook_field_text(row, WebhookField::Secret);
    return {
        {"url", TomlValue::string(trimmed(webhook_field_text(row, WebhookField::Url)))},
        {"secret", secret.empty() ? std::nullopt : std::optional(TomlValue::string(secret))},
        {"events", events_value(webhook_field_text(row, WebhookField::Events))},
        {"enabled", TomlValue::boolean(row.enabled)},
        {"timeout_ms", integer_value(webhook_field_text(row, WebhookField::TimeoutMs))},
    };
}

// The chat and thread ids are always strings here, even when the document holds integers. An
// integer chat_id of -100 loads as "-100", and since the loaded row passes through this function
// too, an untouched id gives equal values on both sides.
KeyWrites telegram_keys(const TelegramRow& row) {
    return {
        {"bot_token", TomlValue::string(telegram_field_text(row, TelegramField::BotToken))},
        {"chat_id", TomlValue::string(trimmed(telegram_field_text(row, TelegramField::ChatId)))},
        {"message_thread_id",
         text_if_set(telegram_field_text(row, TelegramField::MessageThreadId))},
        {"events", events_value(telegram_field_text(row, TelegramField::Events))},
        {"label", text_if_set(telegram_field_text(row, TelegramField::Label))},
        {"enabled", TomlValue::boolean(row.enabled)},
        {"api_base", TomlValue::string(trimmed(telegram_field_text(row, TelegramField::ApiBase)))},
        {"timeout_ms", integer_value(telegram_field_text(row, TelegramField::TimeoutMs))},
    };
}

KeyWrites notify_keys(const NotifyForm& form) {
    // Blank has to be caught before integer_value, which would otherwise turn it into empty
    // verbatim text.
    const auto digest_number = [&form](DigestField field) -> std::optional<TomlValue> {
        const std::string& text = digest_field_text(form, field);
        if (trim_whitespace(text).empty()) {
            return std::nullopt;
        }
        return integer_value(text);
    };
    return {
        {"enabled", TomlValue::boolean(form.enabled)},
        {"digest_events", digest_number(DigestField::DigestEvents)},
        {"digest_window_secs", digest_number(DigestField::DigestWindowSecs)},
        {"quiet_start", text_if_set(digest_field_text(form, DigestField::QuietStart))},
        {"quiet_end", text_if_set(digest_field_text(form, DigestField::QuietEnd))},
        {"timezone", TomlValue::string(trimmed(digest_field_text(form, DigestField::Timezone)))},
        {"label_filter", text_if_set(digest_field_text(form, DigestField::LabelFilter))},
    };
}

// load_notify_form has two overloads; this wrapper gives make_document_section one name with one
// signature.
Result<NotifyForm> load_notify(const toml::table& document) {
    return load_notify_form(document);
}

}  // namespace

Result<NotifyForm> load_notify_form(const toml::table& document) {
    NotifyForm form;
    const toml::node* node = document.get("notify");
    // A document without the table is not an error: the form's own defaults stand, with no
    // webhooks and no chats.
    if (node == nullptr) {
        return form;
    }
    const toml::table* notify = node->as_table();
    // An inline table is refused along with other types, so what follows can count on a [notify]
    // table with a header.
    if (notify == nullptr || notify->is_inline()) {
        return fail("notify must be a table");
    }
    form.enabled = value_of<bool>(*notify, "enabled").value_or(true);
    // The order is that of DigestField. The fallbacks repeat the defaults in NotifyForm, so an
    // empty [notify] table loads the same as a missing one; change both together.
    form.digest = {
        integer_or(*notify, "digest_events", "10"), integer_or(*notify, "digest_window_secs", "30"),
        string_or(*notify, "quiet_start", ""),      string_or(*notify, "quiet_end", ""),
        string_or(*notify, "timezone", "UTC"),      string_or(*notify, "label_filter", "")};
    if (const toml::node* webhooks = notify->get("webhook")) {
        const toml::array* array = table_array(*webhooks);
        if (array == nullptr) {
            return fail("notify.webhook must be an array of tables");
        }
        for (const toml::node& element : *array) {
            const toml::table& table = *element.as_table();
            WebhookRow& row = form.webhooks.emplace_back();
            // The order must match WebhookField, since the texts are later read by index.
            row.texts = {string_or(table, "url", ""), string_or(table, "secret", ""),
                         events_text(table), integer_or(table, "timeout_ms", "5000")};
            row.enabled = value_of<bool>(table, "enabled").value_or(true);
            // No element is skipped, so the row's place in the form is also its place in the
            // document: the first row gets 0. Skipping one here would point later saves at the
            // wrong table.
            row.origin = form.webhooks.size() - 1;
        }
    }
    if (const toml::node* chats = notify->get("telegram")) {
        const toml::array* array = table_array(*chats);
        if (array == nullptr) {
            return fail("notify.telegram must be an array of tables");
        }
        for (const toml::node& element : *array) {
            const toml::table& table = *element.as_table();
            TelegramRow& row = form.telegram.emplace_back();
            // Seven texts in the order of TelegramField. Both ids go through id_text, so they load
            // whether written as strings or as integers.
            row.texts = {string_or(table, "bot_token", ""),
                         id_text(table, "chat_id"),
                         id_text(table, "message_thread_id"),
                         events_text(table),
                         string_or(table, "label", ""),
                         string_or(table, "api_base", std::string(kTelegramApiBase)),
                         integer_or(table, "timeout_ms", "5000")};
            row.enabled = value_of<bool>(table, "enabled").value_or(true);
            row.origin = form.telegram.size() - 1;
        }
    }
    return form;
}

Result<NotifyForm> load_notify_form(std::string_view text) {
    Result<TomlDocument> document = TomlDocument::parse(text);
    if (!document.ok()) {
        return fail(document.error());
    }
    // The form holds its own copies of the texts, so the parsed document may go when this function
    // returns.
    return load_notify_form(document->tree());
}

// Returns the first failure, taking the chats first, then the digest texts and the timezone, and
// the webhooks last. Rows are numbered from 1 in the messages, so form.telegram[0] is "Telegram
// 1".
Result<void> check_notify_form(const NotifyForm& form) {
    for (std::size_t i = 0; i < form.telegram.size(); ++i) {
        if (Result<void> checked = check_telegram(form.telegram[i], i + 1); !checked.ok()) {
            return checked;
        }
    }
    if (Result<void> events = check_digest_number(
            digest_field_text(form, DigestField::DigestEvents), "digest events");
        !events.ok()) {
        return events;
    }
    if (Result<void> window = check_digest_number(
            digest_field_text(form, DigestField::DigestWindowSecs), "digest window");
        !window.ok()) {
        return window;
    }
    // The timezone is the one digest text that may not be blank: notify_keys always writes it,
    // with no way to leave the key out.
    if (trim_whitespace(digest_field_text(form, DigestField::Timezone)).empty()) {
        return fail("Notification timezone must not be empty");
    }
    for (std::size_t i = 0; i < form.webhooks.size(); ++i) {
        if (Result<void> checked = check_webhook(form.webhooks[i], i + 1); !checked.ok()) {
            return checked;
        }
    }
    return {};
}

Result<void> write_notify(const NotifyForm& form, TomlDocument& document) {
    // Checked before the document is touched, so a form that fails leaves it exactly as it was.
    if (Result<void> checked = check_notify_form(form); !checked.ok()) {
        return checked;
    }
    // The comparison base is read from the document being edited, not from the form as the tab
    // first loaded it, so it matches the text that is changed.
    Result<NotifyForm> loaded = load_notify_form(document.tree());
    if (!loaded.ok()) {
        return fail(loaded.error());
    }
    // Both key lists come from notify_keys, so defaults and number spellings are treated alike on
    // each side. This covers the table's own keys; the webhook and chat rows follow separately.
    write_changed_keys(document, "notify", notify_keys(form), notify_keys(*loaded),
                       table_in(document.tree(), "notify"));
    // webhook_keys turns edited and loaded rows alike into keys. The origin of each row ties it to
    // the document row it came from, and a row without one was added in the form.
    if (Result<void> webhooks = write_row_list(document, {"notify", "webhook"}, form.webhooks,
                                               loaded->webhooks, webhook_keys);
        !webhooks.ok()) {
        return webhooks;
    }
    return write_row_list(document, {"notify", "telegram"}, form.telegram, loaded->telegram,
                          telegram_keys);
}

// The section is built on the first call and shared afterwards, so the returned reference stays
// valid. It ties the form and its loaded copy in SettingsState to the loader and the writer above.
// kTabs is static as well and lasts as long as the section.
const DocumentSection& notify_document_section() {
    static constexpr SettingsSection kTabs[] = {SettingsSection::Notifications};
    static const DocumentSection section =
        make_document_section<&SettingsState::notify, &SettingsState::notify_loaded, load_notify,
                              write_notify>("notify", kTabs);
    return section;
}

}  // namespace quillet
