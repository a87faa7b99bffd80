// Start-up and closing of the real program against daemons that never answer, under Xvfb:
// the time from "window built" to "window shown" over many launches against an address that
// drops packets (aim: under 200 ms each time), and the time from the window manager's close
// request to the end of the process with a connection attempt, a TLS handshake, a call or the
// Servers dialog's probes in flight (aim: under 500 ms each). Run by bench/startup_close.sh.
//
//   bench_startup_close [--launches N] [--closes N]
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_probe.hpp"
#include "test_daemon.hpp"

namespace {

using namespace std::chrono_literals;
using quillet::testing::DeadListener;
using quillet::testing::ProgramRun;

constexpr double kAimShownMs = 200;
constexpr double kAimCloseMs = 500;

struct Figures {
    std::vector<double> values;
    int failures = 0;
};

void print(const char* name, Figures figures, double aim) {
    std::sort(figures.values.begin(), figures.values.end());
    if (figures.values.empty()) {
        std::printf("%-52s no figures (%d failed)\n", name, figures.failures);
        return;
    }
    const double median = figures.values[figures.values.size() / 2];
    const double worst = figures.values.back();
    std::printf("%-52s n=%zu median=%.1f ms max=%.1f ms failed=%d  aim: every one < %.0f ms: %s\n",
                name, figures.values.size(), median, worst, figures.failures, aim,
                worst < aim && figures.failures == 0 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    int launches = 20;
    int closes = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--launches") {
            launches = std::atoi(argv[i + 1]);
        } else if (arg == "--closes") {
            closes = std::atoi(argv[i + 1]);
        }
    }
    quillet::testing::VirtualDisplay display;
    if (display.name().empty()) {
        std::fprintf(stderr, "bench_startup_close: Xvfb did not start\n");
        return 1;
    }
    quillet::testing::TestDaemon daemon;
    DeadListener dropping(DeadListener::Kind::kFullQueue);
    DeadListener silent(DeadListener::Kind::kSilent);
    const std::vector<quillet::testing::ProbeServer> servers = {
        {"dropping", dropping.url()}, {"silent", silent.url()}, {"stalling", daemon.url()}};

    Figures shown;
    {
        quillet::testing::TempDir home;
        quillet::testing::write_program_config(home, daemon.ca_file(), servers, "dropping");
        for (int i = 0; i < launches; ++i) {
            ProgramRun program(QUILLET_PROGRAM, home, display.name());
            const auto built = program.wait_for_stage("window built", 30s);
            const auto up = built ? program.wait_for_stage("window shown", 30s) : std::nullopt;
            if (up) {
                shown.values.push_back(*up - *built);
            } else {
                ++shown.failures;
            }
        }
    }
    print("window built -> shown, address dropping packets", shown, kAimShownMs);

    const struct {
        const char* name;
        const char* active;
        const char* stalled_call;
    } cases[] = {
        {"close, connect attempt in flight (dropped packets)", "dropping", ""},
        {"close, TLS handshake never answered", "silent", ""},
        {"close, stalled call (first page)", "stalling", "ListTorrents"},
        {"close, Servers dialog probes in flight", "", "GetStatus"},
    };
    for (const auto& c : cases) {
        Figures closing;
        const std::string stalled = c.stalled_call;
        for (int i = 0; i < closes; ++i) {
            if (!stalled.empty()) {
                for (int k = 0; k < 8; ++k) {
                    daemon.next_reply(stalled, quillet::testing::Reply::stall());
                }
            }
            quillet::testing::TempDir home;
            quillet::testing::write_program_config(home, daemon.ca_file(), servers, c.active);
            ProgramRun program(QUILLET_PROGRAM, home, display.name());
            bool ready = program.wait_for_stage("window shown", 30s).has_value();
            QElapsedTimer waited;
            waited.start();
            while (ready && !stalled.empty() && daemon.stalled() == 0 && waited.elapsed() < 10000) {
                program.wait_for_stage("never", 20ms);
            }
            // A moment with everything in flight, as a user would close a little later.
            program.wait_for_stage("never", 300ms);
            const ProgramRun::Closed closed =
                ready ? program.close_and_wait(10s) : ProgramRun::Closed{};
            if (closed.status == 0) {
                closing.values.push_back(closed.ms_after_request);
            } else {
                ++closing.failures;
            }
            daemon.release_stalled();
        }
        print(c.name, closing, kAimCloseMs);
    }
    return 0;
}
