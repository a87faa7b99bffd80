// gui.toml: where it lives, the forms that load, the errors, and saving without losing the file.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/file.h>

#include <fcntl.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "config/gui_config.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using quillet::testing::TempDir;

using quillet::testing::file_mode;
using quillet::testing::read_file;
using quillet::testing::ScopedEnv;

// Checks where gui.toml is looked for, and how it is loaded, saved and updated, using real files
// in a temporary directory. Load cases pair TOML text with the expected GuiConfig or error; save
// cases write a configuration, then check the bytes, the mode and the neighbouring files, often by
// loading it back. The update cases pass an edit that is applied to whatever the file holds at
// that moment, with a lock file beside it to keep savers apart. Some cases change process-wide
// state such as the environment, the umask or the file size limit, so they must not run beside
// other threads.
std::size_t entries_in(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

ServerProfile profile(std::string name, std::optional<std::string> fingerprint = std::nullopt) {
    return ServerProfile{name, "https://" + name + ".example:50051", "/certs/" + name + ".pem",
                         "token-" + name, std::move(fingerprint)};
}

// Saves while the process may write only 64 bytes per file, so the write fails part-way.
Result<void> save_with_file_size_limit(const GuiConfig& config, const std::string& path) {
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write fails with EFBIG instead, and that is the error the saver has to report.
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    // Only the soft limit is lowered. The hard limit is copied unchanged, because an ordinary
    // process that lowers it cannot raise it again.
    rlimit small = old_limit;
    small.rlim_cur = 64;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
        return fail("setrlimit failed");
    // The result is held until the limit and the handler are back, since the limit covers whatever
    // file the process writes, not just this one.
    Result<void> saved = save_gui_config(config, path);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);
    return saved;
}

