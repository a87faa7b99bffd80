// Time of one update step for the busiest messages: a page of 100 rows, a tick, a frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/app.hpp"
#include "headless_runtime.hpp"

namespace quillet {
namespace {

// A realistic row: every text field filled, as the daemon sends it.
Torrent bench_row(std::uint64_t id) {
    Torrent row;
    row.id = id;
    row.name = "Some.Linux.Distribution.Release." + std::to_string(id) + ".x86_64.iso";
    row.total_bytes = 4'700'000'000ULL + id;
    row.state = static_cast<TorrentState>(1 + id % 7);
    row.progress = 0.42f;
    row.download_rate = 1'250'000 + id;
    row.upload_rate = 320'000 + id;
    row.seeds = 12;
    row.peers = 40;
    row.eta_seconds = 3600;
    row.save_path = "/srv/downloads/linux/isos";
    row.queue_position = static_cast<std::int32_t>(id);
    row.infohash = "0123456789abcdef0123456789abcdef01234567";
    row.label = "linux";
    return row;
}

struct BenchApp {
    TestPlatform platform;
    App app{platform};

    BenchApp() {
        app.client = DaemonClient(nullptr, "token");
        app.connection_state = ConnectionState::Connected;
        app.page.total = 100'000;
        for (std::uint64_t id = 1; id <= 100; ++id) {
            app.page.torrents.push_back(bench_row(id));
        }
        app.page_offset = 0;
        app.selected_ids = {3, 50};
        app.selected_rows = {{3, bench_row(3)}, {50, bench_row(50)}};
    }
};

// A page of 100 rows of the current generation: activity, selection copies, status line.
void BM_TorrentsLoaded100Rows(benchmark::State& state) {
    BenchApp bench;
    App& app = bench.app;
    ListTorrentsResponse page = app.page;
    std::uint64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // States move on so the activity log has work to do.
        for (Torrent& row : page.torrents) {
            row.state = static_cast<TorrentState>(1 + (row.id + round) % 7);
        }
        ++round;
        Message message = Message::TorrentsLoaded{app.page_generation, 0, page};
        state.ResumeTiming();
        benchmark::DoNotOptimize(app.update(std::move(message)));
    }
}
BENCHMARK(BM_TorrentsLoaded100Rows);

// A tick that refreshes the page, samples the rates (every fifth) and re-arms.
void BM_Tick(benchmark::State& state) {
    BenchApp bench;
    App& app = bench.app;
    app.daemon_status = DaemonStatus{};
    for (auto _ : state) {
        app.page_loading = false;
        benchmark::DoNotOptimize(app.update(Message::Tick{app.connection_epoch}));
    }
}
BENCHMARK(BM_Tick);

// A frame of the benchmark mode while its page query is in flight.
void BM_FrameTick(benchmark::State& state) {
    BenchApp bench;
    App& app = bench.app;
    app.measure_mode = true;
    app.page_loading = true;
    const SteadyTime start = bench.platform.clock.steady();
    app.measure_started_at = start;
    for (auto _ : state) {
        benchmark::DoNotOptimize(app.update(Message::FrameTick{start + std::chrono::seconds(1)}));
    }
}
BENCHMARK(BM_FrameTick);

}  // namespace
}  // namespace quillet

BENCHMARK_MAIN();
