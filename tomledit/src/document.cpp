// TomlDocument: parsing, the kind test and the in-place edits over the statement list.
#include "quillet/tomledit/document.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>

#include "read_back.hpp"
#include "render.hpp"
#include "statements.hpp"

namespace quillet {

using tomledit::EntryPath;
using tomledit::Section;
using tomledit::Statement;
using Statements = std::vector<Statement>;

namespace tomledit {
struct DocumentState {
    bool byte_order_mark = false;
    std::string_view newline = "\n";  // always one of two string literals
    Buffers buffers;
    Statements statements;
    toml::table tree;
    // Set when an edit could not be carried out; to_text() then refuses to hand the text on.
    bool edit_failed = false;
    // The values edits wrote, which the printed text must read back as (Statement::written).
    std::vector<TomlValue> written;
};
}  // namespace tomledit

struct TomlDocument::Impl : tomledit::DocumentState {};

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The parser names an integer too large for 64 bits by its digits alone ("...:
// '9223372036854775809' is not representable in 64 bits"), which for -9223372036854775809 reads as
// another number: the sign that the document's line holds in front of those digits is put back.
std::string with_integer_sign(std::string description, std::string_view text, std::size_t line) {
    constexpr std::string_view kTooLarge = "' is not representable in 64 bits";
    const std::size_t end = description.find(kTooLarge);
    const std::size_t open =
        end == std::string::npos || end == 0 ? std::string::npos : description.rfind('\'', end - 1);
    if (open == std::string::npos) {
        return description;
    }
    const std::string digits = description.substr(open + 1, end - open - 1);
    std::size_t begin = 0;
    for (std::size_t n = 1; n < line && begin != std::string_view::npos; ++n) {
        begin = text.find('\n', begin);
        begin = begin == std::string_view::npos ? begin : begin + 1;
    }
    if (digits.empty() || begin == std::string_view::npos) {
        return description;
    }
    const std::string_view source = text.substr(begin, text.find('\n', begin) - begin);
    for (std::size_t at = source.find(digits); at != std::string_view::npos;
         at = source.find(digits, at + 1)) {
        const bool whole = at + digits.size() == source.size() ||
                           !std::isalnum(static_cast<unsigned char>(source[at + digits.size()]));
        if (whole && at > 0 && (source[at - 1] == '-' || source[at - 1] == '+')) {
            description.insert(open + 1, 1, source[at - 1]);
            break;
        }
    }
    return description;
}

std::string describe(const toml::parse_error& error, std::string_view text) {
    const toml::source_position& at = error.source().begin;
    return with_integer_sign(std::string(error.description()), text, at.line) + " (line " +
           std::to_string(at.line) + ", column " + std::to_string(at.column) + ")";
}

EntryPath entry(std::string_view key) {
    return EntryPath{{key, {}}, 1};
}
EntryPath entry(std::string_view table, std::string_view key) {
    return EntryPath{{table, key}, 2};
}

// The index of the first statement that `predicate` holds for; the end when there is none.
template <class Predicate>
std::size_t index_of(const Statements& statements, Predicate predicate) {
    const auto it = std::find_if(statements.begin(), statements.end(), predicate);
    return static_cast<std::size_t>(it - statements.begin());
}

std::size_t first_header(const Statements& statements) {
    return index_of(statements, [](const Statement& s) { return s.is_header(); });
}

// The index of the standard table's own [path] header; the end when there is none.
std::size_t standard_header(const Statements& statements, const EntryPath& path) {
    return index_of(statements, [&path](const Statement& s) {
        return s.kind == Statement::Kind::Header && s.at(path);
    });
}

// The section a header opens, for scanning new statements that go into its body.
Section section_of(const Statement& header) {
    return Section{{header.head[0], header.head[1], header.head[2]}, header.depth};
}

// The first of the comment lines directly above `index` (no blank line between).
std::size_t comments_above(const Statements& statements, std::size_t index) {
    while (index > 0 && statements[index - 1].kind == Statement::Kind::Comment)
        --index;
    return index;
}

enum class Mark : std::uint8_t { None, Owned, HeaderComment };

// Which statements belong to the entry at `prefix`: headers under it with their bodies, key/values
// under it anywhere, and the comment lines directly above each such header. With `within`, only
// the statements it holds are looked at (the pieces of a row, for the keys of that row).
std::vector<Mark> ownership(const Statements& statements, const EntryPath& prefix,
                            const std::vector<bool>* within = nullptr) {
    std::vector<Mark> marks(statements.size(), Mark::None);
    bool section_owned = false;
    for (std::size_t i = 0; i < statements.size(); ++i) {
        const Statement& s = statements[i];
        if (within != nullptr && !(*within)[i]) {
            if (s.is_header())
                section_owned = false;
            continue;
        }
        if (s.is_header()) {
            section_owned = s.under(prefix);
            marks[i] = section_owned ? Mark::Owned : Mark::None;
            for (std::size_t j = comments_above(statements, i); j < i; ++j) {
                if (within == nullptr || (*within)[j])
                    marks[j] = section_owned ? Mark::HeaderComment : Mark::None;
            }
        } else if (s.is_value()) {
            marks[i] = section_owned || s.under(prefix) ? Mark::Owned : Mark::None;
        } else {
            marks[i] = section_owned ? Mark::Owned : Mark::None;
        }
    }
    return marks;
}

bool owns_anything(const std::vector<Mark>& marks) {
    return std::any_of(marks.begin(), marks.end(), [](Mark m) { return m != Mark::None; });
}

// Removes the marked statements and returns where `position` (an index before removal) lands.
std::size_t remove_marked(Statements& statements, const std::vector<Mark>& marks,
                          std::size_t position) {
    std::size_t kept = 0;
    std::size_t landed = statements.size();
    for (std::size_t i = 0; i < statements.size(); ++i) {
        if (i == position)
            landed = kept;
        if (marks[i] == Mark::None)
            statements[kept++] = statements[i];
    }
    if (position >= statements.size())
        landed = kept;
    statements.resize(kept);
    return landed;
}

TomlKind value_kind(const Statement& s) {
    switch (s.value_start()) {
        case '{':
            return TomlKind::InlineTable;
        case '[':
            return TomlKind::InlineArray;
        default:
            return TomlKind::Value;
    }
}

TomlKind kind_of(const Statements& statements, const EntryPath& path) {
    bool dotted = false;
    bool implicit = false;
    for (const Statement& s : statements) {
        if (!s.under(path))
            continue;
        if (s.is_header()) {
            if (s.at(path)) {
                return s.kind == Statement::Kind::Header ? TomlKind::StandardTable
                                                         : TomlKind::ArrayOfTables;
            }
            implicit = true;
        } else {
            if (s.at(path))
                return value_kind(s);
            // The entry's own name is one of the key's parts: `a.b = 1` at the root makes `a` a
            // dotted table, while `b = 1` under [a] is the body of a standard table.
            if (s.section_depth() < path.size)
                dotted = true;
        }
    }
    if (dotted)
        return TomlKind::DottedTable;
    return implicit ? TomlKind::ImplicitTable : TomlKind::Missing;
}

// The single key/value written at exactly `path`, if that is all the entry consists of.
Statement* sole_value(Statements& statements, const EntryPath& path) {
    Statement* found = nullptr;
    for (Statement& s : statements) {
        if (!s.under(path))
            continue;
        if (found != nullptr || !s.is_value() || !s.at(path))
            return nullptr;
        found = &s;
    }
    return found;
}

std::string key_source(const EntryPath& path) {
    std::string out = tomledit::render_key_part(path.parts[0]);
    for (std::uint32_t i = 1; i < path.size; ++i) {
        out += '.';
        out += tomledit::render_key_part(path.parts[i]);
    }
    return out;
}

std::string header_line(std::string_view path_source, bool array, std::string_view newline) {
    std::string out;
    out.reserve(path_source.size() + newline.size() + 4);
    out.append(array ? "[[" : "[").append(path_source).append(array ? "]]" : "]").append(newline);
    return out;
}

// The top-level `key = value` pieces of an inline table token `{ ... }`, trimmed of blanks.
// Strings, nested arrays and tables, and comments inside multi-line arrays are stepped over.
std::vector<std::string_view> split_inline_table(std::string_view token) {
    std::vector<std::string_view> pieces;
    if (token.size() < 2 || token.front() != '{' || token.back() != '}')
        return pieces;
    const std::string_view inner = token.substr(1, token.size() - 2);
    const auto push = [&pieces](std::string_view piece) {
        const std::size_t begin = piece.find_first_not_of(" \t\r\n");
        if (begin == std::string_view::npos)
            return;
        const std::size_t end = piece.find_last_not_of(" \t\r\n");
        pieces.push_back(piece.substr(begin, end - begin + 1));
    };
    std::size_t depth = 0;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < inner.size()) {
        const char c = inner[i];
        if (c == '"' || c == '\'') {
            const std::string_view triple = c == '"' ? "\"\"\"" : "'''";
            const bool multi_line = inner.substr(i, 3) == triple;
            const std::size_t quote_length = multi_line ? 3 : 1;
            std::size_t j = i + quote_length;
            while (j < inner.size()) {
                if (c == '"' && inner[j] == '\\') {
                    j += 2;
                    continue;
                }
                if (multi_line ? inner.substr(j, 3) == triple : inner[j] == c)
                    break;
                ++j;
            }
            // A multi-line string may end in up to two more quotes of its own.
            j += quote_length;
            while (multi_line && j < inner.size() && inner[j] == c)
                ++j;
            i = j;
            continue;
        }
        if (c == '#') {
            while (i < inner.size() && inner[i] != '\n')
                ++i;
            continue;
        }
        if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (c == ',' && depth == 0) {
            push(inner.substr(start, i - start));
            start = i + 1;
        }
        ++i;
    }
    push(inner.substr(start));
    return pieces;
}

struct Spacing {
    bool blank_before = false;
    bool blank_after = false;
};

// Spacing for a block that starts with a header: a blank line from a statement above (not from
// the comments that describe it) and from whatever follows.
constexpr Spacing kHeaderBlock{true, true};

class Editor {
  public:
    explicit Editor(tomledit::DocumentState& state)
        : state_(state), statements_(state.statements) {}

