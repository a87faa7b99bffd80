// The compiled-in Hungarian catalogue: its form, its entries and how it loads.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "quillet/i18n/catalogue.hpp"

namespace quillet {
namespace {

// Texts of this client's own that the catalogue carries beside the 340 of the interface's first
// release; each is listed here so that a lost or misspelt entry fails.
const std::set<std::string> kOwnTexts = {
    "Label {} not found",
    "Load the configuration first",
    "Another add is on its way; this one can go once it is answered.",
    "Creating a torrent from a folder needs a daemon on this computer.",
    "(no path)",
    "(no command)",
    "Telegram {}: api_base must use https",
    "Telegram {}: api_base is not a valid URL",
    "A file chooser is already open",
    "No file chooser available; drop .torrent files on the window",
    "No torrents yet; add a .torrent from the toolbar",
    "No torrents match the search or filter",
    "Saved {}",
    "Not saveable any more: Reload reads the server's current document",
    "Discard unsaved changes?",
    "Discard",
    "Keep editing",
    "Unsaved changes; Reload asks before discarding them",
    "Not saveable: the daemon's document must be fixed on the daemon",
    "Test failed: {}",
    "the server URL must start with https://",
    "no such host {}",
    "nothing listening at {}",
    "the host {} cannot be reached",
    "no network route from this computer to {}",
    "the certificate of {} was not issued by this CA file",
    "the certificate is not for {}",
    "the TLS handshake with {} failed: {}",
    "the daemon refused the API token",
    "API token is required",
    "Server URL and CA path are required",
    "Certificate changed; the pinned fingerprint differs",
    "Not saved; {} keeps its pinned certificate",
    "cannot read the CA file {}: {}",
    "{} holds no certificate",
    "the first CERTIFICATE block of {} is not a certificate",
    "only the first certificate of the CA file is trusted: {}",
    "the CA file {} is not valid PEM: {}",
    "No such file or directory",
    "Permission denied",
    "Is a directory",
    "not a regular file",
    "stream did not contain valid UTF-8",
    "no answer from {} within {} s",
    "the daemon does not speak HTTP/2 (ALPN h2)",
    "no answer to the TLS handshake",
    "the daemon closed the connection",
    "unknown TLS error",
    "A save is on its way; go on without its answer?",
    "Go on",
    "Loading…",
    "File priorities of #{} not changed: {}",
    "File priority changes not sent for {} torrent(s) (the connection changed)",
    "Saving; edits made since Save was pressed are not in this save",
    "Save not confirmed: the connection to the daemon was lost; Reload shows what the daemon kept",
    "Save not sent: the connection to the daemon was lost; the edits are kept",
    "Not sent: another daemon answers at this server; Reload loads its configuration",
    "Not saveable: another daemon answers at this server; Reload loads its configuration, asking "
    "before it discards edits",
    "Only .torrent files can be dropped; not added: {}",
    "Not connected; not added: {}",
    "{} more dropped file(s) follow in the add dialog",
    "{}; your typing is kept as a new label: Save creates it",
    "Saving…",
    "Not connected to {}: {}; fix the path in Servers → Edit",
    "this computer's routes or firewall refuse connections to {}",
    "this computer's routes discard what is sent to {}",
    "the daemon refused the API token; it holds a blank, which a token does not: remove it and "
    "test again",
    "cannot open the display: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set; start "
    "the program from a desktop session",
    "WAYLAND_DISPLAY is {}, but Qt's Wayland platform plugin is not installed (Debian's package "
    "qt6-wayland, which scripts/setup.sh installs)",
    "the Wayland display {} cannot be found: XDG_RUNTIME_DIR is not set",
    "the Wayland display {} does not answer",
    "WAYLAND_DISPLAY (Wayland) is not set",
    "DISPLAY (X11) is not set",
    "the X11 display {} does not answer",
    "{}, and {}",
    "the platform {} of QT_QPA_PLATFORM could not start",
    "cannot open the display: {}",
    "Saved {}; the window stays on {}",
    "These torrents have different labels, so none is marked; Enter leaves each one's label as it "
    "is.",
    "pause {} of {} torrent(s)...",
    "resume {} of {} torrent(s)...",
    "remove {} of {} torrent(s)...",
    "Label not deleted: its assignments changed; the question now names them",
    "{}: not sent: another daemon answers",
    "{}: not sent: the daemon no longer holds it as shown",
    "{}: not sent: the connection to the daemon changed",
    "{}: not sent: the daemon could not be confirmed: {}",
    "{} failed: {}",
    "Recheck",
    "Remove tracker",
    "Web seeds",
    "File priorities of #{}",
    "Save",
    "Save label",
    "Delete label",
    "Create torrent",
    "cannot save {}: {}",
    "another program has held its lock for more than 2 s",
    "Read-only file system",
    "No space left on device",
    "The appearance is not saved: {}",
    "The language is not saved: {}",
    "The active server is not saved: {}",
    "The certificate of {} is not saved: {}",
    "Saving {}…",
    "{} is not saved: {}",
    "Deleting {}…",
    "Deleted {}",
    "{} is not deleted: {}",
    "{} did not load and is kept as {}; this window's servers are saved",
    "{}; this window keeps its servers, and its next save keeps that file as {}",
    "Settings keeps its edits; not added: {}",
};

// Counts the "{}" pairs of a text without overlap. "{}, and {}" gives 2, "{0}" gives 0, and "{{}}"
// gives 1 because the pair in its middle counts; tr_fmt fills the same places.
std::size_t count_placeholders(std::string_view text) {
    std::size_t count = 0;
    // A match covers two characters, so at + 2 is at most the size of the text, where find simply
    // reports npos.
    for (std::size_t at = text.find("{}"); at != std::string_view::npos;
         at = text.find("{}", at + 2)) {
        ++count;
    }
    return count;
}

// Works on the raw text, where header, blank lines and escapes can still be seen. The parsed
// catalogue of the next tests holds nothing but pairs of texts.
TEST(HungarianCatalogue, TextHasTheFixedForm) {
    const std::string_view text = hungarian_catalogue_text();
    ASSERT_FALSE(text.empty());
    // The split below depends on this. Without a final line feed the last find would give npos,
    // end + 1 would wrap to 0 and the loop would start over for ever, so this is an ASSERT.
    ASSERT_EQ(text.back(), '\n');
    std::vector<std::string_view> lines;
    // For "a\nb\n" the pieces are [0,1) and [2,3); begin then reaches 4, the size, and the loop
    // ends without adding an empty last line.
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = text.find('\n', begin);
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    // 342 is the two header lines and the 340 interface texts, one entry a line. A failure stops
    // the test here, before lines[0] and lines[1] are read.
    ASSERT_EQ(lines.size(), 342u + kOwnTexts.size());
    EXPECT_EQ(lines[0],
              "# Hungarian catalogue. The keys are the English source strings; a missing key");
    EXPECT_EQ(lines[1], "# falls back to the English text at runtime.");
    std::size_t escaped_lines = 0;
    // Starts after the header; i + 1 in the messages is the line number as an editor shows it.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        EXPECT_FALSE(line.empty()) << "blank line " << i + 1;
        EXPECT_TRUE(line.starts_with('"') && line.ends_with('"') &&
                    line.find("\" = \"") != std::string_view::npos)
            << "line " << i + 1 << ": " << line;
        // Counts lines that hold a backslash, not backslashes, so one entry with several escapes
        // counts once.
        if (line.find('\\') != std::string_view::npos)
            ++escaped_lines;
    }
    // Just one entry needs escapes. TheEscapedEntryHoldsRealLineFeeds looks at what loading makes
    // of them.
    EXPECT_EQ(escaped_lines, 1u);
}

TEST(HungarianCatalogue, EntriesKeepPlaceholdersAndTheIdentityTexts) {
    const Catalogue catalogue = load_catalogue();
    // A new text must go into the catalogue and into kOwnTexts together, or this sum is off by
    // one. kOwnTexts is a set, so a text listed there twice still counts once.
    ASSERT_EQ(catalogue.size(), 340u + kOwnTexts.size());  // one entry per line: keys are unique
    // The size alone would not notice one text replaced by another; this names the text that is
    // lost or misspelt.
    for (const std::string& text : kOwnTexts) {
        EXPECT_TRUE(catalogue.contains(text)) << text;
    }

    std::size_t with_placeholders = 0;
    std::set<std::string> identity;
    for (const auto& [english, hungarian] : catalogue) {
        // tr_fmt uses the placeholders of the translated text. One too few would drop an argument,
        // one too many would leave a "{}" on the screen. Arguments are filled in from left to
        // right, so a translation must also keep their order, which this count cannot check.
        EXPECT_EQ(count_placeholders(english), count_placeholders(hungarian)) << english;
        // The client's own texts are left out, so the fixed number below stays the same when
        // kOwnTexts grows.
        if (count_placeholders(english) > 0 && !kOwnTexts.contains(english))
            ++with_placeholders;
        if (english == hungarian)
            identity.insert(english);
        EXPECT_FALSE(hungarian.empty()) << english;
        // One word for the daemon throughout.
        EXPECT_EQ(hungarian.find("démon"), std::string::npos) << english;
    }
    EXPECT_EQ(with_placeholders, 22u);
    // Comparing whole sets works both ways: an entry left in English by mistake shows up as an
    // extra one, and a listed text that gains a translation shows up as missing. Own texts are not
    // exempt here, so one that is the same in both languages has to be listed too.
    const std::set<std::string> expected_identity = {
        "API token",  "FEED",          "TRACKER",
        "ID",         "ETA",           "offline",
        "Torrent ID", "Super-seeding", "✓ Super-seeding",
        "URL",        "Proxy host",    "Proxy port",
        "Bot token",  "Feed URL",      "Guard"};
    EXPECT_EQ(identity, expected_identity);

    // at() throws for an absent key, which fails the test instead of adding an empty entry.
    EXPECT_EQ(catalogue.at("Pause"), "Szünet");
    EXPECT_EQ(catalogue.at("{} torrents · ↓ {} · ↑ {} · {} free"),
              "{} torrent · ↓ {} · ↑ {} · {} szabad");
    // The two keys differ in case alone and need separate translations, so keys must not be folded
    // to one case.
    EXPECT_NE(catalogue.at("Settings"), catalogue.at("SETTINGS"));
}

TEST(HungarianCatalogue, TheEscapedEntryHoldsRealLineFeeds) {
    const Catalogue catalogue = load_catalogue();
    std::size_t multi_line = 0;
    for (const auto& [english, hungarian] : catalogue) {
        // The English key decides which entries are looked at; the Hungarian text is then held to
        // the same paragraph break.
        if (english.find('\n') == std::string::npos)
            continue;
        ++multi_line;
        EXPECT_NE(english.find("\n\n"), std::string::npos);
        EXPECT_NE(hungarian.find("\n\n"), std::string::npos);
        // A backslash left in the key would mean that the escape was not decoded. Such a key could
        // not match the text that a caller passes, where the compiler has already made a line feed
        // of it.
        EXPECT_EQ(english.find('\\'), std::string::npos);
    }
    // Without this count the test would pass with no multi-line entry at all, since the loop would
    // skip every check.
    EXPECT_EQ(multi_line, 1u);
}

// Parsing is all or nothing: good entries before or after a fault are not kept either.
TEST(ParseCatalogue, AnyFaultGivesAnEmptyCatalogue) {
    // The sound form first, so that the empty results below are due to the fault in each text and
    // not to the way it is quoted.
    EXPECT_EQ(parse_catalogue("\"a\" = \"b\"\n\"c\" = \"d\"\n").size(), 2u);
    // A value that is not a string.
    EXPECT_TRUE(parse_catalogue("\"a\" = \"b\"\n\"c\" = 5\n").empty());
    // A table header, with a valid pair on either side of it.
    EXPECT_TRUE(parse_catalogue("\"a\" = \"b\"\n[t]\n\"c\" = \"d\"\n").empty());
    // A key given twice: neither the first value nor the last one wins.
    EXPECT_TRUE(parse_catalogue("\"a\" = \"b\"\n\"a\" = \"c\"\n").empty());
    // The text ends before the value.
    EXPECT_TRUE(parse_catalogue("\"a\" = ").empty());
}

}  // namespace
}  // namespace quillet
