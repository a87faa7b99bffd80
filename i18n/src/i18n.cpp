// Language choice, the process-wide language, tr and tr_fmt, and loading the catalogue.
#include "quillet/i18n/i18n.hpp"

#include <toml++/toml.h>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "quillet/base/utf8.hpp"
#include "quillet/base/white_space.hpp"
#include "quillet/i18n/catalogue.hpp"

namespace quillet {
namespace {

// Shared by readers and taken alone by set_language, so every access to language_value below goes
// through it.
std::shared_mutex language_lock;
Language language_value = Language::Hungarian;

// If the load yields an empty map, that map is kept for good and every Hungarian look-up falls
// back to the English text.
const Catalogue& hungarian_catalogue() {
    // A function-local static: built once, thread-safe, never freed or moved.
    static const Catalogue catalogue = load_catalogue();
    return catalogue;
}

}  // namespace

Language parse_language(std::string_view tag) {
    // Folding touches ASCII letters only, so the C locale has no say: " EN-US " becomes "en-us"
    // and is English, while "en_US" becomes "en_us", matches nothing and gives Hungarian.
    std::string lowered(trim_whitespace(tag));
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (lowered == "en" || lowered == "en-us" || lowered == "en-gb")
        return Language::English;
    return Language::Hungarian;
}

Language choose_language(const std::optional<std::string>& configured_lang) {
    if (const char* value = std::getenv("QUILLET_LANG")) {
        const std::string_view text(value);
        // A blank or ill-formed value falls through to the configured tag, but a readable unknown
        // one such as "de" ends the choice here as Hungarian.
        if (is_valid_utf8(text) && !trim_whitespace(text).empty())
            return parse_language(text);
    }
    if (configured_lang)
        return parse_language(*configured_lang);
    return Language::Hungarian;
}

Language current_language() {
    std::shared_lock lock(language_lock);
    return language_value;
}

void set_language(Language language) {
    std::unique_lock lock(language_lock);
    language_value = language;
}

std::string_view tr(std::string_view english) {
    // English returns before the catalogue is touched, so it costs no parsing. The view is then
    // the caller's own text and lives only as long as that does.
    if (current_language() == Language::English)
        return english;
    const Catalogue& catalogue = hungarian_catalogue();
    // The transparent hash and equality let the view be looked up without building a std::string.
    if (const auto found = catalogue.find(english); found != catalogue.end()) {
        return found->second;
    }
    return english;
}

std::string tr_fmt(std::string_view english_template,
                   std::initializer_list<std::string_view> args) {
    const std::string_view translated = tr(english_template);
    std::string out;
    out.reserve(translated.size() + 16 * args.size());
    auto next_arg = args.begin();
    std::size_t pos = 0;
    // The search resumes behind the filled hole in the template, never in out. With the one
    // argument "3", "{} of {}" gives "3 of {}".
    while (next_arg != args.end()) {
        const std::size_t hole = translated.find("{}", pos);
        if (hole == std::string_view::npos)
            break;
        out.append(translated.substr(pos, hole - pos));
        out.append(*next_arg++);
        pos = hole + 2;
    }
    out.append(translated.substr(pos));
    return out;
}

Catalogue parse_catalogue(std::string_view toml_text) {
    Catalogue catalogue;
    try {
        const toml::table table = toml::parse(toml_text);
        for (const auto& [key, node] : table) {
            const auto* value = node.as_string();
            // A table counts as a non-string too, so a section header or an unquoted dotted key
            // empties the whole result.
            if (value == nullptr)
                return {};
            catalogue.emplace(std::string(key.str()), value->get());
        }
    } catch (const toml::parse_error&) {
        return {};
    }
    return catalogue;
}

Catalogue load_catalogue() {
    return parse_catalogue(hungarian_catalogue_text());
}

}  // namespace quillet
