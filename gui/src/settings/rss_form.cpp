// The RSS tab's form: the feed rows' texts and captions, and the texts the tab shows.
#include "settings/rss_form.hpp"

#include <algorithm>

#include "quillet/i18n/i18n.hpp"

namespace quillet {
namespace {

// Supplies the texts the RSS tab shows: a feed field's content and caption, a URL without its
// query, and an elapsed time in one unit. Both field lookups go through this clamp to index 3, so
// a selector beyond the last field reads the last of four entries instead of running past the
// array.
constexpr std::size_t index_of(RssFeedField field) {
    return std::min<std::size_t>(static_cast<std::size_t>(field), 3);
}

}  // namespace

const std::string& rss_feed_field_text(const RssFeedRow& row, RssFeedField field) {
    return row.texts[index_of(field)];
}

std::string_view rss_feed_field_caption(RssFeedField field) {
    constexpr const char* kCaptions[] = {"Feed URL", "Label", "Save path",
                                         "Title regex (empty = all)"};
    return tr(kCaptions[index_of(field)]);
}

std::string url_for_display(std::string_view url) {
    const std::size_t query = url.find('?');
    if (query == std::string_view::npos || query + 1 == url.size()) {
        return std::string(url);
    }
    return std::string(url.substr(0, query)) + "?\u2026";
}

std::string format_duration_short(std::uint64_t then, std::int64_t now) {
    const std::uint64_t clock = now > 0 ? static_cast<std::uint64_t>(now) : 0;
    // The comparison comes first because an unsigned subtraction would wrap to a huge age when
    // `then` lies ahead of the clock.
    const std::uint64_t e = clock > then ? clock - then : 0;
    if (e < 60) {
        return std::to_string(e) + " s";
    }
    if (e < 3600) {
        return std::to_string(e / 60) + " min";
    }
    if (e < 86400) {
        return std::to_string(e / 3600) + " h";
    }
    return std::to_string(e / 86400) + " d";
}

}  // namespace quillet
