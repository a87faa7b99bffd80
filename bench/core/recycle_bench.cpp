// What a recycled connection costs the window: the calls it sends and the time to the first page.
//
// The daemon ends the client's transport (as a connection-age limit or a proxy does) and the
// next tick finds it gone: one GetStats to tell the daemon, then the page. Timed from the tick to
// the page on the screen, the TLS handshake of the new transport included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "app/app.hpp"
#include "app/headless_runtime.hpp"
#include "config/gui_config.hpp"
#include "config/server_profiles.hpp"
#include "quillet/client/transport.hpp"
#include "temp_dir.hpp"
#include "test_daemon.hpp"

namespace quillet::testing {
namespace {

// The window headless, on the test platform and runtime, connected to the daemon.
struct Window {
    TempDir dir;
    TestPlatform platform;
    App app{platform};
    HeadlessRuntime runtime{app, platform};

    bool connect(const TestDaemon& daemon) {
        ServerProfile profile{"home", daemon.url(), daemon.ca_file(), daemon.token(), std::nullopt};
        ConnectionTarget target = daemon.target();
        Result<std::string> pin = ca_fingerprint(target);
        if (!pin.ok()) {
            return false;
        }
        profile.fingerprint = *pin;
        GuiConfig config;
        config.profiles.push_back(profile);
        config.active = "home";
        const std::string path = (dir.path() / "gui.toml").string();
        if (!save_gui_config(config, path).ok()) {
            return false;
        }
        app = App::create(platform, {}, path);
        runtime.spawn(boot_connect(app));
        settle();
        return true;
    }
    void settle() { runtime.run_work(); }
};

void BM_RecycleToFirstPage(benchmark::State& state) {
    TestDaemon daemon;
    daemon.add_demo_torrents(500);
    daemon.with_state([](DaemonState& s) {
        s.started_at = std::chrono::steady_clock::now() - std::chrono::hours(1);
    });
    Window t;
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
