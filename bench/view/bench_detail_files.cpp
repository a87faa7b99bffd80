// Opening the Files tab of a torrent with 20,000 files and scrolling through it.
//
// First paint: the update step applying the loaded list, the detail pane's sync and one painted
// frame of the pane. Scroll step: one row down and a painted frame of the list. Memory: the
// resident size with the list shown, above the same pane showing its empty tab (reported as the
// counter list_MiB of the first benchmark). Priority click: the update step of one click (the
// list on screen changed at once, the request built), the pane's sync and a painted frame; the
// counter copy_ms is what one copy of the whole list costs, which a click must not pay.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "bench_application.hpp"
#include "headless_runtime.hpp"
#include "quillet/client/daemon_client.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/detail_pane.hpp"
#include "widgets/cell_list.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"

namespace {

using namespace quillet;

constexpr std::size_t kFiles = 20000;
constexpr std::uint64_t kTorrentId = 7;
const QSize kPaneSize(1188, 168);  // the pane's content in the default 1440 × 900 window

using bench::application;

std::vector<TorrentFile> many_files() {
    std::vector<TorrentFile> files;
    files.reserve(kFiles);
    for (std::size_t i = 0; i < kFiles; ++i) {
        files.push_back(TorrentFile{"Collected.Works.2026/disc-" + std::to_string(i / 100) +
                                        "/track-" + std::to_string(i) +
                                        " - a fairly long title.flac",
                                    (i * 7919 + 1) * 1024, static_cast<float>(i % 101) / 100.0f,
                                    static_cast<std::int32_t>(i % 8)});
    }
    return files;
}

double resident_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// One selected torrent on the Files tab, its list not loaded yet.
void prepare(App& app) {
    Torrent row;
    row.id = kTorrentId;
    row.name = "Collected.Works.2026";
    app.selected_ids = {kTorrentId};
    app.selected_rows = {{kTorrentId, row}};
    app.detail_tab = DetailTab::Files;
    app.work.detail_id = kTorrentId;
}

void paint(QWidget& widget, QImage& image) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    widget.render(&painter);
}

void BM_OpenFilesTab(benchmark::State& state) {
    application();
    QImage image(kPaneSize, QImage::Format_ARGB32_Premultiplied);
    double list_mib = 0;
    for (auto _ : state) {
        TestPlatform platform;
        App app(platform);
        prepare(app);
        view::DetailPane pane([](Message) {});
        pane.resize(kPaneSize);
        pane.sync(app);
        paint(pane, image);
        const double empty = resident_mib();
        Message loaded =
            Message::DetailLoaded{kTorrentId, DetailData{DetailData::Files{many_files()}}};

        const auto start = std::chrono::steady_clock::now();
        app.update(std::move(loaded));
        pane.sync(app);
        paint(pane, image);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        list_mib = std::max(list_mib, resident_mib() - empty);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["list_MiB"] = list_mib;
}
BENCHMARK(BM_OpenFilesTab)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ScrollFilesTab(benchmark::State& state) {
    application();
    TestPlatform platform;
    App app(platform);
    prepare(app);
    view::DetailPane pane([](Message) {});
    pane.resize(kPaneSize);
    app.update(Message::DetailLoaded{kTorrentId, DetailData{DetailData::Files{many_files()}}});
    pane.sync(app);
    view::CellList* list = pane.file_list();
    QWidget* viewport = list->viewport();
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = list->verticalScrollBar();
    const int step = static_cast<int>(state.range(0));
    for (auto _ : state) {
        int next = bar->value() + step;
        if (next > bar->maximum()) {
            next = 0;
        }
        bar->setValue(next);
        paint(*viewport, image);
        benchmark::DoNotOptimize(image.bits());
    }
}
// One row per step (a wheel notch moves three) and a page per step.
BENCHMARK(BM_ScrollFilesTab)->Arg(22)->Arg(66)->Arg(150)->Unit(benchmark::kMillisecond);

void BM_PriorityClick(benchmark::State& state) {
    application();
    TestPlatform platform;
    App app(platform);
    prepare(app);
    app.client = DaemonClient(nullptr, "token");  // the request is built, never sent
    view::DetailPane pane([](Message) {});
    pane.resize(kPaneSize);
    app.update(Message::DetailLoaded{kTorrentId, DetailData{DetailData::Files{many_files()}}});
    pane.sync(app);
    QImage image(kPaneSize, QImage::Format_ARGB32_Premultiplied);
    paint(pane, image);
    std::uint64_t file = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Task request = app.update(Message::FilePriorityClicked{file});
        pane.sync(app);
        paint(pane, image);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        benchmark::DoNotOptimize(request);
        // The change was answered: the next click sends again.
        app.work.file_changes.clear();
        file = (file + 7) % 20;  // files on the first screen
    }
    const auto& files = std::get<DetailData::Files>(app.work.detail->lists).files;
    const auto start = std::chrono::steady_clock::now();
    std::vector<TorrentFile> copy = files;
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(copy.data());
    state.counters["copy_ms"] = std::chrono::duration<double, std::milli>(end - start).count();
}
BENCHMARK(BM_PriorityClick)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
