// What a recycled connection costs the window, and what confirming the daemon costs a bulk action.
//
// The daemon ends the client's transport (as a connection-age limit or a proxy does) and the next
// call meets the loss: the client makes a new transport, asks the daemon's start and the page it
// shows there, then sends the calls that waited. Timed from the tick (or the Save) to its answer
// on the screen, the TLS handshake of the new transport included, with the relay's latency given
// as the round trip (half of it each way).
//
// The live runs of a recycling daemon (every 4 s with 300 ms, every 1 s with 800 ms) run once
// each and report how many user actions succeeded at the first try.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "app/app.hpp"
#include "app/handlers.hpp"
#include "app/settings_handlers.hpp"
#include "config/gui_config.hpp"
#include "config/server_profiles.hpp"
#include "headless_runtime.hpp"
#include "quillet/client/binding.hpp"
#include "remote/remote_tasks.hpp"
#include "settings/core_form.hpp"
#include "temp_dir.hpp"
#include "test_daemon.hpp"

namespace quillet::testing {
namespace {

using namespace std::chrono_literals;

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
        config.lang = "en";
        const std::string path = (dir.path() / "gui.toml").string();
        if (!save_gui_config(config, path).ok()) {
            return false;
        }
        app = App::create(platform, {}, path);
        runtime.spawn(boot_connect(app));
        settle();
        return app.connection_state == ConnectionState::Connected;
    }
    void settle() { runtime.run_work(); }
    void send(Message message) { runtime.spawn(app.update(std::move(message))); }
    void tick() {
        runtime.advance(1s);
        settle();
    }
};

std::chrono::milliseconds one_way(const benchmark::State& state) {
    return std::chrono::milliseconds(state.range(0) / 2);
}

void up_for_an_hour(TestDaemon& daemon) {
    daemon.with_state([](DaemonState& s) { s.started_at = std::chrono::steady_clock::now() - 1h; });
}

void BM_RecycleToFirstPage(benchmark::State& state) {
    TestDaemon daemon;
    daemon.add_demo_torrents(500);
    up_for_an_hour(daemon);
    Window t;
    if (!t.connect(daemon)) {
        state.SkipWithError("not connected");
        return;
    }
    daemon.set_latency(one_way(state));
    const std::uint64_t epoch = t.app.connection_epoch;
    std::size_t calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        daemon.drop_connections();
        std::this_thread::sleep_for(50ms);  // the reset reaches the client
        const std::size_t before = daemon.calls().size();
        state.ResumeTiming();
        t.tick();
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
BENCHMARK(BM_RecycleToFirstPage)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(10);

// A Save clicked just after the transport went: it waits for the new one, then goes out.
void BM_HeldSaveToItsAnswer(benchmark::State& state) {
    TestDaemon daemon;
    daemon.add_demo_torrents(50);
    daemon.set_config("[session]\nactive_downloads = 4\nactive_seeds = 8\n", 1);
    up_for_an_hour(daemon);
    Window t;
    if (!t.connect(daemon)) {
        state.SkipWithError("not connected");
        return;
    }
    daemon.set_latency(one_way(state));
    t.send(Message::OpenSettings{});
    t.settle();
    std::size_t calls = 0;
    int seeds = 8;
    for (auto _ : state) {
        state.PauseTiming();
        t.send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, std::to_string(++seeds)});
        daemon.drop_connections();
        std::this_thread::sleep_for(50ms);
        const std::size_t before = daemon.calls().size();
        state.ResumeTiming();
        t.send(Message::SaveConfigClicked{});
        t.settle();
        state.PauseTiming();
        calls += daemon.calls().size() - before;
        if (t.app.settings.notice.rfind("Saved revision", 0) != 0) {
            state.SkipWithError(("the save failed: " + t.app.settings.error.value_or("")).c_str());
            return;
        }
        state.ResumeTiming();
    }
    state.counters["calls"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HeldSaveToItsAnswer)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(10);

