// The Notifications tab's document section: the `notify` table, its loader, checks and writer.
#pragma once

#include <string_view>

#include <toml++/toml.h>

#include "quillet/base/result.hpp"
#include "quillet/tomledit/document.hpp"
#include "settings/notify_form.hpp"

namespace quillet {

Result<NotifyForm> load_notify_form(const toml::table& document);
// As above, from the text: "invalid TOML: {}" when it does not parse.
Result<NotifyForm> load_notify_form(std::string_view text);
// The first message: the Telegram chats, the digest numbers, the timezone, then the webhooks.
Result<void> check_notify_form(const NotifyForm& form);
// Validates the form and writes what its edit changed into the `notify` table and its rows; the
// document is unchanged on a message.
Result<void> write_notify(const NotifyForm& form, TomlDocument& document);

}  // namespace quillet
