// The Notifications tab's form: the switch, the webhook and Telegram rows and the digest texts,
// their edits and captions.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_fields.hpp"
#include "settings/shared_rows.hpp"

namespace quillet {

// The Telegram Bot API endpoint a new chat starts with.
inline constexpr std::string_view kTelegramApiBase = "https://api.telegram.org";

struct WebhookRow {
    std::array<std::string, 4> texts{"", "", "", "5000"};  // indexed by WebhookField
    bool enabled = true;
    // The document row it was loaded from; none for a row added since. A save edits that row.
    std::optional<std::size_t> origin;

    bool operator==(const WebhookRow&) const = default;
};

struct TelegramRow {
    // Indexed by TelegramField.
    std::array<std::string, 7> texts{"", "", "", "", "", std::string(kTelegramApiBase), "5000"};
    bool enabled = true;
    // The document row it was loaded from; none for a row added since. A save edits that row.
    std::optional<std::size_t> origin;

    bool operator==(const TelegramRow&) const = default;
};

struct NotifyForm {
    bool enabled = true;
    SharedRows<WebhookRow> webhooks;
    SharedRows<TelegramRow> telegram;
    std::array<std::string, 6> digest{"10", "30", "", "", "UTC", ""};  // indexed by DigestField

    bool operator==(const NotifyForm&) const = default;
};

// Field texts and setters; a selector byte past the last field stands for the last field.
const std::string& webhook_field_text(const WebhookRow& row, WebhookField field);
const std::string& telegram_field_text(const TelegramRow& row, TelegramField field);
const std::string& digest_field_text(const NotifyForm& form, DigestField field);
void set_telegram_field(TelegramRow& row, TelegramField field, std::string text);
void set_digest_field(NotifyForm& form, DigestField field, std::string text);

// Captions in the current language.
std::string_view webhook_field_caption(WebhookField field);
std::string_view telegram_field_caption(TelegramField field);
std::string_view digest_field_caption(DigestField field);

// The list title of a webhook: the URL's host as typed, without any user name or password, or
// "(no URL)".
std::string webhook_title(const WebhookRow& row);

}  // namespace quillet
