// The sidebar's and the Labels tab's sync with many labels: a first build, and one label changed.
//
// First build: a shown, empty list given N labels, synced and laid out, up to the first painted
// frame (the counter list_MiB is the resident size it added). One label changed: the next sync
// after the daemon's list came back with one label's torrent count changed, laid out and
// painted. Rows sit in the sidebar's 168 px list and in the Labels tab's left pane, each at its
// size in the 1440 × 900 window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "bench_application.hpp"
#include "headless_runtime.hpp"
#include "screens/settings/labels_view.hpp"
#include "screens/sidebar.hpp"

namespace {

using namespace quillet;
using bench::application;

const QSize kSidebarSize(216, 900);
const QSize kLabelsTabSize(860, 470);  // the tab's body in the 900 × 640 Settings dialog

std::vector<LabelRow> many_labels(std::size_t count) {
    static const char* const kColours[] = {"#e5484d", "#46a758", "", "#0090ff", "#8e4ec6"};
    std::vector<LabelRow> labels(count);
    for (std::size_t i = 0; i < count; ++i) {
        labels[i].label.name = "label-" + std::to_string(i);
        labels[i].label.color = kColours[i % std::size(kColours)];
        labels[i].torrent_count = static_cast<std::uint32_t>(i % 97);
    }
    return labels;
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

// Lets the layout run, then paints a frame of the widget, as the window does after a sync.
void show_frame(QWidget& widget, QImage& image) {
    QApplication::sendPostedEvents();
    image.fill(Qt::transparent);
    QPainter painter(&image);
    widget.render(&painter);
}

// The widget under test, shown at its size; View is the sidebar or the Labels tab.
template <class View>
std::unique_ptr<View> make_view(QSize size) {
    auto view = std::make_unique<View>([](Message) {}, nullptr);
    view->resize(size);
    view->show();
    QApplication::processEvents();
    return view;
}

template <class View>
void first_build(benchmark::State& state, QSize size) {
    application();
    const auto count = static_cast<std::size_t>(state.range(0));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    double list_mib = 0;
    for (auto _ : state) {
        TestPlatform platform;
        App app(platform);
        auto view = make_view<View>(size);
        view->sync(app);
        show_frame(*view, image);
        const double before = resident_mib();
        app.settings.labels = many_labels(count);

        const auto start = std::chrono::steady_clock::now();
        view->sync(app);
        show_frame(*view, image);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        list_mib = std::max(list_mib, resident_mib() - before);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["list_MiB"] = list_mib;
}

template <class View>
void one_label_changed(benchmark::State& state, QSize size) {
    application();
    const auto count = static_cast<std::size_t>(state.range(0));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    TestPlatform platform;
    App app(platform);
    auto view = make_view<View>(size);
    app.settings.labels = many_labels(count);
    view->sync(app);
    show_frame(*view, image);
    std::size_t changed = 0;
    for (auto _ : state) {
        // The daemon's answer is a new list: one count differs, every other entry is equal.
        std::vector<LabelRow> answer = app.settings.labels;
        answer[changed].torrent_count += 1;
        app.settings.labels = std::move(answer);

        const auto start = std::chrono::steady_clock::now();
        view->sync(app);
        show_frame(*view, image);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        benchmark::DoNotOptimize(image.bits());
        changed = (changed + 1) % 4;  // labels in view
    }
}

void BM_SidebarFirstBuild(benchmark::State& state) {
    first_build<view::Sidebar>(state, kSidebarSize);
}
void BM_SidebarOneLabelChanged(benchmark::State& state) {
    one_label_changed<view::Sidebar>(state, kSidebarSize);
}
void BM_LabelsTabFirstBuild(benchmark::State& state) {
    first_build<view::LabelsView>(state, kLabelsTabSize);
}
void BM_LabelsTabOneLabelChanged(benchmark::State& state) {
    one_label_changed<view::LabelsView>(state, kLabelsTabSize);
}

// QUILLET_BENCH_LABELS=1000 (or any count) measures that count only, for a build whose first
// build of 10,000 labels takes too long to wait for.
void counts(benchmark::internal::Benchmark* bench) {
    if (const char* only = std::getenv("QUILLET_BENCH_LABELS")) {
        bench->Arg(std::atoll(only));
        return;
    }
    bench->Arg(1000)->Arg(10000);
}

BENCHMARK(BM_SidebarFirstBuild)
    ->Apply(counts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_SidebarOneLabelChanged)->Apply(counts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelsTabFirstBuild)
    ->Apply(counts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_LabelsTabOneLabelChanged)
    ->Apply(counts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
