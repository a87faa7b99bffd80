// Statement scanner over validated TOML text, and the rendering of keys and strings.
#include "statements.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "quillet/base/utf8.hpp"

namespace quillet::tomledit {
namespace {

// ASCII only. The scanner uses this to read bare keys and render_key_part to decide on quotes, so
// a change here affects both reading and writing.
bool is_bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// Gives -1 for anything that is not a hex digit, which the escape decoder turns into a failure.
int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Walks the text statement by statement. The text has been validated, so the scanner only has
// to find where statements, keys and values begin and end; it still checks every step so that a
// text it cannot follow gives an error rather than a wrong edit.
class Scanner {
  public:
    // The section is the one in force where the text begins, so a fragment can be scanned as if it
    // stood below a header. The buffers are held by reference and receive decoded keys.
    Scanner(std::string_view text, Buffers& buffers, Section section)
        : text_(text), buffers_(buffers), section_(section) {}

    // Each statement starts where the one before ended and takes in its indentation, comment and
    // line terminator, so joining the texts gives back the input byte for byte.
    Result<std::vector<Statement>> run() {
        std::vector<Statement> statements;
        // Every statement but possibly the last ends in a line feed, so this bound avoids
        // reallocation.
        statements.reserve(static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n')) +
                           1);
        while (pos_ < text_.size()) {
            const std::size_t start = pos_;
            Statement statement;
            if (!read_statement(statement, start)) {
                return fail("cannot follow the TOML document at line " +
                            std::to_string(line_of(start)));
            }
            // The text can be set only now, once read_statement has moved the position past the
            // terminator.
            statement.text = text_.substr(start, pos_ - start);
            statements.push_back(statement);
        }
        return statements;
    }

