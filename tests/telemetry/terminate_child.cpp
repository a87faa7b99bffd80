// A program that sets up crash reporting and then ends through std::terminate, or, with
// "no-threads", sets it up where no thread can start and ends normally.
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "quillet/telemetry/telemetry.hpp"

namespace {

[[noreturn]] void fail_with_cause() {
    try {
        throw std::runtime_error("disk vanished");
    } catch (...) {
        std::throw_with_nested(std::logic_error("worker stopped"));
    }
}

// Makes every later thread ask for a stack larger than the address space can give, so no new
// thread can start.
bool forbid_new_threads() {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    const bool set = pthread_attr_setstacksize(&attributes, std::size_t{1} << 46) == 0 &&
                     pthread_setattr_default_np(&attributes) == 0;
    pthread_attr_destroy(&attributes);
    return set;
}

}  // namespace

int main(int argc, char** argv) {
    const bool no_threads = argc > 1 && std::strcmp(argv[1], "no-threads") == 0;
    if (no_threads) {
        if (!forbid_new_threads()) {
            return 4;
        }
        try {
            std::thread probe([] {});
            probe.join();
            return 5;  // threads still start: the case cannot be shown on this machine
        } catch (const std::system_error&) {
        }
    }
    auto guard = quillet::init_telemetry("terminate-child");
    if (!guard.ok()) {
        return 3;
    }
    if (no_threads) {
        // Start-up goes on with reporting off: reports are dropped, nothing ends the process.
        quillet::capture_error_report(std::runtime_error("after start-up"));
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "uncaught") == 0) {
        fail_with_cause();
    }
    std::terminate();
}
