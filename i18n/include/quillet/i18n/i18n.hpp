// The interface language and the translation of English source texts into it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

enum class Language : std::uint8_t {
    Hungarian = 0,  // tag "hu", the default
    English = 1,    // tag "en"
};

// "en", "en-us" or "en-gb" (trimmed, ASCII case ignored) is English; anything else Hungarian.
Language parse_language(std::string_view tag);

// The start-up language: QUILLET_LANG when it is set, valid UTF-8 and not blank; else the
// configured tag when there is one; else Hungarian. The locale variables are not read.
Language choose_language(const std::optional<std::string>& configured_lang);

// The process-wide language, behind a reader-writer lock; Hungarian until first set.
Language current_language();
void set_language(Language language);

// The text in the current language: the catalogue's Hungarian text when the language is
// Hungarian and the catalogue has the exact text as a key, else the text itself. A returned
// catalogue text lives for the whole run; the catalogue is built on the first Hungarian look-up.
std::string_view tr(std::string_view english);

// tr of the template, then its "{}" placeholders filled from left to right in one pass. An
// argument is inserted as it stands (a "{}" inside it is never filled); extra arguments are
// dropped, and placeholders left over stay as "{}".
std::string tr_fmt(std::string_view english_template, std::initializer_list<std::string_view> args);

}  // namespace quillet