// A daemon of `size` torrents whose names share and contain each other, empty names among them,
// and the 100 torrents of the action last in its queue, as hard for a name's search to reach as
// they can be: 20 each empty, "Season 1" (inside every episode's name), one name shared by many,
// an episode's name and a name of their own.
void fill_crowded(TestDaemon& daemon, int size) {
    const auto name_of = [](int i) -> std::string {
        switch (i % 5) {
            case 0:
                return "";
            case 1:
                return "Season 1 Episode " + std::to_string(i % 97);
            case 2:
                return "linuxmint-22-amd64-xfce.iso";
            case 3:
                return "Season 1";
            default:
                return "debian-12." + std::to_string(i % 10) + "-amd64-netinst.iso";
        }
    };
    daemon.with_state([&](DaemonState& s) {
        for (int i = 0; i < size; ++i) {
            TorrentRecord& rec = s.torrents[s.next_id];
            rec.torrent.set_id(s.next_id++);
            rec.torrent.set_name(name_of(i));
            rec.torrent.set_infohash("crowd-" + std::to_string(i));
            rec.torrent.set_state(3);
            rec.torrent.set_queue_position(i + 1);
        }
    });
}

// The action's 100 torrents, added last in the queue; by id, as the window shows them.
std::map<std::uint64_t, Torrent> add_acted(TestDaemon& daemon, int round) {
    std::map<std::uint64_t, Torrent> shown;
    daemon.with_state([&](DaemonState& s) {
        int position = static_cast<int>(s.torrents.size()) + 1;
        for (int i = 0; i < 100; ++i) {
            std::string name;
            switch (i % 5) {
                case 0:
                    break;
                case 1:
                    name = "Season 1";
                    break;
                case 2:
                    name = "linuxmint-22-amd64-xfce.iso";
                    break;
                case 3:
                    name = "Season 1 Episode " + std::to_string(i);
                    break;
                default:
                    name = "acted-" + std::to_string(round) + "-" + std::to_string(i);
            }
            TorrentRecord& rec = s.torrents[s.next_id];
            rec.torrent.set_id(s.next_id++);
            rec.torrent.set_name(name);
            rec.torrent.set_infohash("acted-" + std::to_string(round) + "-" + std::to_string(i));
            rec.torrent.set_state(3);
            rec.torrent.set_queue_position(position++);
            Torrent row;
            row.id = rec.torrent.id();
            row.name = rec.torrent.name();
            row.infohash = rec.torrent.infohash();
            row.state = TorrentState::Downloading;
            row.queue_position = rec.torrent.queue_position();
            shown.emplace(row.id, std::move(row));
        }
    });
    return shown;
}

// The same 100 torrents back as they were before a Pause or Resume, or added again after a Remove.
void reset_acted(TestDaemon& daemon, const std::map<std::uint64_t, Torrent>& shown,
                 BulkAction action) {
    daemon.with_state([&](DaemonState& s) {
        for (const auto& [id, row] : shown) {
            TorrentRecord& rec = s.torrents[id];
            rec.torrent.set_id(id);
            rec.torrent.set_name(row.name);
            rec.torrent.set_infohash(row.infohash);
            rec.torrent.set_queue_position(row.queue_position);
            rec.torrent.set_state(action == BulkAction::Resume ? 5 : 3);
            rec.torrent.set_pause_reasons(action == BulkAction::Resume ? 1 : 0);
        }
    });
}

