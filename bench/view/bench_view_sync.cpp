// The window at 1440 × 900 with long lists: a burst of wheel notches over the Trackers tab, and the
// cost of a pointer move.
//
// Wheel burst: 10,000 trackers on the Trackers tab, scrolled from half a row by 3,000 wheel notches
// (down, then back up, in runs of 500), each notch with the turn of the event loop that paints it.
// Counters: widgets_made and widgets_deleted (row widgets the list made and let go during the
// burst), step_ms (the mean main-thread time of one notch), step_max_ms, and the process's
// anonymous memory before the burst, after it, and a second after it (anon_before_MiB,
// anon_after_MiB, anon_settled_MiB).
//
// Pointer move: the update step of one pointer move and the window's sync after it, with nothing
// open (/0) and with 50,000 labels and a torrent's 10,000 trackers on screen (/1).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "bench_application.hpp"
#include "headless_runtime.hpp"
#include "screens/main_window.hpp"
#include "widgets/virtual_row_list.hpp"

namespace {

using namespace quillet;
using bench::application;

constexpr std::uint64_t kTorrentId = 7;

double anonymous_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0) {
            return std::stod(line.substr(8)) / 1024.0;
        }
    }
    return 0;
}

// Counts the widgets made in and taken out of a list's viewport.
class ChildCounter final : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            made += static_cast<QChildEvent*>(event)->child()->isWidgetType();
        } else if (event->type() == QEvent::ChildRemoved) {
            deleted += static_cast<QChildEvent*>(event)->child()->isWidgetType();
        }
        return false;
    }
    int made = 0;
    int deleted = 0;
};

std::vector<TorrentTracker> many_trackers(int count) {
    std::vector<TorrentTracker> trackers;
    trackers.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        trackers.push_back({"udp://tracker-" + std::to_string(i) + ".example.org:6969/announce",
                            i % 3 == 0 ? "error" : "working", i % 50, i % 7, "", 0, 0});
    }
    return trackers;
}

std::vector<LabelRow> many_labels(std::size_t count) {
    std::vector<LabelRow> labels(count);
    for (std::size_t i = 0; i < count; ++i) {
        labels[i].label.name = "label-" + std::to_string(i);
        labels[i].label.color = i % 2 == 0 ? "#e5484d" : "";
        labels[i].torrent_count = static_cast<std::uint32_t>(i % 97);
    }
    return labels;
}

// The window with one torrent selected and its Trackers tab open on `trackers` trackers.
struct Window {
    QApplication& qt = application();  // before the first widget
    TestPlatform platform;
    App app{platform};
    view::MainWindow window{[](Message) {}};

    Window(int trackers, std::size_t labels) {
        const Torrent row = bench::one_torrent_page(app, kTorrentId);
        if (trackers > 0) {
            app.selected_ids = {kTorrentId};
            app.selected_rows = {{kTorrentId, row}};
            app.work.detail_id = kTorrentId;
            app.detail_tab = DetailTab::Trackers;
            app.work.detail = DetailData{DetailData::Trackers{many_trackers(trackers)}};
        }
        app.settings.labels = many_labels(labels);
        window.resize(1440, 900);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        window.sync(app);
        QApplication::processEvents();
    }
};

void wheel(QWidget* widget, int angle) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    QApplication::processEvents();
}

void BM_TrackerWheelBurst(benchmark::State& state) {
    for (auto _ : state) {
        Window shown(10000, 0);
        auto* list =
            shown.window.findChild<view::VirtualRowList*>(QStringLiteral("tracker_scroll"));
        if (list == nullptr || list->widget_of(1) == nullptr) {
            state.SkipWithError("the tracker list is not on screen");
            return;
        }
        const int pitch = list->widget_of(1)->y() - list->widget_of(0)->y();
        list->verticalScrollBar()->setValue(pitch / 2);
        QApplication::processEvents();
        ChildCounter counter;
        list->viewport()->installEventFilter(&counter);
        const double before = anonymous_mib();
        double total_ms = 0;
        double max_ms = 0;
        for (int notch = 0; notch < 3000; ++notch) {
            const auto start = std::chrono::steady_clock::now();
            wheel(list->viewport(), notch % 1000 < 500 ? -120 : 120);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            total_ms += ms;
            max_ms = std::max(max_ms, ms);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double after = anonymous_mib();
        QTest::qWait(view::VirtualRowList::kTrimDelayMs + 200);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.SetIterationTime(total_ms / 1000.0);
        state.counters["widgets_made"] = counter.made;
        state.counters["widgets_deleted"] = counter.deleted;
        state.counters["step_ms"] = total_ms / 3000.0;
        state.counters["step_max_ms"] = max_ms;
        state.counters["anon_before_MiB"] = before;
        state.counters["anon_after_MiB"] = after;
        state.counters["anon_settled_MiB"] = anonymous_mib();
        list->viewport()->removeEventFilter(&counter);
    }
}

void BM_PointerMove(benchmark::State& state) {
    const bool lists = state.range(0) != 0;
    Window shown(lists ? 10000 : 0, lists ? 50000 : 0);
    int step = 0;
    for (auto _ : state) {
        ++step;
        const auto start = std::chrono::steady_clock::now();
        (void)shown.app.update(Message::CursorMoved{{400.0f + step % 200, 300.0f + step % 100}});
        shown.window.sync(shown.app);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

BENCHMARK(BM_TrackerWheelBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PointerMove)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
