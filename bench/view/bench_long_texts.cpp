// The first showing of daemon texts of a million letters without a blank, in the window at
// 1440 × 900: each place from the state that holds the texts to a painted window.
//
// Each iteration builds a new window on the state (so every text is shown for the first time in
// that place), then times the window's sync, the events it posts and one painted frame of the
// window. The window and the General tab are timed from texts of one letter; the other places
// from the General tab showing the long texts, as the user opens them. The places:
//   0 the window opened: the table's name, label and save path, the sidebar's label;
//   1 the General tab: the name, the label, the save path and the error;
//   2 the Files tab (the path), 3 the Peers tab (endpoint and client), 4 the Trackers tab (the
//   URL and message, a web seed); 5 the Set label dialog and 6 the Add dialog (the label's row,
//   the storage hint); 7 the tooltip of the General tab's name, as the pointer rests on it;
//   8 the rename dialog's file list; 9 the Activity tab (the torrent's name and what failed).
// Besides the time on the clock, `cpu_ms` gives the main thread's processor time over the same
// steps: the work itself, steady on a machine that other work shares.
// The aim is at most 100 ms for each. Then the once-a-second tick on texts already shown, where
// only the figures change, timed from the sync to the painted changes: 10 the table and the
// sidebar, 11 the General tab, 12 a selection of 50 torrents (the pane's list of their names). The
// aim is at most a frame (16 ms) for each. QUILLET_BENCH_LETTERS=10 gives the same steps with short
// texts, what the window costs of itself.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "bench_application.hpp"
#include "headless_runtime.hpp"
#include "screens/main_window.hpp"
#include "widgets/elided_label.hpp"

