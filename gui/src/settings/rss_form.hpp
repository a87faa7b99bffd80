// The RSS tab's form: the watcher switch, the poll interval and one row per feed, their edits
// and the texts the tab shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_fields.hpp"
#include "settings/shared_rows.hpp"

namespace quillet {

struct RssFeedRow {
    std::array<std::string, 4> texts;  // indexed by RssFeedField
    bool enabled = true;
    // The document row it was loaded from; none for a feed added since. A save edits that row.
    std::optional<std::size_t> origin;

    bool operator==(const RssFeedRow&) const = default;
};

struct RssForm {
    bool enabled = false;
    std::string poll_secs;
    SharedRows<RssFeedRow> feeds;

    bool operator==(const RssForm&) const = default;
};

// The text a field selects; a selector byte past Filter stands for Filter.
const std::string& rss_feed_field_text(const RssFeedRow& row, RssFeedField field);
// The caption of a field, in the current language.
std::string_view rss_feed_field_caption(RssFeedField field);

// A URL for showing: a query (where passkeys live) is elided as "?…".
std::string url_for_display(std::string_view url);

// How long ago the Unix time `then` was at the clock reading `now` (Unix seconds): "{} s",
// "{} min", "{} h" or "{} d", truncated; 0 s for a time in the future.
std::string format_duration_short(std::uint64_t then, std::int64_t now);

}  // namespace quillet
