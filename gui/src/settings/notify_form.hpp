// The Notifications tab's form: the switch, the webhook and Telegram rows and the digest texts.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "settings/settings_fields.hpp"

namespace quillet {

struct WebhookRow {
    std::array<std::string, 4> texts;  // indexed by WebhookField
    bool enabled = true;

    bool operator==(const WebhookRow&) const = default;
};

struct TelegramRow {
    std::array<std::string, 7> texts;  // indexed by TelegramField
    bool enabled = true;

    bool operator==(const TelegramRow&) const = default;
};

struct NotifyForm {
    bool enabled = false;
    std::vector<WebhookRow> webhooks;
    std::vector<TelegramRow> telegram;
    std::array<std::string, 6> digest;  // indexed by DigestField

    bool operator==(const NotifyForm&) const = default;
};

}  // namespace quillet
