// Two windows on one gui.toml, and a program holding its lock: each save changes only what its
// window changed, each window follows what the other saved, a hand-broken file is told, and no
// save waits in the update step.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/client_config.hpp"
#include "core_fixture.hpp"
#include "one_thread.hpp"
#include "quillet/i18n/i18n.hpp"
#include "theme/palette.hpp"

namespace quillet::testing {
namespace {

using namespace std::chrono_literals;

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One window: its state, its platform writing the real file, and its runtime.
struct Window {
    TestPlatform platform;
    App app{platform};
    HeadlessRuntime runtime{app, platform};

    explicit Window(const std::string& path) {
        platform.write_files = true;
        app = App::create(platform, {}, path);
        runtime.spawn(watch_client_config());
    }
    void send(Message message) { runtime.send(std::move(message)); }
    void settle() { runtime.run_work(); }
    // A second goes by: the window looks at the file.
    void wait_a_second() {
        runtime.advance(1s);
        runtime.run_work();
    }
};

struct TwoWindowsTest : ::testing::Test {
    TempDir dir;
    TestDaemon daemon;
    const std::string path = (dir.path() / "quillet" / "gui.toml").string();
    const Language language = current_language();

    TwoWindowsTest() {
        GuiConfig start;
        start.profiles = {profile_for(daemon, "accA", true), profile_for(daemon, "accB", true)};
        start.active = "accA";
        start.theme = "dark";
        start.accent = "#3e63dd";
        EXPECT_TRUE(save_gui_config(start, path).ok());
    }
    ~TwoWindowsTest() override {
        theme::set_palette(palette_for_config(GuiConfig{}));
        set_language(language);
    }

    GuiConfig file() {
        Result<GuiConfig> loaded = load_gui_config(path);
        EXPECT_TRUE(loaded.ok()) << loaded.error();
        return loaded.ok() ? *loaded : GuiConfig{};
    }

