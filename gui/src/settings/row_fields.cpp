// The setter shared by the RSS feed rows and the webhook rows.
#include "settings/row_fields.hpp"

#include <algorithm>
#include <utility>

namespace quillet {
namespace {

template <class Field, std::size_t N>
void set_text(std::array<std::string, N>& texts, Field field, std::string text) {
    texts[std::min<std::size_t>(static_cast<std::size_t>(field), N - 1)] = std::move(text);
}

}  // namespace

void set_feed_or_webhook_field(RssFeedRow& row, RssFeedField field, std::string text) {
    set_text(row.texts, field, std::move(text));
}

void set_feed_or_webhook_field(WebhookRow& row, WebhookField field, std::string text) {
    set_text(row.texts, field, std::move(text));
}

}  // namespace quillet