namespace {

using namespace quillet;
using bench::application;

constexpr std::uint64_t kTorrentId = 7;

// A million letters, or as many as QUILLET_BENCH_LETTERS names (to compare with short texts).
std::string long_text() {
    const std::size_t letters =
        qEnvironmentVariableIsSet("QUILLET_BENCH_LETTERS")
            ? static_cast<std::size_t>(qEnvironmentVariableIntValue("QUILLET_BENCH_LETTERS"))
            : 1'000'000;
    std::string text;
    text.reserve(letters);
    for (std::size_t i = 0; i < letters; ++i) {
        text.push_back(static_cast<char>('a' + i % 26));
    }
    return text;
}

const char* const kPlaces[] = {"window",     "general",      "files",         "peers",  "trackers",
                               "set_label",  "add_dialog",   "name_tooltip",  "rename", "activity",
                               "tick_table", "tick_general", "tick_selection"};
constexpr int kFirstTick = 10;

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
constexpr std::uint64_t kSelectedTorrents = 50;

// The state of a daemon whose every text of the one torrent is a million letters long.
void stage(App& app, const std::string& text, int place) {
    Torrent row;
    row.id = kTorrentId;
    row.name = text;
    row.label = text;
    row.save_path = "/" + text;
    row.error = text;
    app.page.torrents = {row};
    app.page.total = 1;
    app.page_offset = 0;
    LabelRow label;
    label.label.name = text;
    app.settings.labels = std::vector<LabelRow>{label};
    if (place == 0 || place == 10) {
        return;
    }
    if (place == 12) {
        // Torrents whose names share their long part and differ at their ends.
        app.page.torrents.clear();
        for (std::uint64_t id = 1; id <= kSelectedTorrents; ++id) {
            row.id = id;
            row.name = std::to_string(id) + text + std::to_string(id);
            app.page.torrents.push_back(row);
            app.selected_ids.insert(id);
            app.selected_rows[id] = row;
        }
        app.page.total = kSelectedTorrents;
        return;
    }
    app.selected_ids = {kTorrentId};
    app.selected_rows = {{kTorrentId, row}};
    app.work.detail_id = kTorrentId;
    switch (place) {
        case 2:
            app.detail_tab = DetailTab::Files;
            app.work.detail = DetailData{DetailData::Files{{TorrentFile{text, 1 << 20, 0.5f, 4}}}};
            break;
        case 3:
            app.detail_tab = DetailTab::Peers;
            app.work.detail = DetailData{
                DetailData::Peers{{TorrentPeer{"10.0.0.1:6881\n" + text, text, 0.5f, 1, 1}}}};
            break;
        case 4:
            app.detail_tab = DetailTab::Trackers;
            app.work.detail = DetailData{
                DetailData::Trackers{{TorrentTracker{"udp://" + text, "error", 0, 0, text, 0, 1}}}};
            app.work.web_seeds = std::vector<std::string>{"https://" + text};
            break;
        case 5:
            app.dialog = DialogKind::SetLabel;
            break;
        case 6:
            app.dialog = DialogKind::AddTorrent;
            app.add_path = "/tmp/" + text + ".torrent";
            app.add_label = text;
            break;
        case 8:
            app.dialog = DialogKind::RenameFile;
            app.rename.target = kTorrentId;
            app.work.rename_files = std::vector<TorrentFile>{TorrentFile{text, 1 << 20, 0.5f, 4}};
            break;
        case 9: {
            app.detail_tab = DetailTab::Activity;
            const ActivityEvent failed{kTorrentId,
                                       text,
                                       WallTime{},
                                       std::nullopt,
                                       ActivityChange{ActivityChange::NotDone{"pause", true, text}},
                                       false};
            const ActivityEvent changed{kTorrentId,
                                        text,
                                        WallTime{},
                                        std::nullopt,
                                        ActivityChange{ActivityChange::State{1}},
                                        true};
            app.activity.events = {failed, changed};
            break;
        }
        default:
            app.detail_tab = DetailTab::General;
            break;
    }
}

// A tick: every figure of every row moves, the texts stay.
void tick(App& app, std::uint64_t second) {
    for (Torrent& row : app.page.torrents) {
        row.download_rate = 1000 + second;
        row.upload_rate = 2000 + second;
    }
    for (auto& [id, row] : app.selected_rows) {
        row.download_rate = 1000 + second;
        row.upload_rate = 2000 + second;
    }
}

void BM_Tick(benchmark::State& state) {
    application();
    const int place = static_cast<int>(state.range(0));
    state.SetLabel(kPlaces[place]);
    TestPlatform platform;
    App app(platform);
    auto window = std::make_unique<view::MainWindow>([](Message) {});
    window->resize(1440, 900);
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
    stage(app, long_text(), place);
    window->sync(app);
    QApplication::processEvents();
    std::uint64_t second = 0;
    double cpu_ms = 0;
    for (auto _ : state) {
        tick(app, ++second);
        const double cpu_start = thread_cpu_ms();
        const auto start = std::chrono::steady_clock::now();
        window->sync(app);
        QApplication::processEvents();
        const auto end = std::chrono::steady_clock::now();
        cpu_ms += thread_cpu_ms() - cpu_start;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["cpu_ms"] = cpu_ms / static_cast<double>(state.iterations());
}

void BM_FirstShowing(benchmark::State& state) {
    application();
    const int place = static_cast<int>(state.range(0));
    state.SetLabel(kPlaces[place]);
    const std::string text = long_text();
    double cpu_ms = 0;
    for (auto _ : state) {
        TestPlatform platform;
        App app(platform);
        // The window shown first on the connected state without the texts, as it stands before
        // the daemon's answer that brings them.
        auto window = std::make_unique<view::MainWindow>([](Message) {});
        window->resize(1440, 900);
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        if (place != 0) {
            stage(app, "x", 1);
        }
        window->sync(app);
        QApplication::processEvents();
        if (place >= 2) {
            // The torrent is selected and its General tab shows the texts, as before a tab, a
            // dialog or a tooltip is opened on it.
            stage(app, text, 1);
            window->sync(app);
            QApplication::processEvents();
        }
        stage(app, text, place == 7 ? 1 : place);

        const double cpu_start = thread_cpu_ms();
        const auto start = std::chrono::steady_clock::now();
        if (place == 7) {
            auto* name = window->findChild<view::ElidedLabel*>(QStringLiteral("general_name"));
            QHelpEvent rest(QEvent::ToolTip, QPoint(5, 5), name->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(name, &rest);
        } else {
            window->sync(app);
        }
        QApplication::processEvents();
        const QPixmap frame = window->grab();
        const auto end = std::chrono::steady_clock::now();
        cpu_ms += thread_cpu_ms() - cpu_start;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        benchmark::DoNotOptimize(frame.cacheKey());
        QToolTip::hideText();
    }
    state.counters["cpu_ms"] = cpu_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstShowing)
    ->DenseRange(0, kFirstTick - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_Tick)
    ->DenseRange(kFirstTick, 12)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