    // "Test & save" of a new server in the window's Servers dialog.
    void save_server(Window& window, const std::string& name) {
        window.send(Message::ServerFieldChanged{ServerField::Name, name});
        window.send(Message::ServerFieldChanged{ServerField::Server, daemon.url()});
        window.send(Message::ServerFieldChanged{ServerField::Ca, daemon.ca_file()});
        window.send(Message::ServerFieldChanged{ServerField::Token, daemon.token()});
        window.send(Message::TestAndSaveClicked{});
        window.settle();
    }
};

// A theme click saves the theme, an accent click the accent and a language click the language:
// the other window's choice of the others stays, clicked in turn or at the same moment (either
// save reaching the file first). Each window shows its own choices.
TEST_F(TwoWindowsTest, ThemeAndAccentClicksKeepTheOtherWindowsChoices) {
    Window one(path);
    Window two(path);
    one.send(Message::ThemeChanged{"light"});
    one.settle();
    two.send(Message::AccentChanged{"#46a758"});
    two.settle();
    EXPECT_EQ(file().theme, "light");
    EXPECT_EQ(file().accent, "#46a758");
    two.send(Message::LanguageChanged{"en"});
    two.settle();
    one.send(Message::AccentChanged{"#e54d2e"});
    one.settle();
    EXPECT_EQ(file().theme, "light");
    EXPECT_EQ(file().accent, "#e54d2e");
    EXPECT_EQ(file().lang, "en");

    for (const bool two_first : {true, false}) {
        SCOPED_TRACE(two_first ? "window two's save first" : "window one's save first");
        one.send(Message::ThemeChanged{two_first ? "dark" : "light"});
        two.send(Message::AccentChanged{two_first ? "#46a758" : "#e54d2e"});
        if (two_first) {
            two.settle();
        }
        one.settle();
        two.settle();
        EXPECT_EQ(file().theme, two_first ? "dark" : "light");
        EXPECT_EQ(file().accent, two_first ? "#46a758" : "#e54d2e");
        EXPECT_EQ(file().lang, "en");
    }
    one.wait_a_second();
    two.wait_a_second();
    EXPECT_EQ(one.app.config.accent, "#e54d2e") << "its own, not the file's";
    EXPECT_EQ(two.app.config.theme, "dark") << "as it started";
    EXPECT_EQ(names_of(one.app.config.profiles), names_of(file().profiles));
}

// A server saved, and one deleted, in one window are listed by the other within a second: its
// saved servers, its Servers rows and its active server; a file that did not change is not read.
TEST_F(TwoWindowsTest, WhatOneWindowSavesTheOtherShowsWithinASecond) {
    Window one(path);
    Window two(path);
    two.send(Message::OpenServers{});
    two.settle();
    one.send(Message::OpenServers{});
    save_server(one, "accC");
    ASSERT_EQ(names_of(file().profiles), (std::vector<std::string>{"accA", "accB", "accC"}))
        << one.app.server_status;

    two.wait_a_second();
    EXPECT_EQ(names_of(two.app.config.profiles),
              (std::vector<std::string>{"accA", "accB", "accC"}));
    EXPECT_EQ(row_names(two.app), (std::vector<std::string>{"accA", "accB", "accC"}));
    EXPECT_EQ(*find_profile(two.app.config, "accC"), *find_profile(file(), "accC"));

    one.send(Message::DeleteServerClicked{"accA"});
    one.settle();
    two.wait_a_second();
    EXPECT_EQ(row_names(two.app), (std::vector<std::string>{"accB", "accC"}));
    EXPECT_EQ(file().active, "accC") << "window one moved to its new server";
    EXPECT_EQ(two.app.config.active, "accC");

    const std::uint64_t readings = two.app.config_saves.file_reading;
    two.wait_a_second();
    EXPECT_EQ(two.app.config_saves.file_reading, readings) << "unchanged: not read again";
    one.wait_a_second();
    EXPECT_EQ(row_names(one.app), (std::vector<std::string>{"accB", "accC"}));
}

// gui.toml broken by hand while two windows run: the window that finds it says so in its
// status line, naming the file that will be kept aside, and keeps its servers; its next save
// keeps the broken text aside and writes its servers, the other window's saved one included.
TEST_F(TwoWindowsTest, AHandBrokenFileIsToldAndNoServerIsDropped) {
    Window one(path);
    Window two(path);
    save_server(two, "accC");
    one.wait_a_second();
    ASSERT_EQ(names_of(one.app.config.profiles),
              (std::vector<std::string>{"accA", "accB", "accC"}));

    const std::string broken = "profiles = [ broken by hand\n";
    { std::ofstream(path) << broken; }
    one.wait_a_second();
    ASSERT_TRUE(one.app.notice.has_value());
    EXPECT_NE(one.app.notice->text.find(path + ".invalid"), std::string::npos)
        << one.app.notice->text;
    EXPECT_NE(one.app.notice->text.find("invalid GUI config " + path), std::string::npos);
    EXPECT_EQ(names_of(one.app.config.profiles),
              (std::vector<std::string>{"accA", "accB", "accC"}));

    one.send(Message::ThemeChanged{"light"});
    one.settle();
    EXPECT_EQ(read_text(path + ".invalid"), broken);
    EXPECT_EQ(names_of(file().profiles), (std::vector<std::string>{"accA", "accB", "accC"}));
    EXPECT_EQ(one.app.notice->text,
              tr_fmt("{} did not load and is kept as {}; this window's servers are saved",
                     {path, path + ".invalid"}));
    two.wait_a_second();
    EXPECT_EQ(names_of(two.app.config.profiles),
              (std::vector<std::string>{"accA", "accB", "accC"}));
    EXPECT_EQ(two.app.config.theme, "dark");
}

// Another program holds the lock: the Servers saves and the Appearance saves are work for the
// pool, so the update step returns at once; each failure names the file and the reason in the
// window's language; the list shows what the file holds (a deleted server listed again, a new
// one gone), and the appearance is saved once the lock is free.
TEST_F(TwoWindowsTest, ALockHeldByAnotherProgramHoldsNoUpdateStep) {
    Window one(path);
    one.send(Message::OpenServers{});
    one.settle();
    const int held = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    for (const Language shown : {Language::English, Language::Hungarian}) {
        set_language(shown);
        const std::string why =
            tr_fmt("cannot save {}: {}", {path, std::string(tr(kLockHeldTooLong))});
        const std::size_t tried = one.platform.saved_configs.size();
        one.send(Message::DeleteServerClicked{"accA"});
        ASSERT_EQ(one.runtime.queued_work().size(), 1u) << "the save waits for the pool";
        EXPECT_EQ(one.platform.saved_configs.size(), tried) << "the file is not touched yet";
        EXPECT_EQ(row_names(one.app), (std::vector<std::string>{"accB"}));
        one.settle();
        EXPECT_EQ(one.app.server_status, tr_fmt("{} is not deleted: {}", {"accA", why}));
        EXPECT_EQ(row_names(one.app), (std::vector<std::string>{"accA", "accB"}));
        EXPECT_EQ(one.app.config.active, "accA");

        save_server(one, "accC");
        EXPECT_EQ(one.app.server_status, tr_fmt("{} is not saved: {}", {"accC", why}));
        EXPECT_EQ(row_names(one.app), (std::vector<std::string>{"accA", "accB"}));
        EXPECT_EQ(one.app.connection_state, ConnectionState::Idle);
    }
    const std::string why = tr_fmt("cannot save {}: {}", {path, std::string(tr(kLockHeldTooLong))});
    const std::size_t tried = one.platform.saved_configs.size();
    one.send(Message::ThemeChanged{"light"});
    EXPECT_EQ(one.platform.saved_configs.size(), tried) << "the file is not touched yet";
    one.settle();
    ASSERT_TRUE(one.app.notice.has_value());
    EXPECT_EQ(one.app.notice->text, tr_fmt("The appearance is not saved: {}", {why}));
    EXPECT_EQ(one.app.config.theme, "light") << "in force all the same";

    ::close(held);
    one.wait_a_second();  // the look at the file tries again
    EXPECT_EQ(file().theme, "light");
    EXPECT_EQ(names_of(file().profiles), (std::vector<std::string>{"accA", "accB"}));
    EXPECT_TRUE(one.app.config_saves.unsaved.empty());
}

// A configuration folder that its user may not write to, for real: the window's saves run as an
// unprivileged user (in a child, so that the test's own user stays), whom the folder's
// permissions bind. Each failure names the file and the reason in the window's language, the
// file stays as it was, and what was clicked stays in force.
TEST_F(TwoWindowsTest, AReadOnlyFolderIsToldWithTheFileInTheWindowsLanguage) {
    constexpr uid_t kNobody = 65534;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // The folders above it are opened for the user to pass through.
    for (std::filesystem::path up = folder.parent_path(); up != up.root_path();
         up = up.parent_path()) {
        struct stat seen {};
        if (::stat(up.c_str(), &seen) == 0 && (seen.st_mode & S_IXOTH) == 0) {
            ASSERT_EQ(::chmod(up.c_str(), (seen.st_mode & 07777) | S_IXOTH), 0) << up;
        }
    }
    const std::string before = read_text(path);
    in_one_thread([&] {
        ASSERT_EQ(::setgid(kNobody), 0);
        ASSERT_EQ(::setuid(kNobody), 0);
        Window one(path);
        ASSERT_EQ(names_of(one.app.config.profiles), (std::vector<std::string>{"accA", "accB"}));
        for (const Language shown : {Language::English, Language::Hungarian}) {
            set_language(shown);
            const std::string theme = shown == Language::English ? "light" : "dark";
            one.send(Message::ThemeChanged{theme});
            one.settle();
            ASSERT_TRUE(one.app.notice.has_value());
            EXPECT_EQ(one.app.notice->text,
                      tr_fmt("The appearance is not saved: {}",
                             {tr_fmt("cannot save {}: {}",
                                     {path, std::string(tr("Permission denied"))})}));
            EXPECT_EQ(one.app.config.theme, theme) << "in force all the same";
        }
        EXPECT_NE(tr("Permission denied"), std::string_view("Permission denied"));
    });
    EXPECT_EQ(read_text(path), before);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);  // for the folder's removal
}

}  // namespace
}  // namespace quillet::testing