    // Generated text goes through the same scanner as the document, so new statements carry
    // their paths and value positions exactly as parsed ones do.
    // The key/values of the text are those that key_line() wrote since the last scan, in order:
    // each is marked with its value for the final check.
    Statements scan(std::string text, Section section = {}) {
        std::vector<TomlValue> values = std::move(pending_);
        pending_.clear();
        const std::string_view kept = tomledit::keep(state_.buffers, std::move(text));
        Result<Statements> scanned = tomledit::scan_statements(kept, state_.buffers, section);
        if (!scanned.ok()) {
            state_.edit_failed = true;
            return {};
        }
        if (!values.empty()) {
            const auto keys = static_cast<std::size_t>(std::count_if(
                scanned->begin(), scanned->end(), [](const Statement& s) { return s.is_value(); }));
            if (keys != values.size()) {
                state_.edit_failed = true;
                return {};
            }
            std::size_t next = 0;
            for (Statement& s : *scanned) {
                if (s.is_value())
                    s.written = record(std::move(values[next++]));
            }
        }
        return std::move(*scanned);
    }

    std::uint32_t record(TomlValue value) {
        state_.written.push_back(std::move(value));
        return static_cast<std::uint32_t>(state_.written.size());
    }

    Statement blank_line() const {
        Statement s;
        s.text = state_.newline;
        return s;
    }

