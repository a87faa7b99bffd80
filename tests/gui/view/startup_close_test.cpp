// The real program against daemons that never answer: its window still shows at once, and
// closing the window ends the process at once, whatever connection, probe or call is in flight.
//
// The bounds here are far above what the program needs and far below the faults they catch: a
// window that waited for the connection attempt to give up (about 20 s), a close that waited for
// the attempts in flight to wind down. How long closing takes is measured, and held against its
// aim, by bench/startup_close.sh, not here.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <signal.h>

#include <filesystem>
#include <fstream>

#include "eventually.hpp"
#include "program_probe.hpp"
#include "test_daemon.hpp"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using testing::DeadListener;
using testing::ProbeServer;
using testing::ProgramRun;

constexpr auto kStartLimit = 60s;      // an ASan build on a busy machine starts slowly
constexpr auto kCloseWaitLimit = 10s;  // a close that waits for an attempt to give up misses it

TEST(ProgramStartup, WindowShowsAtOnceWhenTheDaemonNeverAnswers) {
    testing::TestDaemon daemon;  // only its CA file is used
    const struct {
        const char* name;
        DeadListener::Kind kind;
        int launches;
    } cases[] = {
        {"address that drops packets", DeadListener::Kind::kFullQueue, 20},
        {"TLS never answered", DeadListener::Kind::kSilent, 5},
    };
    for (const auto& c : cases) {
        DeadListener listener(c.kind);
        testing::TempDir home;
        testing::write_program_config(home, daemon.ca_file(), {{"dead", listener.url()}}, "dead");
        for (int launch = 1; launch <= c.launches; ++launch) {
            ProgramRun program(QUILLET_PROGRAM, home);
            const auto built = program.wait_for_stage("window built", kStartLimit);
            ASSERT_TRUE(built) << c.name << ", launch " << launch << ": " << program.errors();
            // A window held back until the attempt gives up shows after some 20 s; how soon it
            // shows is measured by bench/startup_close.sh.
            const auto shown = program.wait_for_stage("window shown", 10s);
            ASSERT_TRUE(shown) << c.name << ", launch " << launch << ": no window in 10 s";
        }
    }
}

