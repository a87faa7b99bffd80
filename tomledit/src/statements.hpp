// The statement list of a TOML text: whole lines, each a blank, a comment, a header or a key/value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/base/result.hpp"
#include "quillet/tomledit/strings.hpp"

namespace quillet::tomledit {

// Text that statements point into. Buffers are never changed once made, and every copy of a
// document shares them, so the views below stay valid for as long as any copy lives.
using Buffer = std::shared_ptr<const std::string>;
using Buffers = std::vector<Buffer>;

// Keeps `text` alive in `buffers` and returns a view of the kept copy.
std::string_view keep(Buffers& buffers, std::string text);

// How many leading parts of a path a statement keeps: enough for a key inside a row of an array
// of tables that lives in a top-level table (`rss.feed` row, key `url`).
inline constexpr std::uint32_t kKeptParts = 3;

// The first parts of a key path (at most kKeptParts): a top-level key, a key inside a top-level
// table, or a key inside a row of a nested array of tables.
struct EntryPath {
    std::string_view parts[kKeptParts];
    std::uint32_t size = 0;
};

// One statement with the exact bytes of its lines, line terminators included. Every TOML
// statement starts on a line of its own and ends at a line end, so a text is exactly the
// concatenation of its statements.
//
// Its path is the header's path for a header, and the enclosing header's path followed by the
// key's (decoded) parts for a key/value; only the first kKeptParts parts and the length are
// kept, which is all that top-level entries, table keys and the keys of rows need.
struct Statement {
    enum class Kind : std::uint8_t { Blank, Comment, Header, ArrayHeader, KeyValue };

    Kind kind = Kind::Blank;
    std::string_view text;
    std::string_view head[kKeptParts];
    std::uint32_t depth = 0;
    // Key/value only: how many parts of the path the key itself wrote, and the value token's
    // bytes within `text` (a multi-line value included, its trailing comment excluded).
    std::uint32_t key_parts = 0;
    std::uint32_t value_begin = 0;
    std::uint32_t value_end = 0;
    // Key/value only: 1 + the index of the value an edit wrote here, which the printed text must
    // read back as; 0 for a statement as parsed.
    std::uint32_t written = 0;

    bool is_header() const { return kind == Kind::Header || kind == Kind::ArrayHeader; }
    bool is_trivia() const { return kind == Kind::Blank || kind == Kind::Comment; }
    bool is_value() const { return kind == Kind::KeyValue; }
    // A key/value written in the root block, before any header.
    bool is_root_value() const { return kind == Kind::KeyValue && key_parts == depth; }
    // Depth of the header this key/value stands under.
    std::uint32_t section_depth() const { return depth - key_parts; }
    char value_start() const { return value_begin < text.size() ? text[value_begin] : '\0'; }

    // The path starts with `prefix`, or is exactly `path`.
    bool under(const EntryPath& prefix) const {
        if (is_trivia() || depth < prefix.size)
            return false;
        for (std::uint32_t i = 0; i < prefix.size; ++i) {
            if (head[i] != prefix.parts[i])
                return false;
        }
        return true;
    }
    bool at(const EntryPath& path) const { return depth == path.size && under(path); }
};

// The header path in force where a scan starts (empty for a whole document).
struct Section {
    std::string_view head[kKeptParts];
    std::uint32_t depth = 0;
};

// Splits a text that toml++ accepted (byte-order mark already removed) into statements. The
// statements point into `text`, which must live in `buffers`; decoded keys are kept there too.
// A text this scanner cannot follow gives an error naming the line.
Result<std::vector<Statement>> scan_statements(std::string_view text, Buffers& buffers,
                                               Section section = {});

// A key part as TOML source: bare when it can be, else a basic string.
std::string render_key_part(std::string_view part);

}  // namespace quillet::tomledit