    void replace_text(Statement& s, std::string text) {
        s.text = tomledit::keep(state_.buffers, std::move(text));
    }

    // Replaces the value token, in the style of the token it replaces where the value allows.
    void replace_value(Statement& s, const TomlValue& value) {
        const std::string_view old = s.text.substr(s.value_begin, s.value_end - s.value_begin);
        const std::string token = tomledit::render_like(old, value, state_.newline);
        s.written = record(value);
        if (token == old)
            return;
        std::string text(s.text);
        text.replace(s.value_begin, s.value_end - s.value_begin, token);
        s.value_end = s.value_begin + static_cast<std::uint32_t>(token.size());
        replace_text(s, std::move(text));
    }

    // Inserts `block` before the statement at `at`. An empty block only adds the blank line after
    // it when one is asked for.
    void insert(std::size_t at, Statements block, Spacing spacing) {
        if (block.empty() && !spacing.blank_after)
            return;
        if (at > 0 &&
            (statements_[at - 1].text.empty() || statements_[at - 1].text.back() != '\n')) {
            replace_text(statements_[at - 1],
                         std::string(statements_[at - 1].text) + std::string(state_.newline));
        }
        if (spacing.blank_before && at > 0 && !block.empty()) {
            const Statement::Kind above = statements_[at - 1].kind;
            // Comments directly above stay attached to the block, except at the very end where
            // they describe what came before.
            if (above != Statement::Kind::Blank &&
                (above != Statement::Kind::Comment || at == statements_.size())) {
                block.insert(block.begin(), blank_line());
            }
        }
        if (spacing.blank_after && at < statements_.size() &&
            statements_[at].kind != Statement::Kind::Blank) {
            block.push_back(blank_line());
        }
        statements_.insert(statements_.begin() + static_cast<long>(at), block.begin(), block.end());
    }

    // Where the root block ends: before the comments of the first header (or at the end).
    std::size_t root_block_end() const {
        const std::size_t header = first_header(statements_);
        return header < statements_.size() ? comments_above(statements_, header) : header;
    }

    // A new `key = value` line; the next scan marks it with its value.
    std::string key_line(std::string key, const TomlValue& value) {
        pending_.push_back(value);
        key.append(" = ").append(value.to_toml()).append(state_.newline);
        return key;
    }

    void append_table(std::string& out, const std::string& path, const TomlTable& table,
                      bool array_element) {
        out += header_line(path, array_element, state_.newline);
        append_body(out, path, table);
    }

    void append_body(std::string& out, const std::string& path, const TomlTable& table) {
        for (const auto& [key, value] : table.values()) {
            out += key_line(tomledit::render_key_part(key), value);
        }
        for (const auto& [key, elements] : table.arrays()) {
            const std::string element_path = path + "." + tomledit::render_key_part(key);
            for (const TomlTable& element : elements) {
                if (!out.empty())
                    out += state_.newline;
                append_table(out, element_path, element, true);
            }
        }
    }

    std::string table_text(std::string_view key, const TomlTable& table) {
        std::string out;
        append_table(out, tomledit::render_key_part(key), table, false);
        return out;
    }

    std::string tables_text(std::string_view key, const std::vector<TomlTable>& tables) {
        const std::string path = tomledit::render_key_part(key);
        std::string out;
        for (const TomlTable& element : tables) {
            if (!out.empty())
                out += state_.newline;
            append_table(out, path, element, true);
        }
        return out;
    }

    // Puts `text` (a block starting with a header) in place of the entry at `path`: at its first
    // header, below that header's comments, or at the end of the root block when only root
    // statements defined it, or at the end of the document when it was missing.
    void replace_entry(const EntryPath& path, std::string text) {
        std::vector<Mark> marks = ownership(statements_, path);
        if (!owns_anything(marks)) {
            insert(statements_.size(), scan(std::move(text)), kHeaderBlock);
            return;
        }
        std::size_t at = statements_.size();
        for (std::size_t i = 0; i < statements_.size(); ++i) {
            if (marks[i] == Mark::Owned && statements_[i].is_header()) {
                at = i;
                for (std::size_t j = comments_above(statements_, i); j < i; ++j) {
                    marks[j] = Mark::None;
                }
                break;
            }
        }
        const bool had_header = at < statements_.size();
        at = remove_marked(statements_, marks, at);
        if (!had_header)
            at = root_block_end();
        insert(at, scan(std::move(text)), kHeaderBlock);
    }

