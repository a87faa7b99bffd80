// The RSS tab's document section: the `rss` table, its loader, checks and writer.
#pragma once

#include <string_view>

#include <toml++/toml.h>

#include "quillet/base/result.hpp"
#include "quillet/tomledit/document.hpp"
#include "settings/rss_form.hpp"

namespace quillet {

Result<RssForm> load_rss_form(const toml::table& document);
// As above, from the text: "invalid TOML: {}" when it does not parse.
Result<RssForm> load_rss_form(std::string_view text);
// The first message: the watcher without feeds, the feed rows in order, the poll interval.
Result<void> check_rss_form(const RssForm& form);
// Validates the form and writes what its edit changed into the `rss` table and its feed rows
// (removing the table when the form holds nothing and the table nothing else); the document is
// unchanged when a message is returned.
Result<void> write_rss(const RssForm& form, TomlDocument& document);

}  // namespace quillet
