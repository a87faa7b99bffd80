// The client's memory around large answers: the peak while a 64 MiB configuration answer is
// refused, and the resident memory once it is over; the same for an answer of exactly the
// limit, which is accepted. The daemon runs in a child process, so that only the client's memory
// is counted.
//
//   bench_large_answer [MiB]    (default 64)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "child_process.hpp"
#include "quillet/client/call.hpp"
#include "test_daemon.hpp"

namespace {

using quillet::bench::Pipe;
using quillet::bench::read_line;
using quillet::bench::send_line;
using quillet::bench::status_field;

constexpr double kAimPeakGrowthMb = 16;
constexpr double kAimGiveBackMb = 2;

// Starts a new peak: VmHWM is set back to the resident memory of now.
void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The daemon's side: "pad N" makes the next GetConfig answer N bytes long; "quit" ends it.
[[noreturn]] void run_daemon(int commands, int answers) {
    quillet::testing::TestDaemon::Options options;
    options.relay = false;
    quillet::testing::TestDaemon daemon(options);
    daemon.set_config("[core]\ndownload_dir = \"/srv\"\n", 1);
    send_line(answers, daemon.url());
    send_line(answers, daemon.ca_file());
    send_line(answers, daemon.token());
    for (;;) {
        const std::string command = read_line(commands);
        if (command.rfind("pad ", 0) == 0) {
            daemon.next_reply("GetConfig",
                              quillet::testing::Reply::padded(std::stoul(command.substr(4))));
            send_line(answers, "ok");
        } else {
            break;
        }
    }
    std::_Exit(0);
}

struct Figures {
    double peak_growth_mb;
    double left_mb;
    std::string outcome;
};

// One GetConfig answered with `bytes` bytes: how far the peak rose above the resident memory
// before, and how much of it is still resident a moment after the call ended.
Figures measure(const quillet::DaemonClient& client, int commands, int answers, std::size_t bytes) {
    send_line(commands, "pad " + std::to_string(bytes));
    read_line(answers);
    const long before = status_field("VmRSS");
    reset_peak();
    auto result = quillet::call(client, quillet::GetConfigRequest{});
    const long peak = status_field("VmHWM");
    // The transport lets go of the stream's buffers shortly after the status is in.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long after = status_field("VmRSS");
    Figures f;
    f.peak_growth_mb = static_cast<double>(peak - before) / 1024.0;
    f.left_mb = static_cast<double>(after - before) / 1024.0;
    f.outcome = result.ok() ? "accepted" : result.error().substr(0, 60);
    return f;
}

const char* verdict(double value, double aim) {
    return value <= aim ? "ok" : "over";
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 64;
    Pipe commands, answers;
    const pid_t child = quillet::bench::start_daemon_child(run_daemon, commands, answers);
    auto client = quillet::connect_daemon(quillet::bench::read_target(answers.read_end));
    if (!client.ok()) {
        std::fprintf(stderr, "connect: %s\n", client.error().c_str());
        return 1;
    }
    // A few ordinary answers first, so that the connection and the engine are fully set up.
    for (int i = 0; i < 3; ++i) {
        if (!quillet::call(*client, quillet::GetConfigRequest{}).ok()) {
            std::fprintf(stderr, "warm-up call failed\n");
            return 1;
        }
    }

    std::printf("GetConfig answers on one connection, loopback TLS; resident before %.1f MB\n",
                static_cast<double>(status_field("VmRSS")) / 1024.0);
    int failures = 0;
    const struct {
        const char* what;
        std::size_t bytes;
        bool refused;
    } cases[] = {
        {"refused", mib << 20, true},
        {"accepted", quillet::kMaxResponseBytes, false},
        {"refused again", mib << 20, true},
    };
    for (const auto& c : cases) {
        const Figures f = measure(*client, commands.write_end, answers.read_end, c.bytes);
        std::printf(
            "  %-13s %9zu bytes  peak %+.1f MB (aim <= %.0f, %s)  left %+.1f MB (aim <= %.0f, "
            "%s)  %s\n",
            c.what, c.bytes, f.peak_growth_mb, kAimPeakGrowthMb,
            c.refused ? verdict(f.peak_growth_mb, kAimPeakGrowthMb) : "-", f.left_mb,
            kAimGiveBackMb, verdict(f.left_mb, kAimGiveBackMb), f.outcome.c_str());
        if ((f.outcome == "accepted") == c.refused) {
            ++failures;
        }
    }
    // The connection still serves ordinary calls.
    const bool after_ok = quillet::call(*client, quillet::GetConfigRequest{}).ok();
    std::printf("  an ordinary call afterwards: %s\n", after_ok ? "ok" : "failed");
    send_line(commands.write_end, "quit");
    ::waitpid(child, nullptr, 0);
    return failures == 0 && after_ok ? 0 : 1;
}
