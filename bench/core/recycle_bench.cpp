// What a recycled connection costs the window: the calls it sends and the time to the first page.
//
// The daemon ends the client's transport (as a connection-age limit or a proxy does) and the
// next tick finds it gone: one GetStats to tell the daemon, then the page. Timed from the tick to
// the page on the screen, the TLS handshake of the new transport included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "core_fixture.hpp"
#include "quillet/client/transport.hpp"

namespace quillet::testing {
namespace {

void BM_RecycleToFirstPage(benchmark::State& state) {
    TestDaemon daemon;
    daemon.add_demo_torrents(500);
    daemon.with_state([](DaemonState& s) {
        s.started_at = std::chrono::steady_clock::now() - std::chrono::hours(1);
    });
    CoreFixture t;
    t.connect(daemon);
    if (t.app.connection_state != ConnectionState::Connected) {
        state.SkipWithError("not connected");
        return;
    }
    const std::uint64_t epoch = t.app.connection_epoch;
    std::size_t calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const DaemonClient client = *t.app.client;
        const std::uint64_t seen = transport_generation(client);
        daemon.drop_connections();
        while (transport_generation(client) == seen) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const std::size_t before = daemon.calls().size();
        state.ResumeTiming();
        t.runtime.advance(std::chrono::seconds(1));
        t.settle();
        state.PauseTiming();
        calls += daemon.calls().size() - before;
        if (t.app.connection_epoch != epoch || t.app.page.torrents.empty()) {
            state.SkipWithError("the recycle was taken for another daemon");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["calls"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RecycleToFirstPage)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace quillet::testing

BENCHMARK_MAIN();
