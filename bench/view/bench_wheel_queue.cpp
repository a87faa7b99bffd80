// A wheel burst as a user makes one, under a real X server: the window at 1440 × 900 on an Xvfb of
// its own, the pointer over the list, and the notches queued faster than the window handles
// them (all posted before the event loop turns), over the tracker list (10,000 trackers), the
// web-seed list (2,000), the Files tab (10,000 files) and the sidebar's labels (50,000).
//
// Counters per list: notch_ms (the main thread's time per notch, from the first notch posted to
// the list at rest), stall_max_ms (the longest time the loop did not turn: a 10 ms timer's
// longest gap while the notches are handled, which is how late the once-a-second page query
// goes out), rest_ms (from the last notch handled to the list at rest) and notches.
//
// Without Xvfb it says so and skips. QUILLET_BENCH_NOTCHES sets the notches per burst (3,000).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "bench_application.hpp"
#include "headless_runtime.hpp"
#include "program_probe.hpp"
#include "screens/main_window.hpp"
#include "widgets/virtual_row_list.hpp"

namespace {

using namespace quillet;

constexpr std::uint64_t kTorrentId = 7;

enum class ListKind { Trackers, WebSeeds, Files, Labels };

int notches_per_burst() {
    const char* set = std::getenv("QUILLET_BENCH_NOTCHES");
    return set != nullptr ? std::max(std::atoi(set), 10) : 3000;
}

// The display the window is drawn on: Xvfb, started once for the process.
const std::string& display() {
    static quillet::testing::VirtualDisplay* xvfb = [] {
        auto* started = new quillet::testing::VirtualDisplay();
        if (!started->name().empty()) {
            qputenv("DISPLAY", QByteArray::fromStdString(started->name()));
            qputenv("QT_QPA_PLATFORM", "xcb");
        }
        return started;
    }();
    return xvfb->name();
}

struct Window {
    TestPlatform platform;
    App app{platform};
    view::MainWindow window{[](Message) {}};

    explicit Window(ListKind kind) {
        const Torrent row = bench::one_torrent_page(app, kTorrentId);
        app.selected_ids = {kTorrentId};
        app.selected_rows = {{kTorrentId, row}};
        app.work.detail_id = kTorrentId;
        switch (kind) {
            case ListKind::Trackers:
            case ListKind::WebSeeds: {
                std::vector<TorrentTracker> trackers;
                for (int i = 0; i < 10000; ++i) {
                    trackers.push_back(
                        {"udp://tracker-" + std::to_string(i) + ".example.org:6969/announce",
                         i % 3 == 0 ? "error" : "working", i % 50, i % 7, "", 0, 0});
                }
                std::vector<std::string> seeds;
                for (int i = 0; i < 2000; ++i) {
                    seeds.push_back("https://mirror-" + std::to_string(i) +
                                    ".example.org/pub/Collected.Works.2026.iso");
                }
                app.detail_tab = DetailTab::Trackers;
                app.work.detail = DetailData{DetailData::Trackers{std::move(trackers)}};
                app.work.web_seeds = std::move(seeds);
                app.work.web_seeds_for = kTorrentId;
                break;
            }
            case ListKind::Files: {
                std::vector<TorrentFile> files;
                for (std::size_t i = 0; i < 10000; ++i) {
                    files.push_back(TorrentFile{"Collected.Works.2026/disc-" +
                                                    std::to_string(i / 100) + "/track-" +
                                                    std::to_string(i) + ".flac",
                                                (i + 1) * 1024, 0.5f, 4});
                }
                app.detail_tab = DetailTab::Files;
                app.work.detail = DetailData{DetailData::Files{std::move(files)}};
                break;
            }
            case ListKind::Labels: {
                std::vector<LabelRow> labels(50000);
                for (std::size_t i = 0; i < labels.size(); ++i) {
                    labels[i].label.name = "label-" + std::to_string(i);
                    labels[i].label.color = i % 2 == 0 ? "#e5484d" : "";
                    labels[i].torrent_count = static_cast<std::uint32_t>(i % 97);
                }
                app.settings.labels = std::move(labels);
                break;
            }
        }
        window.resize(1440, 900);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        window.sync(app);
        QApplication::processEvents();
    }
};

const char* list_name(ListKind kind) {
    switch (kind) {
        case ListKind::Trackers:
            return "tracker_scroll";
        case ListKind::WebSeeds:
            return "web_seed_scroll";
        case ListKind::Files:
            return "file_list";
        case ListKind::Labels:
            return "sidebar_label_list";
    }
    return "";
}

void BM_QueuedWheelBurst(benchmark::State& state) {
    const auto kind = static_cast<ListKind>(state.range(0));
    if (display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    (void)bench::application();
    const int notches = notches_per_burst();
    for (auto _ : state) {
        Window shown(kind);
        auto* list =
            shown.window.findChild<QAbstractScrollArea*>(QString::fromLatin1(list_name(kind)));
        if (list == nullptr || !list->isVisible()) {
            state.SkipWithError("the list is not on screen");
            return;
        }
        QWidget* target = list->viewport();
        const QPoint centre = target->rect().center();
        // The pointer over the list, as the user's hand that turns the wheel.
        QCursor::setPos(target->mapToGlobal(centre));
        QApplication::processEvents();
        QScrollBar* bar = list->verticalScrollBar();

        // The loop's turns while the notches are handled: a timer every 10 ms.
        QElapsedTimer clock;
        double last_fire = 0;
        double longest = 0;
        QTimer beat;
        beat.setInterval(10);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            longest = std::max(longest, now - last_fire);
            last_fire = now;
        });
        // Where the last notch was handled.
        double last_handled = 0;
        struct Seen : QObject {
            int left = 0;
            double* at = nullptr;
            QElapsedTimer* clock = nullptr;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Wheel && --left == 0) {
                    *at = static_cast<double>(clock->nsecsElapsed()) / 1e6;
                }
                return false;
            }
        } seen;
        seen.left = notches;
        seen.at = &last_handled;
        seen.clock = &clock;
        target->installEventFilter(&seen);

        clock.start();
        beat.start();
        for (int notch = 0; notch < notches; ++notch) {
            const int angle = notch % 1000 < 500 ? -120 : 120;
            QCoreApplication::postEvent(
                target, new QWheelEvent(QPointF(centre), QPointF(target->mapToGlobal(centre)),
                                        QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                                        Qt::NoScrollPhase, false));
        }
        // At rest: every notch handled and the offset unchanged over a few turns.
        int still = 0;
        int offset = bar->value();
        double rest = 0;
        while (still < 5) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            if (seen.left <= 0 && bar->value() == offset) {
                if (still++ == 0) {
                    rest = now;
                }
            } else {
                still = 0;
                offset = bar->value();
            }
            if (now > 120000) {
                break;
            }
        }
        beat.stop();
        target->removeEventFilter(&seen);
        state.SetIterationTime(rest / 1000.0);
        state.counters["notches"] = notches;
        state.counters["notch_ms"] = rest / notches;
        state.counters["stall_max_ms"] = longest;
        state.counters["rest_ms"] = std::max(rest - last_handled, 0.0);
    }
}

BENCHMARK(BM_QueuedWheelBurst)
    ->ArgName("list")
    ->Arg(static_cast<int>(ListKind::Trackers))
    ->Arg(static_cast<int>(ListKind::WebSeeds))
    ->Arg(static_cast<int>(ListKind::Files))
    ->Arg(static_cast<int>(ListKind::Labels))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