  private:
    // Past the end this gives a NUL, so lookahead needs no bounds test and the skipping loops stop
    // by themselves. Loops that accept arbitrary characters must still ask at_end().
    char peek(std::size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    bool at_end() const { return pos_ >= text_.size(); }
    // A carriage return alone does not end a line; only LF or CR LF does.
    bool at_line_end() const {
        return at_end() || peek() == '\n' || (peek() == '\r' && peek(1) == '\n');
    }
    void skip_blanks() {
        while (peek() == ' ' || peek() == '\t')
            ++pos_;
    }
    void skip_to_line_end() {
        while (!at_end() && peek() != '\n')
            ++pos_;
        // Steps back onto the CR of a CR LF pair, because the callers recognize that terminator
        // only from its first character.
        if (pos_ > 0 && text_[pos_ - 1] == '\r')
            --pos_;
    }
    // After a statement: blanks, an optional comment, then the line terminator (or the end).
    bool finish_line() {
        skip_blanks();
        if (peek() == '#')
            skip_to_line_end();
        if (at_end())
            return true;
        if (peek() == '\n') {
            ++pos_;
            return true;
        }
        if (peek() == '\r' && peek(1) == '\n') {
            pos_ += 2;
            return true;
        }
        // Something other than a comment follows the statement, as in "a = 1 ]", so the scan
        // fails.
        return false;
    }

    std::size_t line_of(std::size_t offset) const {
        // Counts from the start of the text each time, which is acceptable because only the error
        // path calls it.
        return 1 + static_cast<std::size_t>(
                       std::count(text_.begin(), text_.begin() + static_cast<long>(offset), '\n'));
    }

    // The kind is decided by the first character after the indentation. The tests for blank and
    // comment lines must come before read_key, which would fail on both.
    bool read_statement(Statement& statement, std::size_t start) {
        skip_blanks();
        if (at_line_end()) {
            statement.kind = Statement::Kind::Blank;
            return finish_line();
        }
        if (peek() == '#') {
            statement.kind = Statement::Kind::Comment;
            return finish_line();
        }
        // read_key appends, so parts left from the previous statement would otherwise join this
        // key.
        parts_.clear();
        if (peek() == '[') {
            // The two brackets of an array header must touch, while read_key allows blanks between
            // the brackets and the name.
            const bool array = peek(1) == '[';
            pos_ += array ? 2 : 1;
            if (!read_key())
                return false;
            if (peek() != ']')
                return false;
            ++pos_;
            if (array) {
                if (peek() != ']')
                    return false;
                ++pos_;
            }
            statement.kind = array ? Statement::Kind::ArrayHeader : Statement::Kind::Header;
            // The section stays in force for the key/values that follow, until the next header.
            // Starting from a fresh one clears parts of a longer previous name.
            section_ = Section{};
            // The depth counts all parts even though head stores at most kKeptParts, so a depth
            // above that limit shows that the stored name is cut.
            section_.depth = static_cast<std::uint32_t>(parts_.size());
            for (std::size_t i = 0; i < kKeptParts && i < parts_.size(); ++i)
                section_.head[i] = parts_[i];
            for (std::uint32_t i = 0; i < kKeptParts; ++i)
                statement.head[i] = section_.head[i];
            statement.depth = section_.depth;
            return finish_line();
        }
        if (!read_key() || peek() != '=')
            return false;
        ++pos_;
        skip_blanks();
        statement.kind = Statement::Kind::KeyValue;
        // Offsets are relative to the statement's own text, indentation included: "a = 1" gives
        // value_begin 4 and value_end 5.
        statement.value_begin = static_cast<std::uint32_t>(pos_ - start);
        if (!skip_value())
            return false;
        statement.value_end = static_cast<std::uint32_t>(pos_ - start);
        statement.key_parts = static_cast<std::uint32_t>(parts_.size());
        // Under [a.b], the line "c.d = 1" has two key parts and depth 4.
        statement.depth = section_.depth + statement.key_parts;
        std::size_t filled = 0;
        // Header parts go in first and the key's parts follow, with one shared count that stops
        // both loops at kKeptParts. For c.d under [a.b] the order is a, b, c, d.
        for (std::uint32_t i = 0; i < section_.depth && filled < kKeptParts; ++i) {
            statement.head[filled++] = section_.head[i];
        }
        for (std::size_t i = 0; i < parts_.size() && filled < kKeptParts; ++i) {
            statement.head[filled++] = parts_[i];
        }
        return finish_line();
    }

    // A dotted key with blanks allowed around its dots, into parts_; leaves the position after
    // the blanks that follow it.
    bool read_key() {
        skip_blanks();
        for (;;) {
            std::string_view part;
            // Another part is required after each dot, so "a." fails here because read_key_part
            // finds nothing to read.
            if (!read_key_part(part))
                return false;
            parts_.push_back(part);
            skip_blanks();
            if (peek() != '.')
                return true;
            ++pos_;
            skip_blanks();
        }
    }

    bool read_key_part(std::string_view& out) {
        const std::size_t start = pos_;
        if (peek() == '"')
            return read_basic_key(out);
        if (peek() == '\'') {
            ++pos_;
            // A literal key has no escapes, so the next single quote closes it; reaching a line
            // feed or the end first is a failure.
            while (!at_end() && peek() != '\'' && peek() != '\n')
                ++pos_;
            if (peek() != '\'')
                return false;
            out = text_.substr(start + 1, pos_ - start - 1);
            ++pos_;
            return true;
        }
        while (is_bare_key_char(peek()))
            ++pos_;
        out = text_.substr(start, pos_ - start);
        // A bare key must have at least one character, whereas the quoted forms may be empty.
        return !out.empty();
    }

    // A quoted key without escapes is a view of the source; one with escapes is decoded and kept.
    bool read_basic_key(std::string_view& out) {
        const std::size_t start = ++pos_;
        bool escaped = false;
        for (;;) {
            if (at_end() || peek() == '\n')
                return false;
            if (peek() == '"')
                break;
            if (peek() == '\\') {
                escaped = true;
                // Moves past the backslash here and the escaped character below, so the \" in
                // "a\"b" does not end the key. A backslash at the very end is caught by at_end().
                ++pos_;
            }
            ++pos_;
        }
        const std::string_view raw = text_.substr(start, pos_ - start);
        ++pos_;
        if (!escaped) {
            out = raw;
            return true;
        }
        std::string decoded;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\') {
                decoded += raw[i];
                continue;
            }
            // Moves from the backslash to the letter that names the escape.
            if (++i >= raw.size())
                return false;
            switch (raw[i]) {
                case 'b':
                    decoded += '\b';
                    break;
                case 't':
                    decoded += '\t';
                    break;
                case 'n':
                    decoded += '\n';
                    break;
                case 'f':
                    decoded += '\f';
                    break;
                case 'r':
                    decoded += '\r';
                    break;
                case '"':
                    decoded += '"';
                    break;
                case '\\':
                    decoded += '\\';
                    break;
                case 'u':
                case 'U': {
                    const std::size_t digits = raw[i] == 'u' ? 4 : 8;
                    // The index is still on the u or U, so the last digit sits at i + digits and
                    // must lie inside the key.
                    if (i + digits >= raw.size())
                        return false;
                    std::uint32_t cp = 0;
                    for (std::size_t d = 1; d <= digits; ++d) {
                        const int value = hex_digit(raw[i + d]);
                        if (value < 0)
                            return false;
                        cp = cp * 16 + static_cast<std::uint32_t>(value);
                    }
                    // Stops on the last digit; the loop's own increment moves past it.
                    i += digits;
                    // Nothing above the last Unicode code point can be encoded.
                    if (cp > 0x10FFFF)
                        return false;
                    append_utf8(decoded, static_cast<char32_t>(cp));
                    break;
                }
                default:
                    return false;
            }
        }
        // The decoded text is a local string, so it must move into the buffers before a view of it
        // can leave this function.
        out = keep(buffers_, std::move(decoded));
        return true;
    }