TEST(ProgramClosing, EndsAtOnceWhateverIsInFlight) {
    testing::VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
    testing::TestDaemon daemon;
    DeadListener dropping(DeadListener::Kind::kFullQueue);
    DeadListener silent(DeadListener::Kind::kSilent);
    const std::vector<ProbeServer> servers = {
        {"dropping", dropping.url()}, {"silent", silent.url()}, {"stalling", daemon.url()}};
    const struct {
        const char* name;
        const char* active;        // empty: the Servers dialog opens and probes every server
        const char* stalled_call;  // the daemon holds every call of this operation
    } cases[] = {
        {"connect attempt to an address that drops packets", "dropping", ""},
        {"TLS handshake never answered", "silent", ""},
        {"stalled first page", "stalling", "ListTorrents"},
        {"probes in flight (Servers dialog)", "", "GetStatus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stalled = c.stalled_call;
        if (!stalled.empty()) {
            for (int i = 0; i < 8; ++i) {
                daemon.next_reply(stalled, testing::Reply::stall());
            }
        }
        testing::TempDir home;
        testing::write_program_config(home, daemon.ca_file(), servers, c.active);
        ProgramRun program(QUILLET_PROGRAM, home, display.name());
        ASSERT_TRUE(program.wait_for_stage("window shown", kStartLimit)) << program.errors();
        if (!stalled.empty()) {
            // The program's output is read meanwhile, so that it never blocks on it.
            testing::eventually([&] { return daemon.stalled() != 0; },
                                [&] { program.wait_for_stage("never", 20ms); }, 20s);
            ASSERT_GT(daemon.stalled(), 0u) << "no " << stalled << " call reached the daemon";
        }
        // One request, as one click: a program that ignores it is still running at the end.
        const ProgramRun::Closed closed = program.close_and_wait(kCloseWaitLimit);
        EXPECT_EQ(closed.status, 0) << program.errors();
        daemon.release_stalled();
    }
}

// The tool itself: the program it started, and a copy of itself that the program forked and
// that hangs, are gone once the run is over, also when the test failed half-way.
std::string process_state(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? "" : text.substr(close + 2, 1);
}

bool ends_soon(const std::string& pid) {
    return testing::eventually([&] {
        const std::string state = process_state(pid);
        return state.empty() || state == "Z";  // gone, or ended and waiting to be reaped
    });
}

// A stand-in program that forks a copy of itself which stays, then waits; both write their ids.
std::string stand_in_program(const testing::TempDir& folder) {
    const std::string dir = folder.path().string();
    const std::string script =
        folder.write("stand-in.sh", "#!/bin/sh\n(echo $(exec sh -c 'echo $PPID') > '" + dir +
                                        "/helper.pid'; while :; do sleep 1; done) &\necho $$ > '" +
                                        dir + "/program.pid'\nwhile :; do sleep 1; done\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

std::string wait_for_id(const testing::TempDir& folder, const char* name) {
    std::string id;
    if (!testing::eventually([&] {
            id = testing::read_file(folder.path() / name);
            return !id.empty() && id.back() == '\n';
        })) {
        return "";
    }
    id.pop_back();
    return id;
}

TEST(ProgramRunTool, EndsTheProgramAndWhatItForkedWhenTheTestGoesOn) {
    testing::TempDir folder;
    {
        ProgramRun program(stand_in_program(folder), folder);
        ASSERT_FALSE(program.wait_for_stage("window shown", 200ms));  // a failed step, as in a test
        ASSERT_FALSE(wait_for_id(folder, "program.pid").empty());
        ASSERT_FALSE(wait_for_id(folder, "helper.pid").empty());
    }
    for (const char* name : {"program.pid", "helper.pid"}) {
        const std::string id = wait_for_id(folder, name);
        const bool ended = ends_soon(id);
        EXPECT_TRUE(ended) << name;
        if (!ended) {
            ::kill(std::stoi(id), SIGKILL);  // still ours: a failed check leaves nothing behind
        }
    }
}

// Started where no display can be opened, the program names what is missing for each display
// the environment names, never asks for a variable that is set, and ends with a failure status;
// Qt's advice to reinstall is not passed on. Qt picks its platform as on a desktop.
TEST(ProgramStartup, WithoutADisplaySaysWhatIsMissing) {
    testing::TempDir home;
    const bool wayland_plugin =
        QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                          QStringLiteral("/platforms/libqwayland-generic.so"));
    const std::string no_wayland = "quillet-test-no-such-wayland-display";
    const struct {
        const char* x11;  // null: not set
        const char* wayland;
        std::string error;
        const char* platform = nullptr;  // QT_QPA_PLATFORM; null: not set
        const char* lang = "en";
        bool runtime_dir = true;  // XDG_RUNTIME_DIR set
    } cases[] = {
        {nullptr, nullptr,
         "Error: cannot open the display: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is "
         "set; start the program from a desktop session\n"},
        {nullptr, no_wayland.c_str(),
         "Error: cannot open the display: " +
             (wayland_plugin ? "the Wayland display " + no_wayland + " does not answer"
                             : "WAYLAND_DISPLAY is " + no_wayland +
                                   ", but Qt's Wayland platform plugin is not installed (Debian's "
                                   "package qt6-wayland, which scripts/setup.sh installs)") +
             ", and DISPLAY (X11) is not set\n"},
        {":4711", nullptr,
         "Error: cannot open the display: the X11 display :4711 does not answer\n"},
        // Without XDG_RUNTIME_DIR a Wayland display's name leads nowhere.
        {nullptr, no_wayland.c_str(),
         "Error: cannot open the display: " +
             (wayland_plugin ? "the Wayland display " + no_wayland +
                                   " cannot be found: XDG_RUNTIME_DIR is not set"
                             : "WAYLAND_DISPLAY is " + no_wayland +
                                   ", but Qt's Wayland platform plugin is not installed (Debian's "
                                   "package qt6-wayland, which scripts/setup.sh installs)") +
             ", and DISPLAY (X11) is not set\n",
         nullptr, "en", false},
        // Only X11 asked for: the Wayland display the environment names was never tried.
        {":4711", no_wayland.c_str(),
         "Error: cannot open the display: the X11 display :4711 does not answer\n", "xcb"},
        {":4711", nullptr,
         "Error: nem nyitható meg a kijelző: a(z) :4711 X11-kijelző nem válaszol\n", nullptr, "hu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           QString::fromStdString((home.path() / "config").string()));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (c.platform) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromUtf8(c.platform));
        }
        environment.insert(QStringLiteral("QUILLET_LANG"), QString::fromUtf8(c.lang));
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (c.runtime_dir) {
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                               QString::fromStdString(home.path().string()));
        }
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("DISPLAY"));
        if (c.x11) {
            environment.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(c.x11));
        }
        if (c.wayland) {
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromUtf8(c.wayland));
        }
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QUILLET_PROGRAM), {});
        ASSERT_TRUE(program.waitForFinished(60'000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(program.exitCode(), 0);
        const std::string errors = program.readAllStandardError().toStdString();
        // The Wayland library may say something of its own first.
        EXPECT_TRUE(errors.ends_with(c.error)) << errors;
        EXPECT_EQ(errors.find("einstall"), std::string::npos) << errors;
    }
}

}  // namespace
}  // namespace quillet