// An absolute XDG_CONFIG_HOME wins, then HOME with /.config added, then the home directory in the
// account database. Empty counts as unset for both variables, and a trailing slash is not doubled
// in the result.
TEST(GuiConfigPath, FollowsTheBaseDirectoryRules) {
    // getpwuid returns storage that a later lookup may overwrite, so the expected path is built as
    // a string of its own before the code under test runs.
    const passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    const std::string account_config = std::string(account->pw_dir) + "/.config/quillet/gui.toml";
    struct Case {
        const char* xdg;   // null: unset
        const char* home;  // null: unset
        std::string expected;
    };
    const Case cases[] = {
        {"/xdg", "/home/u", "/xdg/quillet/gui.toml"},
        {"/xdg/", "/home/u", "/xdg/quillet/gui.toml"},
        {"", "/home/u", "/home/u/.config/quillet/gui.toml"},              // empty: ignored
        {"relative/dir", "/home/u", "/home/u/.config/quillet/gui.toml"},  // relative: ignored
        {nullptr, "/home/u", "/home/u/.config/quillet/gui.toml"},
        {nullptr, "/home/u/", "/home/u/.config/quillet/gui.toml"},
        {nullptr, "", account_config},  // empty HOME: the account's home directory
        {nullptr, nullptr, account_config},
        {"", "", account_config},
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(gui_config_path(), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
    }
}

// Profiles may be written as tables, inline tables or plain arrays. Whole configurations are
// compared, so a field that is filled by mistake shows as well as one that is lost.
TEST(LoadGuiConfig, AcceptsEveryWrittenForm) {
    // Several cases spell this same profile in different syntax, which shows that the forms mean
    // the same thing.
    const ServerProfile four{"a", "https://a", "/a.pem", "t", std::nullopt};
    struct Case {
        const char* name;
        std::string text;
        GuiConfig expected;
    };
    // The initialisers follow the order profiles, active, theme, accent, lang. Unknown keys and
    // sections are skipped, and so is a sixth array element, whatever its type: the 7 is no error.
    // An array of four leaves the fingerprint absent. An empty token is a value, not a missing
    // field, and a repeated name keeps both profiles.
    const Case cases[] = {
        {"theme only", "theme = \"light\"\n", GuiConfig{{}, {}, "light", {}, {}}},
        {"empty file", "", GuiConfig{}},
        {"sections with unknown keys",
         "zoom = 3\nactive = \"a\"\n[extra]\nx = 1\n[[profiles]]\nname = \"a\"\n"
         "server = \"https://a\"\nca = \"/a.pem\"\ntoken = \"t\"\nport = 5\n"
         "[[profiles]]\nname = \"b\"\nserver = \"s\"\nca = \"c\"\ntoken = \"\"\n"
         "fingerprint = \"ab:cd\"\n",
         GuiConfig{{four, {"b", "s", "c", "", "ab:cd"}}, "a", {}, {}, {}}},
        {"inline tables",
         "profiles = [{ name = \"a\", server = \"https://a\", ca = \"/a.pem\", token = \"t\" }]\n"
         "lang = \"en\"\naccent = \"#e5484d\"\n",
         GuiConfig{{four}, {}, {}, "#e5484d", "en"}},
        {"arrays of four, five and six strings",
         "profiles = [[\"a\", \"https://a\", \"/a.pem\", \"t\"],\n"
         "            [\"b\", \"s\", \"c\", \"k\", \"ff\"],\n"
         "            [\"c\", \"s\", \"c\", \"k\", \"ee\", 7]]\n",
         GuiConfig{{four, {"b", "s", "c", "k", "ff"}, {"c", "s", "c", "k", "ee"}}, {}, {}, {}, {}}},
        {"same name twice",
         "profiles = [[\"a\",\"https://a\",\"/a.pem\",\"t\"],"
         "[\"a\",\"https://a\",\"/a.pem\",\"t\"]]\n",
         GuiConfig{{four, four}, {}, {}, {}, {}}},
        {"byte-order mark", "\xEF\xBB\xBFtheme = \"dark\"\n", GuiConfig{{}, {}, "dark", {}, {}}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.write("gui.toml", c.text);
        Result<GuiConfig> loaded = load_gui_config(path);
        // This has to stop the test, because the next line dereferences the result, which holds a
        // configuration only on success.
        ASSERT_TRUE(loaded.ok()) << c.name << ": " << loaded.error();
        EXPECT_EQ(*loaded, c.expected) << c.name;
    }
}

// The full message is compared, so a change of wording or of position in the loader breaks these
// cases.
TEST(LoadGuiConfig, ReportsWhatDoesNotFitWithItsPosition) {
    struct Case {
        std::string text;
        std::string problem;  // the whole text after "invalid GUI config <path>: "
    };
    // Positions count from 1 and point at the offending value: in `theme = 5` the 5 is the ninth
    // character, hence column 9. A missing field has no place of its own, so the table's header is
    // given. Keys are case-sensitive: `Name` is an unknown key, which leaves `name` missing.
    // Integers and booleans are quoted in the message but strings are not, so a token put in the
    // wrong place is not repeated there.
    const Case cases[] = {
        {"[[profiles]]\nname = \"a\"\nserver = \"s\"\nca = \"c\"\n",
         "missing field `token` at line 1, column 1"},
        {"[[profiles]]\nName = \"a\"\nserver = \"s\"\nca = \"c\"\ntoken = \"t\"\n",
         "missing field `name` at line 1, column 1"},
        {"profiles = [[\"a\", \"s\", \"c\"]]\n",
         "invalid length 3, expected struct ServerProfile with 5 elements at line 1, column 13"},
        {"theme = 5\n", "invalid type: integer `5`, expected a string at line 1, column 9"},
        {"\n\nactive = true\n",
         "invalid type: boolean `true`, expected a string at line 3, column 10"},
        {"profiles = \"secret\"\n",
         "invalid type: string, expected a sequence at line 1, column 12"},
        {"profiles = [1]\n",
         "invalid type: integer `1`, expected struct ServerProfile at line 1, column 13"},
        {"profiles = [[\"a\", 2, \"c\", \"d\"]]\n",
         "invalid type: integer `2`, expected a string at line 1, column 19"},
        {"[[profiles]]\nname = \"a\"\nserver = \"s\"\nca = \"c\"\ntoken = [\"t\"]\n",
         "invalid type: sequence, expected a string at line 5, column 9"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.write("gui.toml", c.text);
        Result<GuiConfig> loaded = load_gui_config(path);
        ASSERT_FALSE(loaded.ok()) << c.text;
        EXPECT_EQ(loaded.error(), "invalid GUI config " + path + ": " + c.problem);
    }

    // Text that is not TOML names the reader's problem and the place.
    const std::string path = dir.write("gui.toml", "theme = \"light\"\ntheme = \"dark\"\n");
    Result<GuiConfig> loaded = load_gui_config(path);
    ASSERT_FALSE(loaded.ok());
    EXPECT_TRUE(loaded.error().starts_with("invalid GUI config " + path + ": ")) << loaded.error();
    EXPECT_NE(loaded.error().find("at line 2"), std::string::npos) << loaded.error();
}

// No file simply means that nothing has been saved yet, so defaults are right. Something that
// exists but cannot be read has to be reported, or the defaults would pass for the user's
// settings.
TEST(LoadGuiConfig, UnreachableGivesDefaultsButUnreadableIsAnError) {
    TempDir dir;
    const std::string base = dir.path().string();
    // The first path lacks only the file, the second its directories as well; both count as
    // absent.
    for (const std::string& path : {base + "/missing.toml", base + "/no/such/dir/gui.toml"}) {
        Result<GuiConfig> loaded = load_gui_config(path);
        ASSERT_TRUE(loaded.ok()) << path;
        EXPECT_EQ(*loaded, GuiConfig{});
    }

    fs::create_directory(base + "/gui.toml");
    const std::string fifo = base + "/fifo.toml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reasons cover the kind of file, its encoding and its size. The byte 0xFF never occurs in
    // UTF-8. The huge file is one valid TOML comment of 1 + 1048576 + 1 bytes, two over 1 MiB, so
    // its size alone gets it refused.
    const struct {
        std::string path;
        std::string reason;
    } unreadable[] = {
        {base + "/gui.toml", "Is a directory"},
        {dir.write("binary.toml", "theme = \"\xFF\"\n"), "stream did not contain valid UTF-8"},
        // Neither waits for a writer nor reads without end.
        {fifo, "not a regular file"},
        {dir.write("huge.toml", "#" + std::string(1024 * 1024, 'x') + "\n"), "larger than 1 MiB"},
    };
    for (const auto& c : unreadable) {
        Result<GuiConfig> loaded = load_gui_config(c.path);
        ASSERT_FALSE(loaded.ok()) << c.path;
        // "cannot read" means no usable text was obtained; "invalid GUI config" is kept for text
        // that was read but does not fit.
        EXPECT_EQ(loaded.error(), "cannot read " + c.path + ": " + c.reason);
    }

    // A path that is not UTF-8 is shown with the replacement character.
    const std::string odd = dir.write("odd\xFF.toml", "theme = 1\n");
    // The integer theme is there only to force an error that names the path. The file must be
    // opened by its raw bytes, while the message shows U+FFFD in place of 0xFF and so stays valid
    // UTF-8.
    Result<GuiConfig> odd_loaded = load_gui_config(odd);
    ASSERT_FALSE(odd_loaded.ok());
    EXPECT_TRUE(odd_loaded.error().starts_with("invalid GUI config " + base + "/odd\uFFFD.toml: "))
        << odd_loaded.error();
}

// Absent options are left out altogether, while an empty profile list is still written, as
// `profiles = []`.
TEST(SaveGuiConfig, WritesTheFixedForm) {
    EXPECT_EQ(*gui_config_to_toml(GuiConfig{}), "profiles = []\n");
    EXPECT_EQ(*gui_config_to_toml(GuiConfig{{}, {}, "light", {}, "hu"}),
              "profiles = []\ntheme = \"light\"\nlang = \"hu\"\n");
    // The top-level keys must come before the first [[profiles]] header, because TOML assigns a
    // key that follows a header to that table. A blank line goes before each profile.
    GuiConfig config{{profile("a", "ab:cd"), profile("b")}, "a", {}, "#e5484d", {}};
    EXPECT_EQ(*gui_config_to_toml(config),
              "active = \"a\"\naccent = \"#e5484d\"\n\n"
              "[[profiles]]\nname = \"a\"\nserver = \"https://a.example:50051\"\n"
              "ca = \"/certs/a.pem\"\ntoken = \"token-a\"\nfingerprint = \"ab:cd\"\n\n"
              "[[profiles]]\nname = \"b\"\nserver = \"https://b.example:50051\"\n"
              "ca = \"/certs/b.pem\"\ntoken = \"token-b\"\n");
}

TEST(SaveGuiConfig, RoundTripsEveryField) {
    TempDir dir;
    const std::string path = dir.path().string() + "/gui.toml";
    const std::string awkward = "quote \" backslash \\ tab \t newline \n cr \r del \x7F bell \a ű";
    // The empty fingerprint has to come back as an empty string, not as absent. The two profiles
    // named "a" differ in their fingerprint, so losing, merging or reordering them would show.
    GuiConfig config{
        {profile("a", "ab:cd"), ServerProfile{awkward, awkward, awkward, "", ""}, profile("a")},
        awkward,
        "dark",
        "#ABCDEF",
        "en"};
    ASSERT_TRUE(save_gui_config(config, path).ok());
    Result<GuiConfig> loaded = load_gui_config(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(*loaded, config);

    // Saving defaults over the full file must leave none of the old keys, because a save replaces
    // the content and does not merge with it.
    ASSERT_TRUE(save_gui_config(GuiConfig{}, path).ok());
    EXPECT_EQ(*load_gui_config(path), GuiConfig{});
}

// The file holds tokens, so its mode must be 0600 whatever the umask or the mode of the file it
// replaces.
TEST(SaveGuiConfig, FileIsOwnerOnlyWhateverItWasBefore) {
    TempDir dir;
    const std::string fresh = dir.path().string() + "/fresh/gui.toml";
    // A file requested as 0600 would come out as 0600 & ~0277 = 0400, so the mode given at
    // creation is not enough. A new directory would lose the owner's write bit too, and an
    // ordinary user could then create no file in it.
    const mode_t old_mask = ::umask(0277);  // would strip the owner's write bit from a new file
    // The mask is put back before anything is asserted, because a failed ASSERT leaves the test at
    // once and later tests would inherit the mask.
    const Result<void> saved = save_gui_config(GuiConfig{}, fresh);
    ::umask(old_mask);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(file_mode(fresh), 0600u);

    const std::string existing = dir.write("gui.toml", "theme = \"dark\"\n");
    // Group and others can read the old file; the save must not carry that mode over.
    ASSERT_EQ(::chmod(existing.c_str(), 0644), 0);
    ASSERT_TRUE(save_gui_config(GuiConfig{{}, {}, "light", {}, {}}, existing).ok());
    EXPECT_EQ(file_mode(existing), 0600u);
    EXPECT_EQ(load_gui_config(existing)->theme, "light");
}

TEST(SaveGuiConfig, CreatesMissingDirectories) {
    TempDir dir;
    // None of the three directories exists, so the save has to create each level before it can
    // write.
    const std::string path = dir.path().string() + "/a/b/c/gui.toml";
    ASSERT_TRUE(save_gui_config(GuiConfig{{profile("x")}, "x", {}, {}, {}}, path).ok());
    EXPECT_EQ(load_gui_config(path)->active, "x");
    // The single entry is gui.toml itself. A plain save leaves no lock file either, unlike
    // update_gui_config.
    EXPECT_EQ(entries_in(dir.path() / "a/b/c"), 1u);  // no temporary file left behind

    // A regular file stands where a directory is needed, so the directory cannot be created. The
    // error is the bare system text, without the path that load errors carry.
    const std::string blocked = dir.write("file", "") + "/gui.toml";
    const Result<void> failed = save_gui_config(GuiConfig{}, blocked);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Not a directory");
}

// Both kinds of failure are covered: a configuration refused because it has no TOML form, and a
// write cut short by the system. Either way the old bytes must survive exactly.
TEST(SaveGuiConfig, FailureLeavesTheOldFileAsItWas) {
    TempDir dir;
    const std::string old_text =
        "active = \"keep\"\n\n[[profiles]]\nname = \"keep\"\n"
        "server = \"s\"\nca = \"c\"\ntoken = \"t\"\n";
    const std::string path = dir.write("gui.toml", old_text);

    // A path that cannot be written as TOML text.
    GuiConfig bad_path{{profile("x")}, {}, {}, {}, {}};
    // TOML text must be UTF-8. Putting a replacement character here, as error messages do, would
    // save a path that names a different file, so the save is refused.
    bad_path.profiles[0].ca = "/certs/\xFF.pem";
    const Result<void> refused = save_gui_config(bad_path, path);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "path contains invalid UTF-8 characters");
    EXPECT_EQ(read_file(path), old_text);

    // A write that fails half-way, over a file that loads and over one that does not.
    GuiConfig large;
    // A single profile already takes more than 64 bytes, so the limit is reached early and most of
    // the text remains unwritten.
    for (int i = 0; i < 200; ++i)
        large.profiles.push_back(profile("server-" + std::to_string(i)));
    // The second text lacks server, ca and token, so a successful save would set it aside as
    // gui.toml.invalid. A failed save must not have done that already.
    for (const std::string& old : {old_text, std::string("[[profiles]]\nname = \"broken\"\n")}) {
        dir.write("gui.toml", old);
        const Result<void> cut = save_with_file_size_limit(large, path);
        ASSERT_FALSE(cut.ok());
        EXPECT_EQ(cut.error(), "File too large");
        EXPECT_EQ(read_file(path), old);
        EXPECT_EQ(entries_in(dir.path()), 1u);  // no partial temporary file, nothing moved aside
    }
}

// Saving over a file that does not load would destroy what the user typed, so its content is kept
// under the name with .invalid added.
TEST(SaveGuiConfig, KeepsAFileThatDidNotLoadAsInvalid) {
    TempDir dir;
    const std::string path = dir.write("gui.toml", "[[profiles]]\nname = \"hand edit\"\n");
    // Only one broken file is kept: this older one has to give way to the newer.
    dir.write("gui.toml.invalid", "an older broken file");
    fs::permissions(path, fs::perms(0644));  // a hand-made file, readable by everyone
    ASSERT_FALSE(load_gui_config(path).ok());

    ASSERT_TRUE(save_gui_config(GuiConfig{{}, {}, "light", {}, {}}, path).ok());
    EXPECT_EQ(read_file(path + ".invalid"), "[[profiles]]\nname = \"hand edit\"\n");
    EXPECT_EQ(fs::status(path + ".invalid").permissions(), fs::perms(0600))
        << "it holds the tokens, as gui.toml does";
    EXPECT_EQ(load_gui_config(path)->theme, "light");

    // A file that loads is simply replaced.
    fs::remove(path + ".invalid");
    // The file in place is now the valid one saved above. The earlier .invalid was removed first,
    // so its absence afterwards speaks for this save alone.
    ASSERT_TRUE(save_gui_config(GuiConfig{}, path).ok());
    EXPECT_FALSE(fs::exists(path + ".invalid"));

    // A file that is not UTF-8 did not load either, so it is kept too.
    dir.write("gui.toml", "theme = \"\xFF\"\n");
    // This content is refused while reading, before any TOML is parsed, so keeping the file must
    // depend on the load failing and not on the kind of error.
    ASSERT_TRUE(save_gui_config(GuiConfig{}, path).ok());
    EXPECT_EQ(read_file(path + ".invalid"), "theme = \"\xFF\"\n");
}

// Renaming a new file over the link would turn it into a regular file and leave the target stale.
// The save has to act on the target, which also receives the 0600 mode.
TEST(SaveGuiConfig, WritesThroughASymbolicLink) {
    TempDir dir;
    const std::string target = dir.write("dotfiles/gui.toml", "theme = \"dark\"\n");
    const std::string link = dir.path().string() + "/gui.toml";
    fs::create_symlink(target, link);
    ASSERT_TRUE(save_gui_config(GuiConfig{{}, {}, "light", {}, {}}, link).ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(load_gui_config(target)->theme, "light");
    EXPECT_EQ(file_mode(target), 0600u);
}

// A directory does not load either, yet it is not moved aside as a broken file would be. The
// single entry shows that no temporary or .invalid file was left.
TEST(SaveGuiConfig, ADirectoryInThePlaceIsAnError) {
    TempDir dir;
    const std::string path = dir.path().string() + "/gui.toml";
    fs::create_directory(path);
    EXPECT_FALSE(save_gui_config(GuiConfig{}, path).ok());
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

// Keeps the file's order and any duplicates, so a comparison also notices a profile that was moved
// or added twice.
std::vector<std::string> names_of(const GuiConfig& config) {
    std::vector<std::string> names;
    for (const ServerProfile& p : config.profiles)
        names.push_back(p.name);
    return names;
}

// The profile is captured by value, so the edit does not depend on the caller's object. It is
// copied in, not moved, so applying the edit again would add it again.
GuiConfigEdit adding(ServerProfile added) {
    return [added](GuiConfig& config) { config.profiles.push_back(added); };
}

// Two savers that each loaded the file before the other saved: the second keeps the first's
// server, and the file is what both changes make of it.
TEST(UpdateGuiConfig, AppliesTheChangeToWhatTheFileHoldsNow) {
    TempDir dir;
    const std::string path = dir.path().string() + "/quillet/gui.toml";
    const GuiConfig start{{profile("accA"), profile("accB")}, "accA", {}, {}, {}};
    ASSERT_TRUE(save_gui_config(start, path).ok());

    // The third argument of update_gui_config is the saver's own configuration with its change
    // already made. It is written only if the file does not load.
    GuiConfig first = start;
    first.profiles.push_back(profile("accC", "aa:bb"));
    Result<GuiConfigUpdated> saved =
        update_gui_config(path, adding(profile("accC", "aa:bb")), first);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_FALSE(saved->kept_aside);
    // The returned stamp belongs to the file as just written, so it equals one taken now as long
    // as nobody else has saved.
    EXPECT_EQ(saved->stamp, gui_config_stamp(path));

    // Writing this configuration as it stands would drop accC. Applying the edit to the file's own
    // content gives accA, accB, accC and the light theme.
    GuiConfig second = start;  // never saw accC
    second.theme = "light";
    saved = update_gui_config(
        path, [](GuiConfig& c) { c.theme = "light"; }, second);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(names_of(saved->config), (std::vector<std::string>{"accA", "accB", "accC"}));
    EXPECT_EQ(saved->config.profiles[2], profile("accC", "aa:bb")) << "with its token and pin";
    EXPECT_EQ(saved->config.theme, "light");
    EXPECT_EQ(*load_gui_config(path), saved->config);
    EXPECT_EQ(file_mode(path), 0600u);
    // The lock file remains after the save and is as private as the configuration.
    EXPECT_EQ(file_mode(path + ".lock"), 0600u);

    // A file that no longer loads: the saver's own configuration is written, the file kept.
    dir.write("quillet/gui.toml", "profiles = [ broken");
    saved = update_gui_config(
        path, [](GuiConfig& c) { c.lang = "en"; }, second);
    ASSERT_TRUE(saved.ok()) << saved.error();
    // The edit is not applied to the fallback: `second` has no lang, and neither does the result.
    // A caller must therefore include its change in the configuration it passes.
    EXPECT_EQ(saved->config, second);
    EXPECT_TRUE(saved->kept_aside);
    EXPECT_EQ(*load_gui_config(path), second);
    EXPECT_EQ(read_file(path + ".invalid"), "profiles = [ broken");
}

// Saves of several windows at the same moment never interleave: every server whose save said
// it was saved is there, and nothing else. A save may be kept waiting past the lock's limit
// while the others take the lock one after another (under a loaded machine four savers of 25
// saves each can), and then says so and changes nothing.
TEST(UpdateGuiConfig, SavesAtTheSameMomentAllStay) {
    TempDir dir;
    const std::string path = dir.path().string() + "/gui.toml";
    constexpr int kSavers = 4;
    constexpr int kSaves = 25;
    std::vector<std::thread> savers;
    // Each thread touches only the slot with its own number, and both vectors have their full size
    // before any thread starts, so no mutex is needed.
    std::vector<std::vector<std::string>> saved_names(kSavers);
    std::vector<std::string> errors(kSavers);
    for (int t = 0; t < kSavers; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds because every thread is joined before those objects
        // go away.
        savers.emplace_back([&, t] {
            // An unexpected error ends this saver's loop; a lock timeout does not, and the next
            // save is tried. Errors are collected here and checked after the join.
            for (int i = 0; i < kSaves && errors[t].empty(); ++i) {
                // Saver and round make each name unique, such as "w2-7", so a lost or doubled save
                // can be told apart.
                const ServerProfile added =
                    profile("w" + std::to_string(t) + "-" + std::to_string(i));
                // The empty fallback makes interference visible: a reader that met a half-written
                // file would start again from nothing, and the names saved before would be missing
                // at the end.
                Result<GuiConfigUpdated> saved =
                    update_gui_config(path, adding(added), GuiConfig{});
                if (saved.ok()) {
                    saved_names[t].push_back(added.name);
                } else if (saved.error() != kLockHeldTooLong) {
                    errors[t] = saved.error();
                }
            }
        });
    }
    for (std::thread& saver : savers)
        saver.join();
    for (const std::string& error : errors)
        EXPECT_EQ(error, "");
    Result<GuiConfig> file = load_gui_config(path);
    ASSERT_TRUE(file.ok()) << file.error();
    std::vector<std::string> expected;
    for (const auto& names : saved_names) {
        expected.insert(expected.end(), names.begin(), names.end());
    }
    std::vector<std::string> held = names_of(*file);
    // The order in the file depends on who got the lock when, so both lists are sorted. Duplicates
    // survive sorting and would still show.
    std::sort(expected.begin(), expected.end());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, expected);
    // If every save had timed out, both lists would be empty and equal, and the comparison above
    // would prove nothing.
    EXPECT_FALSE(held.empty());
}

// A program that holds the lock and does not let go is waited for a while, then the save
// fails with why, leaving the file as it was.
TEST(UpdateGuiConfig, ALockHeldTooLongFailsTheSave) {
    TempDir dir;
    const std::string path = dir.write("gui.toml", "theme = \"dark\"\n");
    // An flock lock belongs to the open file description, so a second open of the same file
    // conflicts even within one process. That lets the test play the other program itself; closing
    // the descriptor releases the lock.
    const int held = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    Result<GuiConfigUpdated> saved = update_gui_config(
        path, [](GuiConfig& c) { c.theme = "light"; }, GuiConfig{{}, {}, "light", {}, {}});
    ::close(held);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), kLockHeldTooLong);
    // The fallback says "light", so the old text also shows that a timeout does not lead to the
    // fallback being written.
    EXPECT_EQ(read_file(path), "theme = \"dark\"\n");
}

}  // namespace
}  // namespace quillet
