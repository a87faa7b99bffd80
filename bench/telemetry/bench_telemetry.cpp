// What a report costs the thread that makes it (event, stack trace, encoding) and the noise test.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <stdexcept>

#include "quillet/telemetry/telemetry.hpp"

namespace {

std::exception_ptr three_link_chain() {
    try {
        try {
            try {
                throw std::runtime_error("h2 protocol error: stream reset");
            } catch (...) {
                std::throw_with_nested(std::runtime_error("GetTorrents failed"));
            }
        } catch (...) {
            std::throw_with_nested(std::runtime_error("page query failed"));
        }
    } catch (...) {
        return std::current_exception();
    }
}

void BM_CaptureErrorReport(benchmark::State& state) {
    // A closed loopback port: uploads fail at once and the queue drops what it cannot hold.
    ::setenv("QUILLET_BUGSINK_DSN", "http://0123456789abcdef0123456789abcdef@127.0.0.1:9/1", 1);
    auto guard = quillet::init_telemetry("bench");
    const std::exception_ptr error = three_link_chain();
    for (auto _ : state) {
        quillet::capture_error_report(error);
    }
}
BENCHMARK(BM_CaptureErrorReport);

void BM_IsConnectionNoise(benchmark::State& state) {
    const std::exception_ptr error = three_link_chain();
    for (auto _ : state) {
        benchmark::DoNotOptimize(quillet::is_connection_noise(error));
    }
}
BENCHMARK(BM_IsConnectionNoise);

}  // namespace

BENCHMARK_MAIN();
