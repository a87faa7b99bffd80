// The RSS tab's form: the watcher switch, the poll interval and one row per feed.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "settings/settings_fields.hpp"

namespace quillet {

struct RssFeedRow {
    std::array<std::string, 4> texts;  // indexed by RssFeedField
    bool enabled = true;

    bool operator==(const RssFeedRow&) const = default;
};

struct RssForm {
    bool enabled = false;
    std::string poll_secs;
    std::vector<RssFeedRow> feeds;

    bool operator==(const RssForm&) const = default;
};

}  // namespace quillet
