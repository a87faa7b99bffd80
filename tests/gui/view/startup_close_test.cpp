// The real program against daemons that never answer: its window still shows at once, and
// closing the window ends the process at once, whatever connection, probe or call is in flight.
//
// The bounds here are far above what the program needs (bench/startup_close.sh measures that)
// and far below the faults they catch: a window that waited for the connection attempt to give
// up (about 20 s), a close that waited for the attempts in flight to wind down.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "program_probe.hpp"
#include "test_daemon.hpp"

namespace quillet {
namespace {

using namespace std::chrono_literals;
using testing::DeadListener;
using testing::ProbeServer;
using testing::ProgramRun;

constexpr auto kStartLimit = 60s;  // an ASan build on a busy machine starts slowly
constexpr double kShownAfterBuiltBoundMs = 3000;
constexpr double kCloseBoundMs = 1500;
constexpr auto kCloseWaitLimit = 10s;  // past the bound, so a slow close shows its time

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
            // A window held back until the attempt gives up shows after some 20 s.
            const auto shown = program.wait_for_stage("window shown", 10s);
            ASSERT_TRUE(shown) << c.name << ", launch " << launch << ": no window in 10 s";
            EXPECT_LT(*shown - *built, kShownAfterBuiltBoundMs) << c.name << ", launch " << launch;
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
            QElapsedTimer waited;
            waited.start();
            while (daemon.stalled() == 0 && waited.elapsed() < 20000) {
                program.wait_for_stage("never", 20ms);
            }
            ASSERT_GT(daemon.stalled(), 0u) << "no " << stalled << " call reached the daemon";
        }
        // One request, as one click: a program that ignores it is still running at the end.
        const ProgramRun::Closed closed = program.close_and_wait(kCloseWaitLimit);
        EXPECT_EQ(closed.status, 0) << program.errors();
        EXPECT_LT(closed.ms_after_request, kCloseBoundMs);
        daemon.release_stalled();
    }
}

}  // namespace
}  // namespace quillet
