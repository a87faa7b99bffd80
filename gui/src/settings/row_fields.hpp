// The setter shared by the RSS feed rows and the webhook rows: both hold four texts by field.
#pragma once

#include <string>

#include "settings/notify_form.hpp"
#include "settings/rss_form.hpp"

namespace quillet {

// Replaces the text the field selects; a selector byte past the last field stands for the last.
void set_feed_or_webhook_field(RssFeedRow& row, RssFeedField field, std::string text);
void set_feed_or_webhook_field(WebhookRow& row, WebhookField field, std::string text);

}  // namespace quillet
