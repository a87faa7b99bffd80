// A program that sets up crash reporting and then ends through std::terminate.
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "quillet/telemetry/telemetry.hpp"

namespace {

[[noreturn]] void fail_with_cause() {
    try {
        throw std::runtime_error("disk vanished");
    } catch (...) {
        std::throw_with_nested(std::logic_error("worker stopped"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    auto guard = quillet::init_telemetry("terminate-child");
    if (!guard.ok()) {
        return 3;
    }
    if (argc > 1 && std::strcmp(argv[1], "uncaught") == 0) {
        fail_with_cause();
    }
    std::terminate();
}
