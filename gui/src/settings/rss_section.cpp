// The RSS tab's document section: the watcher and its feeds.
#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "quillet/base/white_space.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/document_sections.hpp"
#include "settings/rss_form.hpp"
#include "settings/settings_numbers.hpp"
#include "settings/value_edits.hpp"

namespace quillet {
namespace {

// Carries the `rss` table between the TOML document and the form. Loading turns the table and its
// feed rows into texts; saving checks the form, loads the document again as a baseline, and hands
// both sides to the shared writers so that they can be compared. The document section at the end
// ties the loader and writer to the form and its loaded copy in the settings state. These keys are
// in the order of a row's texts, so index i must name the same field in both.
constexpr const char* kFeedKeys[] = {"url", "label", "save_path", "filter"};
// The keys the form accounts for. write_rss removes the whole table only if it finds no key beyond
// these, so a key newly handled by the form belongs here too.
constexpr std::string_view kKnownRssKeys[] = {"enabled", "poll_secs", "feed"};

constexpr std::size_t index_of(RssFeedField field) {
    return std::min<std::size_t>(static_cast<std::size_t>(field), 3);
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The trimmed poll text as a number: an optional "+" and digits within 64 bits, at least 60.
std::optional<std::uint64_t> poll_value(std::string_view text) {
    const std::optional<std::uint64_t> value = unsigned_digits(trim_whitespace(text));
    return value && *value >= 60 ? value : std::nullopt;
}

// load_rss_form is overloaded for a table and for text; this name has one signature, so it can be
// passed as a template argument.
Result<RssForm> load_rss(const toml::table& document) {
    return load_rss_form(document);
}

// Lists a row's five keys. The URL always has a value, as check_rss_form refuses a blank one,
// while a blank label, save path or filter carries no value instead of an empty string.
KeyWrites feed_keys(const RssFeedRow& row) {
    KeyWrites keys;
    keys.reserve(5);
    keys.push_back({"url", TomlValue::string(std::string(trim_whitespace(row.texts[0])))});
    for (std::size_t i = 1; i < 4; ++i) {
        const std::string_view text = trim_whitespace(row.texts[i]);
        keys.push_back({kFeedKeys[i], text.empty()
                                          ? std::nullopt
                                          : std::optional(TomlValue::string(std::string(text)))});
    }
    // Filled in place: GCC 12 warns of a moved variant inside an optional temporary here.
    KeyWrite& enabled = keys.emplace_back();
    enabled.key = "enabled";
    enabled.value = TomlValue::boolean(row.enabled);
    return keys;
}

// The watcher's own keys. A poll interval beyond what TOML holds stands as its text, which the
// writer refuses before anything is written.
KeyWrites rss_keys(const RssForm& form) {
    // Stays without a value when the field is blank. Parsing makes "+90" and 90 the same value, so
    // a difference in spelling alone is not an edit.
    std::optional<TomlValue> poll;
    if (const std::string_view text = trim_whitespace(form.poll_secs); !text.empty()) {
        if (const std::optional<std::uint64_t> value = unsigned_digits(text)) {
            if (Result<TomlValue> number = number_value("rss", "poll_secs", *value); number.ok()) {
                poll = std::move(*number);
            }
        }
        if (!poll) {
            poll = TomlValue::verbatim(std::string(text));
        }
    }
    return {{"enabled", TomlValue::boolean(form.enabled)}, {"poll_secs", std::move(poll)}};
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
    // A bare "?" at the end hides nothing, so the URL is returned whole; "host/rss?key=1" becomes
    // "host/rss?…".
    if (query == std::string_view::npos || query + 1 == url.size()) {
        return std::string(url);
    }
    return std::string(url.substr(0, query)) + "?\u2026";
}

std::string format_duration_short(std::uint64_t then, std::int64_t now) {
    // A negative clock reading counts as 0 before the switch to unsigned. With `then` 1000 and
    // `now` 8200 the age is 7200, shown as "2 h"; an age of 3599 is still "59 min".
    const std::uint64_t clock = now > 0 ? static_cast<std::uint64_t>(now) : 0;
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

Result<RssForm> load_rss_form(const toml::table& document) {
    RssForm form;
    const toml::node* node = document.get("rss");
    // A document without the table gives the default form: watcher off, no feeds, blank interval.
    if (node == nullptr) {
        return form;
    }
    const toml::table* rss = node->as_table();
    if (rss == nullptr || rss->is_inline()) {
        return fail("rss must be a table");
    }
    if (const toml::node* feeds = rss->get("feed")) {
        const toml::array* array = feeds->as_array();
        // An empty array passes and yields no feeds. Inline tables are refused, here as for `rss`
        // itself.
        const bool tables =
            array != nullptr && std::all_of(array->begin(), array->end(), [](const toml::node& n) {
                return n.as_table() != nullptr && !n.as_table()->is_inline();
            });
        if (!tables) {
            return fail("rss.feed must be an array of tables");
        }
        for (const toml::node& element : *array) {
            const toml::table& table = *element.as_table();
            RssFeedRow& row = form.feeds.emplace_back();
            for (std::size_t i = 0; i < 4; ++i) {
                // A key that is missing or not a string leaves the text empty and does not fail
                // the load.
                if (const auto* text = table.get_as<std::string>(kFeedKeys[i])) {
                    row.texts[i] = text->get();
                }
            }
            const auto* enabled = table.get_as<bool>("enabled");
            // A feed is on unless the document says false, whereas the watcher further down is off
            // unless it says true.
            row.enabled = enabled == nullptr || enabled->get();
            // Taken after the append, so the first feed gets 0. The index ties the row to its
            // document row even after the form's rows shift.
            row.origin = form.feeds.size() - 1;
        }
    }
    const auto* enabled = rss->get_as<bool>("enabled");
    form.enabled = enabled != nullptr && enabled->get();
    // Zero, a negative number or another type loads as a blank interval.
    if (const auto* poll = rss->get_as<std::int64_t>("poll_secs"); poll && poll->get() > 0) {
        form.poll_secs = std::to_string(poll->get());
    }
    return form;
}

Result<RssForm> load_rss_form(std::string_view text) {
    Result<TomlDocument> document = TomlDocument::parse(text);
    if (!document.ok()) {
        return fail(document.error());
    }
    return load_rss_form(document->tree());
}

Result<void> check_rss_form(const RssForm& form) {
    if (form.enabled && form.feeds.empty()) {
        return fail(std::string(tr("RSS: add at least one feed or turn the watcher off")));
    }
    // Holds views into the form's own texts, which outlive the set. URLs are compared after
    // trimming, so added spaces do not hide a duplicate; disabled rows are checked as well.
    std::set<std::string_view> urls;
    for (std::size_t i = 0; i < form.feeds.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string_view url =
            trim_whitespace(rss_feed_field_text(form.feeds[i], RssFeedField::Url));
        if (url.empty()) {
            return fail(tr_fmt("RSS row {}: feed URL must not be empty", {n}));
        }
        if (!starts_with(url, "http://") && !starts_with(url, "https://")) {
            return fail(tr_fmt("RSS row {}: feed URL must start with http:// or https://", {n}));
        }
        if (!urls.insert(url).second) {
            return fail(tr_fmt("RSS row {}: duplicate feed URL", {n}));
        }
    }
    // Blank is accepted and means no interval is set; "59" is refused and "60" passes.
    if (!trim_whitespace(form.poll_secs).empty() && !poll_value(form.poll_secs)) {
        return fail(
            std::string(tr("RSS poll interval must be a whole number of seconds (at least 60)")));
    }
    return {};
}

Result<void> write_rss(const RssForm& form, TomlDocument& document) {
    if (Result<void> checked = check_rss_form(form); !checked.ok()) {
        return checked;
    }
    const bool poll_blank = trim_whitespace(form.poll_secs).empty();
    if (!poll_blank) {
        // The check above guarantees a value to dereference here. It does not rule out a number
        // too large for TOML, so that is tested now, before the first edit.
        if (Result<TomlValue> poll = number_value("rss", "poll_secs", *poll_value(form.poll_secs));
            !poll.ok()) {
            return fail(poll.error());
        }
    }
    const toml::table* current = table_in(document.tree(), "rss");
    // A form that holds nothing removes the table, unless it holds keys of its own.
    if (form.feeds.empty() && !form.enabled && poll_blank) {
        // With a further key in the table, the code goes on to the key-by-key edit, which leaves
        // the table standing.
        const bool only_known =
            current == nullptr ||
            std::all_of(current->begin(), current->end(), [](const auto& entry) {
                return std::find(std::begin(kKnownRssKeys), std::end(kKnownRssKeys),
                                 entry.first.str()) != std::end(kKnownRssKeys);
            });
        if (only_known) {
            document.remove_root_key("rss");
            return {};
        }
    }
    // The baseline comes from the document being edited, not from the form's earlier loaded copy.
    // It also refuses a malformed `rss` before any edit.
    Result<RssForm> loaded = load_rss_form(document.tree());
    if (!loaded.ok()) {
        return fail(loaded.error());
    }
    // Both lists come from rss_keys, so what the loader normalises does not look like a change: a
    // document interval of 0 loads as blank and matches a blank field.
    write_changed_keys(document, "rss", rss_keys(form), rss_keys(*loaded), current);
    return write_row_list(document, {"rss", "feed"}, form.feeds, loaded->feeds, feed_keys);
}

const DocumentSection& rss_document_section() {
    static constexpr SettingsSection kTabs[] = {SettingsSection::Rss};
    // Built on the first call and kept for the whole run, so callers may hold on to the reference.
    static const DocumentSection section =
        make_document_section<&SettingsState::rss, &SettingsState::rss_loaded, load_rss, write_rss>(
            "rss", kTabs);
    return section;
}

}  // namespace quillet
