// 1,000 GetStatus calls in flight at once on one connection, held by a daemon that answers none
// of them until told to: the client's memory per call in flight and the threads it uses, then
// the time to finish them all once they are answered. The daemon runs in a child process, so
// that only the client's memory and threads are counted.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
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

constexpr int kCalls = 1000;

std::size_t heap_in_use() {
    return mallinfo2().uordblks;
}

// The daemon's side: holds `kCalls` GetStatus calls, answers on "release", ends on "quit".
[[noreturn]] void run_daemon(int commands, int answers) {
    quillet::testing::TestDaemon::Options options;
    options.relay = false;
    quillet::testing::TestDaemon daemon(options);
    for (int i = 0; i < kCalls; ++i) {
        daemon.next_reply("GetStatus", quillet::testing::Reply::stall());
    }
    send_line(answers, daemon.url());
    send_line(answers, daemon.ca_file());
    send_line(answers, daemon.token());
    for (;;) {
        const std::string command = read_line(commands);
        if (command == "held") {
            while (daemon.stalled() < static_cast<std::size_t>(kCalls)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            send_line(answers, "ok");
        } else if (command == "release") {
            daemon.release_stalled();
            send_line(answers, "ok");
        } else {
            break;
        }
    }
    std::_Exit(0);
}

}  // namespace

int main() {
    Pipe commands, answers;
    const pid_t child = quillet::bench::start_daemon_child(run_daemon, commands, answers);
    auto client = quillet::connect_daemon(quillet::bench::read_target(answers.read_end));
    if (!client.ok()) {
        std::fprintf(stderr, "connect: %s\n", client.error().c_str());
        return 1;
    }
    // One answered call first, so that the connection and the engine are fully set up.
    if (!quillet::call(*client, quillet::ListLabelsRequest{}).ok()) {
        std::fprintf(stderr, "warm-up call failed\n");
        return 1;
    }
    const long threads_before = status_field("Threads");
    const long rss_before = status_field("VmRSS");
    const std::size_t heap_before = heap_in_use();

    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;
    int failed = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) {
        quillet::start_async(
            quillet::call_async(*client, quillet::GetStatusRequest{}),
            [&](quillet::Result<quillet::GetStatusResponse> result) {
                std::lock_guard lock(mutex);
                failed += result.ok() ? 0 : 1;
                if (++done == kCalls) {
                    finished.notify_all();
                }
            },
            [](std::exception_ptr) { std::abort(); });
    }
    send_line(commands.write_end, "held");
    read_line(answers.read_end);
    const auto all_held = std::chrono::steady_clock::now();

    const long threads_during = status_field("Threads");
    const long rss_during = status_field("VmRSS");
    const std::size_t heap_during = heap_in_use();

    send_line(commands.write_end, "release");
    read_line(answers.read_end);
    const auto released = std::chrono::steady_clock::now();
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return done == kCalls; });
    }
    const auto all_done = std::chrono::steady_clock::now();
    send_line(commands.write_end, "quit");
    ::waitpid(child, nullptr, 0);

    using ms = std::chrono::duration<double, std::milli>;
    std::printf("%d GetStatus calls in flight on one connection, loopback TLS\n", kCalls);
    std::printf("  client threads:          %ld before, %ld with all in flight\n", threads_before,
                threads_during);
    std::printf("  heap per call in flight: %.1f KB\n",
                static_cast<double>(heap_during - heap_before) / kCalls / 1024.0);
    std::printf("  RSS per call in flight:  %.1f KB\n",
                static_cast<double>(rss_during - rss_before) / kCalls);
    std::printf("  started and held in %.1f ms; answered and finished in %.1f ms; %d failed\n",
                ms(all_held - started).count(), ms(all_done - released).count(), failed);
    return failed == 0 ? 0 : 1;
}
