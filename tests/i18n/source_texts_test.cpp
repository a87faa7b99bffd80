// Every literal text that the client's sources pass to tr or tr_fmt has an entry in the catalogue,
// so a misspelt key cannot silently show English.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/base/utf8.hpp"
#include "quillet/i18n/catalogue.hpp"

namespace quillet {
namespace {

// The functions whose first argument is looked up in the catalogue as it stands: tr, tr_fmt and
// the view's one-line wrapper around tr.
const std::set<std::string_view> kTranslatingCalls = {"tr", "tr_fmt", "translated"};

// The text is held with its escapes decoded and adjacent literals joined, as the compiler would
// pass it, so it can be compared with a catalogue key directly.
struct TranslatedLiteral {
    std::string text;
    std::string where;  // file:line
};

// Tests ASCII ranges by hand, so the locale has no say and the bytes of a multi-byte UTF-8
// character do not count as part of a name.
bool is_identifier_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Reads the C++ source text far enough to find the string literals that are the whole first
// argument of a translating call: comments, other literals and raw strings are stepped over.
class LiteralScanner {
  public:
    // The scanner keeps a view of the source, which must outlive it; the literals it returns own
    // their text.
    LiteralScanner(std::string_view source, std::string file)
        : s_(source), file_(std::move(file)) {}

    // Walks the text once and hands each construct to the method that steps over it. The position
    // is not reset, so a scanner serves for one scan.
    std::vector<TranslatedLiteral> scan() {
        std::vector<TranslatedLiteral> found;
        while (i_ < s_.size()) {
            // Has to come before the tests below: the R of a raw string would otherwise be read as
            // a name and its contents as an ordinary string.
            if (skip_comment() || skip_raw_string()) {
                continue;
            }
            const char c = s_[i_];
            if (c == '"') {
                // Read only to get past it, so that a tr( inside a string is not taken for a call.
                std::string ignored;
                read_string(ignored);
            } else if (c == '\'' && (i_ == 0 || !is_identifier_char(s_[i_ - 1]))) {
                // A quote right after a name or digit does not get here. In 1'000'000 it separates
                // digits, and reading it as a character literal would swallow code that follows.
                skip_char_literal();
            } else if (is_identifier_char(c) && (c < '0' || c > '9')) {
                // The name is taken whole, so "str" and "attr" do not match by their ending. In
                // quillet::tr the qualifier is a name of its own, and tr is found after it.
                const std::size_t begin = i_;
                while (i_ < s_.size() && is_identifier_char(s_[i_])) {
                    ++i_;
                }
                if (kTranslatingCalls.count(s_.substr(begin, i_ - begin))) {
                    read_call(found);
                }
            } else {
                advance();
            }
        }
        return found;
    }

  private:
    // Moves on by one character and keeps the line number right; i_ must be inside the text.
    void advance() {
        if (s_[i_] == '\n') {
            ++line_;
        }
        ++i_;
    }

    bool skip_comment() {
        if (s_.substr(i_, 2) == "//") {
            // Stops at the line feed and leaves it to advance, which counts the line.
            while (i_ < s_.size() && s_[i_] != '\n') {
                ++i_;
            }
            return true;
        }
        if (s_.substr(i_, 2) == "/*") {
            i_ += 2;
            while (i_ < s_.size() && s_.substr(i_, 2) != "*/") {
                advance();
            }
            // Keeps the position inside the text when the comment is not closed.
            i_ = std::min(i_ + 2, s_.size());
            return true;
        }
        return false;
    }

    void skip_space_and_comments() {
        while (i_ < s_.size()) {
            if (skip_comment()) {
                continue;
            }
            if (s_[i_] != ' ' && s_[i_] != '\t' && s_[i_] != '\n' && s_[i_] != '\r') {
                return;
            }
            advance();
        }
    }

    bool skip_raw_string() {
        if (s_.substr(i_, 2) != "R\"") {
            return false;
        }
        // R"..." alone or after an encoding prefix (u8R"...", LR"..."), not inside an identifier.
        const char before = i_ > 0 ? s_[i_ - 1] : ' ';
        if (is_identifier_char(before) &&
            std::string_view("8uUL").find(before) == std::string_view::npos) {
            return false;
        }
        const std::size_t open = s_.find('(', i_);
        // The delimiter stands between the opening quote and the parenthesis. For R"raw(tr("in a
        // raw string"))raw" it is "raw", so the search is for )raw" and passes the quotes and the
        // parenthesis inside.
        const std::string close = ")" + std::string(s_.substr(i_ + 2, open - i_ - 2)) + "\"";
        const std::size_t end = s_.find(close, open);
        // Goes through advance because a raw string may run over many lines.
        while (i_ < std::min(end + close.size(), s_.size())) {
            advance();
        }
        return true;
    }

    void skip_char_literal() {
        ++i_;
        while (i_ < s_.size() && s_[i_] != '\'' && s_[i_] != '\n') {
            // A backslash takes the next character with it, so '\'' does not end at its escaped
            // quote.
            i_ += s_[i_] == '\\' ? 2 : 1;
        }
        ++i_;
    }