    // From a quote to just after the closing quote; single-line and multi-line, basic and
    // literal. A multi-line string may end in up to two extra quotes that belong to its content.
    bool skip_string() {
        const char quote = peek();
        const bool basic = quote == '"';
        // An empty string "" fails this test at its third character and falls through to the
        // single-line scan, which closes it at once.
        if (peek(1) == quote && peek(2) == quote) {
            pos_ += 3;
            for (;;) {
                if (at_end())
                    return false;
                if (basic && peek() == '\\') {
                    // Skips the escaped character with its backslash, so an escaped quote cannot
                    // count towards the closing three. The jump may pass the end, which at_end()
                    // then reports.
                    pos_ += 2;
                    continue;
                }
                if (peek() == quote && peek(1) == quote && peek(2) == quote) {
                    pos_ += 3;
                    // In """a""""" the first three closing quotes match above and the two left
                    // over are taken here; otherwise they would look like the start of another
                    // string.
                    for (int extra = 0; extra < 2 && peek() == quote; ++extra)
                        ++pos_;
                    return true;
                }
                ++pos_;
            }
        }
        ++pos_;
        for (;;) {
            // A single-line string cannot cross a line feed, so an unclosed one fails instead of
            // swallowing the next lines.
            if (at_end() || peek() == '\n')
                return false;
            if (basic && peek() == '\\') {
                pos_ += 2;
                continue;
            }
            if (peek() == quote) {
                ++pos_;
                return true;
            }
            ++pos_;
        }
    }

    // Leaves the position just after the value's last character. Arrays and inline tables may
    // span lines and hold comments; everything else ends before a comment or the line end.
    bool skip_value() {
        // One counter serves both brackets and braces; it does not check that the pairs match,
        // relying on the earlier validation for that.
        int depth = 0;
        const std::size_t value_begin = pos_;
        // Trails the position and moves only on characters of the value. Blanks after the value
        // stay outside it, while the blank in "1979-05-27 07:32:00" falls inside because later
        // characters push the end on.
        std::size_t value_end = pos_;
        while (!at_end()) {
            const char c = peek();
            // Strings are skipped whole, so brackets, hashes and line feeds inside them never
            // reach the branches below.
            if (c == '"' || c == '\'') {
                if (!skip_string())
                    return false;
                value_end = pos_;
            } else if (c == '[' || c == '{') {
                ++depth;
                value_end = ++pos_;
            } else if (c == ']' || c == '}') {
                // A closing bracket with nothing open cannot belong to a value.
                if (depth == 0)
                    return false;
                --depth;
                value_end = ++pos_;
            } else if (c == '#') {
                if (depth == 0)
                    break;
                // Inside brackets a comment is passed over, so a bracket or quote in its text does
                // not disturb the count.
                skip_to_line_end();
            } else if (c == '\n' || (c == '\r' && peek(1) == '\n')) {
                if (depth == 0)
                    break;
                pos_ += c == '\r' ? 2 : 1;
            } else if (c == ' ' || c == '\t') {
                ++pos_;
            } else {
                value_end = ++pos_;
            }
        }
        // Fails on a bracket left open at the end of the text and on a missing value, as in "a = #
        // note".
        if (depth != 0 || value_end == value_begin)
            return false;
        // Rewinds over trailing blanks so that value_end is exact; finish_line then skips them
        // again.
        pos_ = value_end;
        return true;
    }

    std::string_view text_;
    Buffers& buffers_;
    Section section_;
    // Parts of the key being read, as views into the text or the buffers; reused from one
    // statement to the next.
    std::vector<std::string_view> parts_;
    std::size_t pos_ = 0;
};

}  // namespace

std::string_view keep(Buffers& buffers, std::string text) {
    // The string gets its own heap object because a short string keeps its characters inside
    // itself: were it stored directly, growth of the container could move it and leave the view
    // dangling.
    auto buffer = std::make_shared<const std::string>(std::move(text));
    const std::string_view view = *buffer;
    buffers.push_back(std::move(buffer));
    return view;
}

Result<std::vector<Statement>> scan_statements(std::string_view text, Buffers& buffers,
                                               Section section) {
    // The statements returned hold views into the text and, for decoded keys, into the buffers, so
    // both must outlive them.
    return Scanner(text, buffers, section).run();
}

std::string render_key_part(std::string_view part) {
    // all_of is true for an empty range, so the empty key needs its own test to come out as "" and
    // not as nothing.
    if (!part.empty() && std::all_of(part.begin(), part.end(), is_bare_key_char)) {
        return std::string(part);
    }
    return render_basic_string(part);
}

// Escapes quotes, backslashes and control characters, so the result stays on one line whatever the
// text holds. Bytes of multi-byte UTF-8 characters are copied as they are.
std::string render_basic_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is
                // signed and would be escaped one by one.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
                    out += buffer;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace quillet::tomledit
