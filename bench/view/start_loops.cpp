// Many starts of the program under Xvfb against a daemon of demo torrents, as scripts/run.sh
// starts it: each start either shows the window and closes it as the window manager's close
// button does, or (--measure) runs the benchmark mode to its end. A start that does not end
// with status 0 is a failure and is told with the end of its standard error. Run by
// bench/start_loops.sh, several at once, each on a display of its own.
//
//   start_loops --starts N [--measure] [--torrents N]
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_probe.hpp"
#include "test_daemon.hpp"

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    QCoreApplication application(argc, argv);
    int starts = 100;
    bool measure = false;
    std::size_t torrents = 3000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--measure") {
            measure = true;
        } else if (arg == "--starts" && i + 1 < argc) {
            starts = std::atoi(argv[++i]);
        } else if (arg == "--torrents" && i + 1 < argc) {
            torrents = static_cast<std::size_t>(std::atoll(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: start_loops --starts N [--measure] [--torrents N]\n");
            return 2;
        }
    }
    quillet::testing::VirtualDisplay display;
    if (display.name().empty()) {
        std::fprintf(stderr, "start_loops: Xvfb did not start\n");
        return 1;
    }
    quillet::testing::TestDaemon::Options options;
    options.relay = false;
    quillet::testing::TestDaemon daemon(options);
    daemon.add_demo_torrents(torrents);
    quillet::testing::TempDir home;
    quillet::testing::write_program_config(home, daemon.ca_file(), {{"demo", daemon.url()}},
                                           "demo");

    int failures = 0;
    for (int start = 1; start <= starts; ++start) {
        quillet::testing::ProgramRun run(
            QUILLET_PROGRAM, home, display.name(),
            measure ? std::vector<std::string>{"--measure"} : std::vector<std::string>{});
        int status = -1;
        if (measure) {
            status = run.wait_for_exit(120s);
        } else if (run.wait_for_stage("first rows painted", 60s)) {
            status = run.close_and_wait(30s).status;
        }
        if (status != 0) {
            ++failures;
            const std::string& errors = run.errors();
            std::printf("start %d: %s (status %d); standard error ends:\n%s\n", start,
                        status < 0 ? "crashed, or did not end" : "failed", status,
                        errors.substr(errors.size() > 4000 ? errors.size() - 4000 : 0).c_str());
            std::fflush(stdout);
            // A crashed program's core dump, if the system wrote one here, kept under its start.
            std::rename("core", ("core." + std::to_string(start)).c_str());
        }
    }
    std::printf("%s starts=%d failures=%d\n", measure ? "measure" : "window", starts, failures);
    return failures == 0 ? 0 : 1;
}