    // One "..." literal with its escapes decoded, appended to out; i_ is at the opening quote.
    void read_string(std::string& out) {
        ++i_;
        while (i_ < s_.size() && s_[i_] != '"') {
            if (s_[i_] != '\\') {
                out += s_[i_++];
                continue;
            }
            const char e = s_[i_ + 1];
            i_ += 2;
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'x': {
                    unsigned value = 0;
                    // As in C++, \x takes all the hexadecimal digits that follow it. Adjacent
                    // literals are read one call at a time, so digits at the start of the next
                    // literal are not drawn in.
                    while (i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) {
                        value = value * 16 + std::stoi(std::string(1, s_[i_++]), nullptr, 16);
                    }
                    out += static_cast<char>(value);
                    break;
                }
                case 'u':
                case 'U': {
                    const std::size_t digits = e == 'u' ? 4 : 8;
                    append_utf8(out, static_cast<char32_t>(std::stoul(
                                         std::string(s_.substr(i_, digits)), nullptr, 16)));
                    i_ += digits;
                    break;
                }
                default:
                    out += e;
                    break;  // \\ \" \' \?
            }
        }
        ++i_;
    }

    // After the name of a translating call: the literal when the first argument is one.
    void read_call(std::vector<TranslatedLiteral>& found) {
        skip_space_and_comments();
        // The name without a call, for instance in a using declaration; scan goes on from here.
        if (i_ >= s_.size() || s_[i_] != '(') {
            return;
        }
        ++i_;
        skip_space_and_comments();
        const int line = line_;
        std::string text;
        bool any = false;
        for (;;) {
            if (s_.substr(i_, 3) == "u8\"") {
                i_ += 2;
            }
            if (i_ >= s_.size() || s_[i_] != '"') {
                break;
            }
            read_string(text);
            any = true;
            skip_space_and_comments();  // adjacent literals are one text
        }
        // Only a literal that is the whole argument counts; one followed by an operator is left
        // out, as its final text is not known here. The position stays behind the literal, so a tr
        // call among the later arguments is still found by scan.
        if (any && i_ < s_.size() && (s_[i_] == ',' || s_[i_] == ')')) {
            found.push_back({std::move(text), file_ + ":" + std::to_string(line)});
        }
    }

    std::string_view s_;
    std::string file_;
    // Shared by all methods: the next character not yet read.
    std::size_t i_ = 0;
    int line_ = 1;
};

// Lists every place, in the order of the scan, so a text used twice without an entry appears
// twice.
std::vector<std::string> missing_from(const Catalogue& catalogue,
                                      const std::vector<TranslatedLiteral>& literals) {
    std::vector<std::string> missing;
    for (const TranslatedLiteral& literal : literals) {
        if (catalogue.find(literal.text) == catalogue.end()) {
            missing.push_back(literal.where + ": \"" + literal.text + "\"");
        }
    }
    return missing;
}

TEST(TranslatedTexts, TheScannerFindsLiteralArgumentsAndCatchesAMisspeltKey) {
    const std::string_view source = R"source(
        set_text(a, qstr(quillet::tr("Servers")));
        auto b = tr_fmt("{} torrents",
                        {std::to_string(n)});
        auto c = tr("Pasue selected");  // misspelt
        auto d = tr(
            "No labels yet; create them "
            "under Settings \u2192 Labels.");
        auto e = translated("Save path");
        // tr("In a comment") is not a call.
        /* tr("Nor in a block") */
        auto f = std::string("tr(\"in a string\")");
        auto g = R"raw(tr("in a raw string"))raw";
        auto h = tr(english);
        auto i = tr(flag ? "Not a whole" : "argument");
        auto j = str("not a translating call") + attr("nor this");
        auto k = 1'000'000 + tr("Cancel");
    )source";
    const std::vector<TranslatedLiteral> found = LiteralScanner(source, "sample.cpp").scan();
    std::vector<std::string> texts;
    for (const auto& literal : found) {
        texts.push_back(literal.text);
    }
    // "Cancel" comes after 1'000'000 and so shows that the digit separators swallowed nothing.
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Servers", "{} torrents", "Pasue selected",
                                        "No labels yet; create them under Settings → Labels.",
                                        "Save path", "Cancel"}));
    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(found[2].where, "sample.cpp:5");
    EXPECT_EQ(found[3].where, "sample.cpp:7");

    // Just the planted misspelling is reported, so the other five texts must have entries.
    EXPECT_EQ(missing_from(load_catalogue(), found),
              std::vector<std::string>{"sample.cpp:5: \"Pasue selected\""});
}

TEST(TranslatedTexts, EveryLiteralTheClientTranslatesIsInTheCatalogue) {
    // The path is fixed when the test is built; the sources must still be there when it runs.
    const std::filesystem::path root = QUILLET_SOURCE_DIR;
    std::vector<TranslatedLiteral> literals;
    for (const char* library :
         {"base", "client", "gui", "i18n", "protocol", "telemetry", "tomledit"}) {
        // Throws when a listed directory does not exist, so a renamed library fails the test
        // instead of dropping out of it.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / library)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) {
                continue;
            }
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            // The scanner views text, which lives until the end of this pass; the literals it
            // returns have their own copies and can be moved out.
            auto found =
                LiteralScanner(text, std::filesystem::relative(entry.path(), root).string()).scan();
            literals.insert(literals.end(), std::make_move_iterator(found.begin()),
                            std::make_move_iterator(found.end()));
        }
    }
    // The scan did reach the views.
    ASSERT_TRUE(std::any_of(literals.begin(), literals.end(), [](const TranslatedLiteral& l) {
        // If nothing had been scanned, nothing would be missing and the test would pass; one text
        // known to be in a view rules that out.
        return l.text == "Add / edit server";
    }));
    const std::vector<std::string> missing = missing_from(load_catalogue(), literals);
    std::string listed;
    for (const std::string& line : missing) {
        listed += line + "\n";
    }
    EXPECT_TRUE(missing.empty()) << "not in the catalogue:\n" << listed;
}

}  // namespace
}  // namespace quillet
