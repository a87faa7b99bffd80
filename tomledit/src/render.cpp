// Style-keeping rendering of replaced values: literal, multi-line and array layouts survive.
#include "render.hpp"

#include <cstdio>
#include <optional>
#include <vector>

#include "quillet/tomledit/strings.hpp"

namespace quillet::tomledit {
namespace {

bool is_control(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// A literal string cannot escape anything: every character must stand for itself.
bool fits_literal(std::string_view text, bool multi_line) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t' || (multi_line && c == '\n'))
            continue;
        if (is_control(c) || (!multi_line && c == '\''))
            return false;
    }
    return !multi_line ||
           (text.find("'''") == std::string_view::npos && (text.empty() || text.back() != '\''));
}

std::string with_newlines(std::string_view text, std::string_view newline) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\n')
            out += newline;
        else
            out += c;
    }
    return out;
}

std::string multi_line_basic(std::string_view text, std::string_view newline) {
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\n') {
            out += newline;
        } else if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c != '\t' && is_control(c)) {
            // The basic rendering of one character is its escape inside quotes.
            const std::string escaped = render_basic_string(std::string_view(&c, 1));
            out += escaped.substr(1, escaped.size() - 2);
        } else {
            out += c;
        }
    }
    return out;
}

// The line end right after an opening triple quote, which the reader drops: kept as it was. A
// text that starts with a line feed needs one there, or the reader would drop the text's own.
std::string_view opening_newline(std::string_view old_token, std::string_view text,
                                 std::string_view newline) {
    const std::string_view rest = old_token.substr(3);
    if (rest.substr(0, 2) == "\r\n")
        return "\r\n";
    if (rest.substr(0, 1) == "\n")
        return "\n";
    return !text.empty() && text.front() == '\n' ? newline : std::string_view();
}

std::string string_like(std::string_view old_token, std::string_view text,
                        std::string_view newline) {
    if (old_token.substr(0, 3) == "'''" && fits_literal(text, true)) {
        return "'''" + std::string(opening_newline(old_token, text, newline)) +
               with_newlines(text, newline) + "'''";
    }
    if (old_token.substr(0, 3) != "'''" && old_token.substr(0, 1) == "'" &&
        fits_literal(text, false)) {
        return "'" + std::string(text) + "'";
    }
    if (old_token.substr(0, 3) == "\"\"\"") {
        return "\"\"\"" + std::string(opening_newline(old_token, text, newline)) +
               multi_line_basic(text, newline) + "\"\"\"";
    }
    return render_basic_string(text);
}

// The string, or the strings of an array of strings alone, that a value token holds, read as the
// reader reads them; nothing for any other token.
std::optional<std::vector<std::string>> read_strings(std::string_view token) {
    try {
        const toml::table table = toml::parse("v = " + std::string(token) + "\n");
        if (const toml::value<std::string>* text = table["v"].as_string())
            return std::vector<std::string>{text->get()};
        const toml::array* array = table["v"].as_array();
        if (array == nullptr)
            return std::nullopt;
        std::vector<std::string> texts;
        for (const toml::node& element : *array) {
            const toml::value<std::string>* text = element.as_string();
            if (text == nullptr)
                return std::nullopt;
            texts.push_back(text->get());
        }
        return texts;
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
}

struct Span {
    std::size_t begin = 0;
    std::size_t size = 0;
};

// The end of the string token starting at `at` (just after its closing quotes).
std::optional<std::size_t> string_end(std::string_view token, std::size_t at) {
    const char quote = token[at];
    const bool basic = quote == '"';
    const std::string triple(3, quote);
    if (token.substr(at, 3) == triple) {
        std::size_t i = at + 3;
        while (i < token.size()) {
            if (basic && token[i] == '\\') {
                i += 2;
                continue;
            }
            if (token.substr(i, 3) == triple) {
                i += 3;
                for (int extra = 0; extra < 2 && i < token.size() && token[i] == quote; ++extra)
                    ++i;
                return i;
            }
            ++i;
        }
        return std::nullopt;
    }
    for (std::size_t i = at + 1; i < token.size(); ++i) {
        if (basic && token[i] == '\\') {
            ++i;
            continue;
        }
        if (token[i] == quote)
            return i + 1;
    }
    return std::nullopt;
}

// The element spans of an array token whose elements are all strings; nothing for any other
// token (not an array, or an element of another type).
std::optional<std::vector<Span>> string_elements(std::string_view token) {
    if (token.size() < 2 || token.front() != '[' || token.back() != ']')
        return std::nullopt;
    std::vector<Span> spans;
    std::size_t i = 1;
    while (i < token.size()) {
        const char c = token[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
            ++i;
        } else if (c == '#') {
            while (i < token.size() && token[i] != '\n')
                ++i;
        } else if (c == ']') {
            return i + 1 == token.size() ? std::optional(spans) : std::nullopt;
        } else if (c == '"' || c == '\'') {
            const std::optional<std::size_t> end = string_end(token, i);
            if (!end)
                return std::nullopt;
            spans.push_back({i, *end - i});
            i = *end;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string render_like(std::string_view old_token, const TomlValue& value,
                        std::string_view newline) {
    if (const std::string* text = value.text()) {
        if (old_token.substr(0, 1) == "\"" || old_token.substr(0, 1) == "'") {
            const std::optional<std::vector<std::string>> old_text = read_strings(old_token);
            if (old_text && old_text->size() == 1 && old_text->front() == *text)
                return std::string(old_token);
        }
        return string_like(old_token, *text, newline);
    }
    const std::vector<std::string>* items = value.items();
    if (items == nullptr)
        return value.to_toml();
    const std::optional<std::vector<Span>> spans = string_elements(old_token);
    if (spans && !spans->empty() && spans->size() == items->size()) {
        // An element whose text stays keeps its bytes; the others are written in its style.
        const std::optional<std::vector<std::string>> old_texts = read_strings(old_token);
        std::string out(old_token);
        for (std::size_t i = spans->size(); i-- > 0;) {
            if (old_texts && old_texts->size() == items->size() && (*old_texts)[i] == (*items)[i])
                continue;
            const Span& span = (*spans)[i];
            out.replace(span.begin, span.size,
                        string_like(old_token.substr(span.begin, span.size), (*items)[i], newline));
        }
        return out;
    }
    // A new layout: one line, each element in the style of the old first element.
    const std::string_view style = spans && !spans->empty()
                                       ? old_token.substr((*spans)[0].begin, (*spans)[0].size)
                                       : std::string_view();
    std::string out = "[";
    for (std::size_t i = 0; i < items->size(); ++i) {
        if (i > 0)
            out += ", ";
        out += string_like(style.substr(0, 3) == "'''" || style.substr(0, 3) == "\"\"\""
                               ? std::string_view()
                               : style,
                           (*items)[i], newline);
    }
    return out + "]";
}

}  // namespace quillet::tomledit