    void remove(const EntryPath& path) {
        const std::vector<Mark> marks = ownership(statements_, path);
        if (owns_anything(marks))
            remove_marked(statements_, marks, 0);
    }

    void set_root_value(std::string_view key, const TomlValue& value) {
        const EntryPath path = entry(key);
        if (Statement* existing = sole_value(statements_, path)) {
            replace_value(*existing, value);
            return;
        }
        remove(path);
        const std::size_t end = root_block_end();
        std::size_t at = end;
        bool after_value = false;
        for (std::size_t i = end; i > 0; --i) {
            if (statements_[i - 1].is_value()) {
                at = i;
                after_value = true;
                break;
            }
        }
        insert(at, scan(key_line(key_source(path), value)), Spacing{false, !after_value});
    }

    void ensure_table(std::string_view name) {
        const EntryPath path = entry(name);
        const TomlKind kind = kind_of(statements_, path);
        if (is_header_table(kind))
            return;
        std::string table = header_line(key_source(path), false, state_.newline);
        if (kind == TomlKind::InlineTable) {
            // The inline table's keys move under the new header with their value bytes, and the
            // comment after it moves onto the header line.
            const Statement* inline_table = sole_value(statements_, path);
            std::optional<std::string> body =
                inline_table ? inline_table_body(*inline_table) : std::nullopt;
            if (!body) {
                state_.edit_failed = true;
                return;
            }
            table.resize(table.size() - state_.newline.size());
            table.append(trailing_comment(*inline_table)).append(state_.newline);
            table += *body;
        }
        replace_entry(path, std::move(table));
    }

    // What follows a key/value's value token on its last line when that holds a comment (the
    // blanks before it included, the line end not), else nothing.
    static std::string_view trailing_comment(const Statement& s) {
        std::string_view rest = s.text.substr(s.value_end);
        while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) {
            rest.remove_suffix(1);
        }
        return rest.find('#') != std::string_view::npos ? rest : std::string_view();
    }

    // The key/values of an inline table's value token, one per line, each exactly as written;
    // none when the split does not read back as the same table.
    std::optional<std::string> inline_table_body(const Statement& s) const {
        const std::string_view token = s.text.substr(s.value_begin, s.value_end - s.value_begin);
        std::string body;
        for (const std::string_view piece : split_inline_table(token)) {
            body.append(piece).append(state_.newline);
        }
        try {
            const toml::table original = toml::parse("t = " + std::string(token));
            const toml::table moved = toml::parse("[t]\n" + body);
            if (*original["t"].as_table() == *moved["t"].as_table())
                return body;
        } catch (const toml::parse_error&) {
        }
        return std::nullopt;
    }

    void set_table_value(std::string_view table, std::string_view key, const TomlValue& value) {
        ensure_table(table);
        const EntryPath path = entry(table, key);
        if (Statement* existing = sole_value(statements_, path)) {
            replace_value(*existing, value);
            return;
        }
        remove(path);
        // Removing `key` may have removed the only statements that defined the table.
        ensure_table(table);
        const EntryPath table_path = entry(table);
        switch (kind_of(statements_, table_path)) {
            case TomlKind::StandardTable: {
                const std::size_t header = standard_header(statements_, table_path);
                std::size_t last = header;
                for (std::size_t i = header + 1;
                     i < statements_.size() && !statements_[i].is_header(); ++i) {
                    if (!statements_[i].is_trivia())
                        last = i;
                }
                insert(last + 1,
                       scan(key_line(tomledit::render_key_part(key), value),
                            section_of(statements_[header])),
                       {});
                break;
            }
            case TomlKind::DottedTable: {
                std::size_t last = 0;
                for (std::size_t i = 0; i < statements_.size(); ++i) {
                    if (statements_[i].is_root_value() && statements_[i].under(table_path))
                        last = i;
                }
                insert(last + 1, scan(key_line(key_source(path), value)), {});
                break;
            }
            default: {
                // Only headers below it define the table: give it its own header just above
                // the first of them.
                const std::size_t first = index_of(statements_, [&table_path](const Statement& s) {
                    return s.is_header() && s.under(table_path);
                });
                const std::size_t at =
                    first < statements_.size() ? comments_above(statements_, first) : first;
                insert(at,
                       scan(header_line(key_source(table_path), false, state_.newline) +
                            key_line(tomledit::render_key_part(key), value)),
                       kHeaderBlock);
                break;
            }
        }
    }

    // Removes `key` from a table; a table that only its removed parts defined stays, empty.
    void remove_table_key(std::string_view table, std::string_view key) {
        const EntryPath table_path = entry(table);
        const bool was_table = is_header_table(kind_of(statements_, table_path));
        const std::vector<Mark> marks = ownership(statements_, entry(table, key));
        if (!owns_anything(marks))
            return;
        std::size_t first = 0;
        while (marks[first] == Mark::None)
            ++first;
        const bool header_first =
            statements_[first].is_header() || statements_[first].kind == Statement::Kind::Comment;
        std::size_t at = remove_marked(statements_, marks, first);
        if (!was_table || kind_of(statements_, table_path) != TomlKind::Missing)
            return;
        if (!header_first)
            at = root_block_end();
        insert(at, scan(header_line(key_source(table_path), false, state_.newline)), kHeaderBlock);
    }

