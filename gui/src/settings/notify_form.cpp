// The Notifications tab's form: the field texts and their captions, and the webhook list's title.
#include "settings/notify_form.hpp"

#include <algorithm>
#include <utility>

#include "quillet/i18n/i18n.hpp"
#include "settings/rss_form.hpp"

namespace quillet {
namespace {

// Gives the Notifications tab its field texts, setters and translated captions, and builds the
// short title that the webhook list shows. Each accessor turns its field selector into an array
// index through index_of, with the length of that array as N. The texts, the captions and the
// enumerators must therefore keep the same order and count.
template <std::size_t N, class Field>
constexpr std::size_t index_of(Field field) {
    // Clamping keeps the index in bounds whatever the selector holds: with N = 4, a selector of 9
    // gives 3.
    return std::min<std::size_t>(static_cast<std::size_t>(field), N - 1);
}

}  // namespace

const std::string& webhook_field_text(const WebhookRow& row, WebhookField field) {
    return row.texts[index_of<4>(field)];
}

const std::string& telegram_field_text(const TelegramRow& row, TelegramField field) {
    return row.texts[index_of<7>(field)];
}

const std::string& digest_field_text(const NotifyForm& form, DigestField field) {
    return form.digest[index_of<6>(field)];
}

void set_telegram_field(TelegramRow& row, TelegramField field, std::string text) {
    row.texts[index_of<7>(field)] = std::move(text);
}

void set_digest_field(NotifyForm& form, DigestField field, std::string text) {
    form.digest[index_of<6>(field)] = std::move(text);
}

std::string_view webhook_field_caption(WebhookField field) {
    // Although the array is local, the literals it points to last as long as the program, so the
    // pointer given to tr stays valid.
    constexpr const char* kCaptions[] = {"URL", "HMAC secret",
                                         "Events (comma separated; empty = all)", "Timeout (ms)"};
    return tr(kCaptions[index_of<4>(field)]);
}

std::string_view telegram_field_caption(TelegramField field) {
    constexpr const char* kCaptions[] = {"Bot token",
                                         "Chat id",
                                         "Message thread id",
                                         "Events (comma separated; empty = all)",
                                         "Only this label (empty = all)",
                                         "API base",
                                         "Timeout (ms)"};
    return tr(kCaptions[index_of<7>(field)]);
}

std::string_view digest_field_caption(DigestField field) {
    constexpr const char* kCaptions[] = {"Digest events (0 = immediate)",
                                         "Digest window (s)",
                                         "Quiet start (HH:MM)",
                                         "Quiet end (HH:MM)",
                                         "Timezone",
                                         "Only this label (empty = all)"};
    return tr(kCaptions[index_of<6>(field)]);
}

std::string webhook_title(const WebhookRow& row) {
    std::string_view url = webhook_field_text(row, WebhookField::Url);
    if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
        url.remove_prefix(scheme + 3);
    }
    // Found before the credentials are cut. Only `authority` shrinks below, so `end` remains a
    // valid position in `url`.
    const std::size_t end = url.find_first_of("/?#");
    std::string_view authority = url.substr(0, end);
    // Credentials in the address stay out of the list, and so does a query (where tokens live).
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string title(authority);
    // Only a query directly after the host is added, passed through url_for_display; after a "/"
    // the title is the host alone. For "host?a=1#x", `end` is 4 and the "#" is at 8, so the slice
    // is "?a=1". With neither "/" nor "#" the count is huge, and substr cuts it to the rest of the
    // text.
    if (end != std::string_view::npos && url[end] == '?') {
        title += url_for_display(url.substr(end, url.find_first_of("/#", end) - end));
    }
    return title.empty() ? "(no URL)" : title;
}

}  // namespace quillet