// A bulk action of 100 torrents as the window runs it (a client bound to the connection that
// knows the daemon's start), against the same writes alone (a client that knows no start, so
// nothing is confirmed), at a round trip of `rtt_ms`, against a daemon of `size` crowded
// torrents: the time of the whole action and the calls the daemon received.
void BM_BulkAction100(benchmark::State& state) {
    const BulkAction action = static_cast<BulkAction>(state.range(1));
    const bool confirmed = state.range(2) != 0;
    TestDaemon daemon;
    fill_crowded(daemon, static_cast<int>(state.range(3)));
    // The rows the window shows for them, each read again beside its confirmation.
    const std::map<std::uint64_t, Torrent> shown = add_acted(daemon, 0);
    up_for_an_hour(daemon);
    auto connected = connect_daemon(daemon.target());
    if (!connected.ok()) {
        state.SkipWithError("not connected");
        return;
    }
    DaemonClient client = *connected;
    if (confirmed) {
        auto key = std::make_shared<ConnectionKey>();
        key->live = 1;
        auto start = wait_for(fetch_daemon_start_async(client));
        if (!start.ok() || !*start) {
            state.SkipWithError("no start");
            return;
        }
        client = client.bound(CallBinding{key, 1, **start});
    }
    daemon.set_latency(one_way(state));
    std::vector<std::uint64_t> ids;
    for (const auto& [id, row] : shown) {
        ids.push_back(id);
    }
    std::size_t calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reset_acted(daemon, shown, action);
        daemon.clear_calls();
        state.ResumeTiming();
        const std::vector<std::string> failures = run_bulk_action(client, ids, action, shown);
        state.PauseTiming();
        calls += daemon.calls().size();
        if (!failures.empty()) {
            state.SkipWithError(failures.front().c_str());
            return;
        }
        state.ResumeTiming();
    }
    state.counters["calls"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BulkAction100)
    ->ArgNames({"rtt_ms", "action", "confirmed", "size"})
    ->ArgsProduct({{0, 10, 50},
                   {static_cast<int>(BulkAction::Remove), static_cast<int>(BulkAction::Pause),
                    static_cast<int>(BulkAction::Resume)},
                   {0, 1},
                   {10'000, 100'000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A bulk action of 100 through the window (the selection's rows, the click, the writes under
// their rules and checks, the outcome on screen) against a daemon of `size` crowded torrents at
// a round trip of `rtt_ms`; against it, with `confirmed` 0, the same writes alone from a client
// that confirms nothing. Reported: the time of the action and the calls the daemon received.
void BM_WindowBulkAction100(benchmark::State& state) {
    const auto rtt = std::chrono::milliseconds(state.range(0));
    const BulkAction action = static_cast<BulkAction>(state.range(1));
    const bool through_window = state.range(2) != 0;
    const int size = static_cast<int>(state.range(3));
    TestDaemon daemon;
    fill_crowded(daemon, size);
    const std::map<std::uint64_t, Torrent> shown = add_acted(daemon, 0);
    up_for_an_hour(daemon);
    Window t;
    if (!t.connect(daemon)) {
        state.SkipWithError("not connected");
        return;
    }
    auto alone = connect_daemon(daemon.target());
    if (!alone.ok()) {
        state.SkipWithError("not connected");
        return;
    }
    daemon.set_latency(rtt / 2);
    std::vector<std::uint64_t> ids;
    for (const auto& [id, row] : shown) {
        ids.push_back(id);
    }
    std::size_t calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reset_acted(daemon, shown, action);
        t.app.selected_ids = std::set<std::uint64_t>(ids.begin(), ids.end());
        t.app.selected_rows = shown;
        daemon.clear_calls();
        state.ResumeTiming();
        std::string outcome;
        if (through_window) {
            if (action == BulkAction::Remove) {
                t.send(Message::RemoveSelectedClicked{});
                t.send(Message::RemoveConfirmed{});
            } else {
                t.send(Message::BulkActionClicked{action});
            }
            t.settle();
            outcome = t.app.notice ? t.app.notice->text : t.app.status;
        } else {
            const std::vector<std::string> failures = run_bulk_action(*alone, ids, action);
            outcome = failures.empty() ? " ok (" : failures.front();
        }
        state.PauseTiming();
        calls += daemon.calls().size();
        if (outcome.find(" ok (") == std::string::npos) {
            state.SkipWithError(outcome.c_str());
            return;
        }
        state.ResumeTiming();
    }
    state.counters["calls"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WindowBulkAction100)
    ->ArgNames({"rtt_ms", "action", "window", "size"})
    ->ArgsProduct({{10},
                   {static_cast<int>(BulkAction::Remove), static_cast<int>(BulkAction::Pause),
                    static_cast<int>(BulkAction::Resume)},
                   {0, 1},
                   {10'000, 100'000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Against a daemon that ends each connection after `age` (with a long grace for calls in flight,
// as gRPC servers have by default) behind a relay of `rtt` round trip: Saves of an edit, Space
// presses on the selection and Reloads of the settings, each counted when it succeeded at the
// first try; then the table paged to its end. Reported as counters of one run.
void BM_LiveRecycling(benchmark::State& state) {
    const auto age = std::chrono::milliseconds(state.range(0));
    const int rtt = static_cast<int>(state.range(1));
    TestDaemon::Options options;
    options.max_connection_age = age;
    options.max_connection_age_grace = 30s;
    TestDaemon daemon(options);
    daemon.add_demo_torrents(1000);
    daemon.set_config("[session]\nactive_downloads = 4\nactive_seeds = 8\n", 1);
    up_for_an_hour(daemon);
    Window t;
    const bool connected = t.connect(daemon);
    daemon.set_latency(std::chrono::milliseconds(rtt / 2));
    const int saves = static_cast<int>(state.range(2));
    const int spaces = static_cast<int>(state.range(3));
    const int reloads = static_cast<int>(state.range(4));
    int saved = 0;
    int paused = 0;
    int reloaded = 0;
    bool paged_to_end = false;
    bool settings_loaded = false;
    const std::uint64_t epoch = t.app.connection_epoch;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!connected) {
            state.SkipWithError("not connected");
            return;
        }
        t.send(Message::OpenSettings{});
        t.settle();
        settings_loaded = t.app.settings.notice.rfind("Loaded revision", 0) == 0;
        int seeds = 8;
        for (int i = 0; i < saves; ++i) {
            t.send(
                Message::ConnectionFieldChanged{CoreField::ActiveSeeds, std::to_string(++seeds)});
            t.send(Message::SaveConfigClicked{});
            t.settle();
            saved += t.app.settings.notice.rfind("Saved revision", 0) == 0 ? 1 : 0;
            t.tick();
        }
        for (int i = 0; i < reloads; ++i) {
            t.send(Message::ReloadConfigClicked{});
            t.settle();
            reloaded += t.app.settings.notice.rfind("Loaded revision", 0) == 0 ? 1 : 0;
            t.tick();
        }
        t.send(Message::CloseDialog{});
        t.send(Message::TableEvent{{TableEvent::Click{{100, 30 + 12}, std::nullopt}}});
        t.settle();
        for (int i = 0; i < spaces; ++i) {
            t.send(Message::KeyPressed{NamedKey::Space, 0});
            t.settle();
            const std::string& line = t.app.notice ? t.app.notice->text : t.app.status;
            paused += line.find(" ok (1 torrent(s))") != std::string::npos ? 1 : 0;
            t.tick();
        }
        // Scrolled to the end, one window of rows at a time.
        for (int step = 0; step < 200 && !paged_to_end; ++step) {
            t.send(Message::TableEvent{{TableEvent::ScrollBy{100 * 24.0f}}});
            t.settle();
            t.tick();
            paged_to_end = t.app.page_offset &&
                           *t.app.page_offset + t.app.page.torrents.size() >= t.app.page.total;
        }
    }
    state.counters["saves_ok"] = saved;
    state.counters["saves"] = saves;
    state.counters["spaces_ok"] = paused;
    state.counters["spaces"] = spaces;
    state.counters["reloads_ok"] = reloaded;
    state.counters["reloads"] = reloads;
    state.counters["settings_loaded"] = settings_loaded ? 1 : 0;
    state.counters["paged_to_end"] = paged_to_end ? 1 : 0;
    state.counters["same_connection"] = t.app.connection_epoch == epoch ? 1 : 0;
    state.counters["recycles"] =
        static_cast<double>(t.app.client ? t.app.client->transport_news().confirmed : 0);
    state.counters["seconds"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}
BENCHMARK(BM_LiveRecycling)
    ->ArgNames({"age_ms", "rtt_ms", "saves", "spaces", "reloads"})
    ->Args({4000, 300, 30, 30, 20})
    ->Args({1000, 800, 1, 0, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
}  // namespace quillet::testing

BENCHMARK_MAIN();