    void refill_table(std::string_view key, const TomlTable& table) {
        const EntryPath path = entry(key);
        if (kind_of(statements_, path) != TomlKind::StandardTable) {
            replace_entry(path, table_text(key, table));
            return;
        }
        std::vector<Mark> marks = ownership(statements_, path);
        const std::size_t header = standard_header(statements_, path);
        for (std::size_t j = comments_above(statements_, header); j <= header; ++j) {
            marks[j] = Mark::None;
        }
        const std::size_t at = remove_marked(statements_, marks, header);
        std::string body;
        append_body(body, key_source(path), table);
        insert(at + 1, scan(std::move(body), section_of(statements_[at])), Spacing{false, true});
    }

    // A piece of a row: [begin, end) holds the comments above a header, the header, its body and
    // the sub-tables that follow it directly, with the blank lines after them. A row's first piece
    // starts at its [[header]]; the others are sub-tables and nested arrays of the row written
    // after other tables, which TOML gives to the last row above them.
    struct Piece {
        std::size_t begin = 0;
        std::size_t header = 0;
        std::size_t end = 0;
    };

    struct RowLayout {
        std::vector<std::vector<Piece>> rows;
        // The array's heading above the first row: [begin, end), its comment lines and the blank
        // lines that set them apart from that row; empty when there is none.
        std::size_t comment_begin = 0;
        std::size_t comment_end = 0;
    };

    // The heading of an array whose first row's first piece begins at `first`: the comment lines
    // just above it, set apart from it by blank lines and from what stands above them by a blank
    // line (or the start of the document). Comment lines directly on the row are that row's own;
    // a comment block that follows a statement without a blank line belongs to that statement.
    std::pair<std::size_t, std::size_t> heading_above(std::size_t first) const {
        std::size_t blank = first;
        while (blank > 0 && statements_[blank - 1].kind == Statement::Kind::Blank)
            --blank;
        const std::size_t top = comments_above(statements_, blank);
        if (blank == first || top == blank ||
            (top > 0 && statements_[top - 1].kind != Statement::Kind::Blank)) {
            return {first, first};
        }
        return {top, first};
    }

    // Lays out the rows of the array at `path`: each row's pieces, the first with the comment
    // lines directly above its header, and the array's heading above the first row.
    RowLayout row_layout(const EntryPath& path) const {
        RowLayout layout;
        const std::size_t n = statements_.size();
        std::size_t i = 0;
        while (i < n) {
            const Statement& s = statements_[i];
            const bool row_header = s.kind == Statement::Kind::ArrayHeader && s.at(path);
            if (!s.is_header() || !s.under(path) || (!row_header && s.at(path)) ||
                (!row_header && layout.rows.empty())) {
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            while (j < n && !(statements_[j].is_header() &&
                              (!statements_[j].under(path) || statements_[j].at(path)))) {
                ++j;
            }
            // The piece ends after its last statement, the comment lines that follow that without
            // a blank line, and the blank lines after them; a comment set apart by a blank line
            // stands between pieces and belongs to none.
            const std::size_t limit = j < n ? comments_above(statements_, j) : n;
            std::size_t end = i + 1;
            for (std::size_t k = i + 1; k < limit; ++k) {
                if (!statements_[k].is_trivia())
                    end = k + 1;
            }
            while (end < limit && statements_[end].kind == Statement::Kind::Comment)
                ++end;
            while (end < limit && statements_[end].kind == Statement::Kind::Blank)
                ++end;
            const Piece piece{comments_above(statements_, i), i, end};
            if (row_header && layout.rows.empty())
                std::tie(layout.comment_begin, layout.comment_end) = heading_above(piece.begin);
            if (row_header)
                layout.rows.push_back({piece});
            else
                layout.rows.back().push_back(piece);
            i = j;
        }
        return layout;
    }

    // The statements of one row, all its pieces.
    std::vector<bool> row_statements(const std::vector<Piece>& pieces) const {
        std::vector<bool> in_row(statements_.size(), false);
        for (const Piece& piece : pieces) {
            std::fill(in_row.begin() + static_cast<long>(piece.begin),
                      in_row.begin() + static_cast<long>(piece.end), true);
        }
        return in_row;
    }

    static EntryPath key_in(const EntryPath& rows, std::string_view key) {
        EntryPath path = rows;
        path.parts[path.size++] = key;
        return path;
    }

    void set_row_value(const EntryPath& rows, std::size_t row, std::string_view key,
                       const TomlValue& value) {
        RowLayout layout = row_layout(rows);
        if (row >= layout.rows.size()) {
            state_.edit_failed = true;
            return;
        }
        const EntryPath path = key_in(rows, key);
        const std::vector<bool> in_row = row_statements(layout.rows[row]);
        std::vector<Mark> marks = ownership(statements_, path, &in_row);
        const auto owned = static_cast<std::size_t>(
            std::count_if(marks.begin(), marks.end(), [](Mark m) { return m != Mark::None; }));
        if (owned == 1) {
            for (std::size_t i = 0; i < marks.size(); ++i) {
                if (marks[i] != Mark::None && statements_[i].is_value() &&
                    statements_[i].at(path)) {
                    replace_value(statements_[i], value);
                    return;
                }
            }
        }
        if (owned > 0) {
            remove_marked(statements_, marks, 0);
            layout = row_layout(rows);
        }
        const Piece& first = layout.rows[row].front();
        std::size_t last = first.header;
        for (std::size_t i = first.header + 1; i < first.end && !statements_[i].is_header(); ++i) {
            if (!statements_[i].is_trivia())
                last = i;
        }
        insert(last + 1,
               scan(key_line(tomledit::render_key_part(key), value),
                    section_of(statements_[first.header])),
               {});
    }

    void remove_row_key(const EntryPath& rows, std::size_t row, std::string_view key) {
        const RowLayout layout = row_layout(rows);
        if (row >= layout.rows.size()) {
            state_.edit_failed = true;
            return;
        }
        const std::vector<bool> in_row = row_statements(layout.rows[row]);
        const std::vector<Mark> marks = ownership(statements_, key_in(rows, key), &in_row);
        if (owns_anything(marks))
            remove_marked(statements_, marks, 0);
    }

    void remove_rows(const EntryPath& rows, std::span<const std::size_t> indices) {
        const RowLayout layout = row_layout(rows);
        std::vector<Mark> marks(statements_.size(), Mark::None);
        std::vector<bool> gone(layout.rows.size(), false);
        for (const std::size_t index : indices) {
            if (index >= layout.rows.size()) {
                state_.edit_failed = true;
                return;
            }
            gone[index] = true;
            for (const Piece& piece : layout.rows[index]) {
                std::fill(marks.begin() + static_cast<long>(piece.begin),
                          marks.begin() + static_cast<long>(piece.end), Mark::Owned);
            }
        }
        if (!owns_anything(marks))
            return;
        const bool all = std::all_of(gone.begin(), gone.end(), [](bool g) { return g; });
        // The array's heading goes with the last row. While rows stay it stays where it is when
        // the new first row follows it, else it moves down to stand above that row.
        Statements comment;
        const auto kept = std::find(gone.begin(), gone.end(), false) - gone.begin();
        bool move_heading = all;
        if (!all && gone[0]) {
            const std::size_t below = layout.rows[static_cast<std::size_t>(kept)].front().begin;
            for (std::size_t k = layout.comment_end; k < below; ++k)
                move_heading = move_heading || (marks[k] == Mark::None &&
                                                statements_[k].kind != Statement::Kind::Blank);
        }
        if (move_heading) {
            for (std::size_t k = layout.comment_begin; k < layout.comment_end; ++k) {
                if (!all)
                    comment.push_back(statements_[k]);
                marks[k] = Mark::Owned;
            }
        }
        const EntryPath parent = entry(rows.parts[0]);
        const bool parent_table = rows.size > 1 && is_header_table(kind_of(statements_, parent));
        const std::size_t first = static_cast<std::size_t>(
            std::find(marks.begin(), marks.end(), Mark::Owned) - marks.begin());
        const std::size_t at = remove_marked(statements_, marks, first);
        if (!comment.empty()) {
            const RowLayout now = row_layout(rows);
            if (!now.rows.empty()) {
                const std::size_t above = now.rows.front().front().begin;
                // Set apart from what stands above it there too, so it still reads as the heading.
                if (above > 0 && statements_[above - 1].kind != Statement::Kind::Blank)
                    comment.insert(comment.begin(), blank_line());
                insert(above, std::move(comment), {});
            }
        }
        // The parent of a nested array stays when its last row goes, as an empty table.
        if (all && parent_table && kind_of(statements_, parent) == TomlKind::Missing) {
            insert(at, scan(header_line(key_source(parent), false, state_.newline)), kHeaderBlock);
        }
    }

    // Row i of the result is row order[i] of now. Each row's first piece takes the place of the
    // first piece of the row it replaces; the later pieces of a row that keeps its place stay
    // where they are, and those of a row that moves follow its first piece (left in place, they
    // would belong to the row that now stands above them).
    void arrange_rows(const EntryPath& rows, std::span<const std::size_t> order) {
        const RowLayout layout = row_layout(rows);
        const std::size_t count = layout.rows.size();
        std::vector<bool> seen(count, false);
        bool moved = false;
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (order.size() != count || order[i] >= count || seen[order[i]]) {
                state_.edit_failed = true;
                return;
            }
            seen[order[i]] = true;
            moved = moved || order[i] != i;
        }
        if (!moved)
            return;
        const auto ends_blank = [this](const Piece& p) {
            return statements_[p.end - 1].kind == Statement::Kind::Blank;
        };
        // What starts at each statement: a row's first piece (its slot) or a later piece.
        constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
        std::vector<std::size_t> slot_at(statements_.size(), kNone);
        std::vector<std::size_t> later_at(statements_.size(), kNone);
        for (std::size_t r = 0; r < count; ++r) {
            slot_at[layout.rows[r].front().begin] = r;
            for (std::size_t p = 1; p < layout.rows[r].size(); ++p)
                later_at[layout.rows[r][p].begin] = r;
        }
        const auto copy = [this](Statements& out, const Piece& piece) {
            out.insert(out.end(), statements_.begin() + static_cast<long>(piece.begin),
                       statements_.begin() + static_cast<long>(piece.end));
        };
        Statements arranged;
        arranged.reserve(statements_.capacity());
        for (std::size_t i = 0; i < statements_.size();) {
            if (const std::size_t slot = slot_at[i]; slot != kNone) {
                const std::size_t r = order[slot];
                const std::vector<Piece>& pieces = layout.rows[r];
                copy(arranged, pieces.front());
                if (r != slot) {
                    for (std::size_t p = 1; p < pieces.size(); ++p)
                        copy(arranged, pieces[p]);
                }
                // The place keeps the blank line, or its absence, between it and what follows.
                if (r != slot) {
                    const bool blank = ends_blank(layout.rows[slot].front());
                    if (blank && arranged.back().kind != Statement::Kind::Blank)
                        arranged.push_back(blank_line());
                    while (!blank && arranged.back().kind == Statement::Kind::Blank)
                        arranged.pop_back();
                }
                i = layout.rows[slot].front().end;
            } else if (const std::size_t r = later_at[i]; r != kNone) {
                const Piece* piece = nullptr;
                for (std::size_t p = 1; p < layout.rows[r].size(); ++p) {
                    if (layout.rows[r][p].begin == i)
                        piece = &layout.rows[r][p];
                }
                if (order[r] == r)
                    copy(arranged, *piece);
                i = piece->end;
            } else {
                arranged.push_back(statements_[i++]);
            }
        }
        // A piece that ended the document without a final line end may now stand before others.
        for (std::size_t i = 0; i + 1 < arranged.size(); ++i) {
            if (arranged[i].text.empty() || arranged[i].text.back() != '\n')
                replace_text(arranged[i],
                             std::string(arranged[i].text) + std::string(state_.newline));
        }
        statements_ = std::move(arranged);
    }

    void append_row(const EntryPath& rows, const TomlTable& row) {
        std::string text;
        append_table(text, key_source(rows), row, true);
        const RowLayout layout = row_layout(rows);
        std::size_t at = statements_.size();
        if (!layout.rows.empty()) {
            // After the last row's last piece: a new header before it would take it over.
            at = layout.rows.back().back().end;
        } else if (rows.size > 1) {
            const std::vector<Mark> marks = ownership(statements_, entry(rows.parts[0]));
            for (std::size_t i = marks.size(); i > 0; --i) {
                if (marks[i - 1] == Mark::Owned) {
                    at = i;
                    break;
                }
            }
            // A header there would take in the key/values that follow it (a table written with
            // dotted keys in the root block, for one): then the row goes to the end.
            for (std::size_t i = at; i < statements_.size() && !statements_[i].is_header(); ++i) {
                if (statements_[i].is_value()) {
                    at = statements_.size();
                    break;
                }
            }
        }
        insert(at, scan(std::move(text)), kHeaderBlock);
    }

  private:
    tomledit::DocumentState& state_;
    Statements& statements_;
    std::vector<TomlValue> pending_;
};

}  // namespace

bool TomlValue::same_type(const toml::node& node) const {
    switch (kind()) {
        case Kind::String:
            return node.is_string();
        case Kind::Integer:
            return node.is_integer();
        case Kind::Boolean:
            return node.is_boolean();
        case Kind::Strings:
            return node.is_array();
        case Kind::Verbatim:
            break;
    }
    return true;
}

std::string TomlValue::to_toml() const {
    struct Render {
        std::string operator()(const std::string& text) const {
            return tomledit::render_basic_string(text);
        }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(Flag flag) const { return flag.value ? "true" : "false"; }
        std::string operator()(const Source& source) const { return source.text; }
        std::string operator()(const std::vector<std::string>& items) const {
            std::string out = "[";
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i > 0)
                    out += ", ";
                out += tomledit::render_basic_string(items[i]);
            }
            return out + "]";
        }
    };
    return std::visit(Render{}, value_);
}

TomlTable& TomlTable::set(std::string key, TomlValue value) {
    values_.emplace_back(std::move(key), std::move(value));
    return *this;
}

TomlTable& TomlTable::set_array(std::string key, std::vector<TomlTable> tables) {
    arrays_.emplace_back(std::move(key), std::move(tables));
    return *this;
}

Result<TomlDocument> TomlDocument::parse(std::string_view text) {
    auto impl = std::make_unique<Impl>();
    try {
        impl->tree = toml::parse(text);
    } catch (const toml::parse_error& error) {
        return fail("invalid TOML: " + describe(error, text));
    }
    std::string_view body = tomledit::keep(impl->buffers, std::string(text));
    if (body.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        impl->byte_order_mark = true;
        body.remove_prefix(kByteOrderMark.size());
    }
    const std::size_t line_feed = body.find('\n');
    if (line_feed != std::string_view::npos && line_feed > 0 && body[line_feed - 1] == '\r') {
        impl->newline = "\r\n";
    }
    Result<Statements> statements = tomledit::scan_statements(body, impl->buffers);
    if (!statements.ok())
        return fail("invalid TOML: " + statements.error());
    impl->statements = std::move(*statements);
    // Room for the entries the writers put back, so that replacing them does not move the list.
    impl->statements.reserve(impl->statements.size() * 2 + 64);
    return TomlDocument(std::move(impl));
}

TomlDocument::TomlDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TomlDocument::TomlDocument(const TomlDocument& other)
    : impl_(std::make_unique<Impl>(*other.impl_)) {}
TomlDocument& TomlDocument::operator=(const TomlDocument& other) {
    if (this != &other)
        impl_ = std::make_unique<Impl>(*other.impl_);
    return *this;
}
TomlDocument::TomlDocument(TomlDocument&&) noexcept = default;
TomlDocument& TomlDocument::operator=(TomlDocument&&) noexcept = default;
TomlDocument::~TomlDocument() = default;

const toml::table& TomlDocument::tree() const {
    return impl_->tree;
}

TomlKind TomlDocument::kind(std::string_view key) const {
    return kind_of(impl_->statements, entry(key));
}

TomlKind TomlDocument::kind(std::string_view table, std::string_view key) const {
    return kind_of(impl_->statements, entry(table, key));
}

std::vector<std::string> TomlDocument::table_key_names(std::string_view table) const {
    std::vector<std::string> names;
    for (const Statement& s : impl_->statements) {
        if (s.is_trivia() || s.depth < 2 || s.head[0] != table)
            continue;
        if (std::find(names.begin(), names.end(), s.head[1]) == names.end()) {
            names.emplace_back(s.head[1]);
        }
    }
    return names;
}

void TomlDocument::set_root_value(std::string_view key, const TomlValue& value) {
    Editor(*impl_).set_root_value(key, value);
}

void TomlDocument::remove_root_key(std::string_view key) {
    Editor(*impl_).remove(entry(key));
}

void TomlDocument::ensure_table(std::string_view name) {
    Editor(*impl_).ensure_table(name);
}

void TomlDocument::set_table_value(std::string_view table, std::string_view key,
                                   const TomlValue& value) {
    Editor(*impl_).set_table_value(table, key, value);
}

void TomlDocument::remove_table_key(std::string_view table, std::string_view key) {
    Editor(*impl_).remove_table_key(table, key);
}

void TomlDocument::replace_with_table(std::string_view key, const TomlTable& table) {
    Editor editor(*impl_);
    editor.replace_entry(entry(key), editor.table_text(key, table));
}

void TomlDocument::replace_with_tables(std::string_view key, const std::vector<TomlTable>& tables) {
    Editor editor(*impl_);
    if (tables.empty()) {
        editor.remove(entry(key));
        return;
    }
    editor.replace_entry(entry(key), editor.tables_text(key, tables));
}

void TomlDocument::refill_table(std::string_view key, const TomlTable& table) {
    Editor(*impl_).refill_table(key, table);
}

namespace {
EntryPath rows_path(TomlRows rows) {
    return rows.table.empty() ? entry(rows.name) : entry(rows.table, rows.name);
}
}  // namespace

std::size_t TomlDocument::row_count(TomlRows rows) const {
    const EntryPath path = rows_path(rows);
    return static_cast<std::size_t>(std::count_if(
        impl_->statements.begin(), impl_->statements.end(), [&path](const Statement& s) {
            return s.kind == Statement::Kind::ArrayHeader && s.at(path);
        }));
}

void TomlDocument::set_row_value(TomlRows rows, std::size_t row, std::string_view key,
                                 const TomlValue& value) {
    Editor(*impl_).set_row_value(rows_path(rows), row, key, value);
}

void TomlDocument::remove_row_key(TomlRows rows, std::size_t row, std::string_view key) {
    Editor(*impl_).remove_row_key(rows_path(rows), row, key);
}

void TomlDocument::remove_rows(TomlRows rows, std::span<const std::size_t> indices) {
    Editor(*impl_).remove_rows(rows_path(rows), indices);
}

void TomlDocument::arrange_rows(TomlRows rows, std::span<const std::size_t> order) {
    Editor(*impl_).arrange_rows(rows_path(rows), order);
}

void TomlDocument::append_row(TomlRows rows, const TomlTable& row) {
    Editor(*impl_).append_row(rows_path(rows), row);
}

std::string TomlDocument::print() const {
    std::size_t size = impl_->byte_order_mark ? kByteOrderMark.size() : 0;
    for (const Statement& s : impl_->statements)
        size += s.text.size();
    std::string out;
    out.reserve(size);
    if (impl_->byte_order_mark)
        out += kByteOrderMark;
    for (const Statement& s : impl_->statements)
        out += s.text;
    return out;
}

Result<std::string> TomlDocument::to_text() const {
    if (impl_->edit_failed)
        return fail("the rewritten configuration could not be built");
    std::string text = print();
    toml::table tree;
    try {
        tree = toml::parse(text);
    } catch (const toml::parse_error& error) {
        return fail("the rewritten configuration is not valid TOML: " + describe(error, text));
    }
    if (const std::optional<std::string> changed =
            tomledit::first_changed_value(tree, impl_->statements, impl_->written)) {
        return fail("the rewritten configuration would not read back the value set for " +
                    *changed);
    }
    return text;
}

Result<TomlValue> number_value(std::string_view table, std::string_view key, std::uint64_t value) {
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (value > kLargest) {
        return fail(std::string(table) + "." + std::string(key) + " is larger than TOML can store");
    }
    return TomlValue::integer(static_cast<std::int64_t>(value));
}

Result<void> write_number_key(TomlDocument& document, std::string_view table, std::string_view key,
                              std::uint64_t value) {
    Result<TomlValue> number = number_value(table, key, value);
    if (!number.ok())
        return fail(number.error());
    document.set_table_value(table, key, *number);
    return {};
}

std::vector<std::string> array_strings(const toml::array& array) {
    std::vector<std::string> strings;
    for (const toml::node& element : array) {
        if (const auto* text = element.as_string())
            strings.push_back(text->get());
    }
    return strings;
}

}  // namespace quillet
