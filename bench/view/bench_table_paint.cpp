// Painting the torrent table frame by frame while scrolling slowly and quickly over a long list.
//
// Each iteration paints one frame into an image, scrolling as a user (or the benchmark mode)
// would; the loaded page follows the visible rows as the page queries do, outside the timing.
// Reported per frame: mean, median, 95th percentile and maximum in milliseconds, the number of
// frames over 16 ms, and the texts laid out anew.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench_application.hpp"
#include "quillet/i18n/i18n.hpp"
#include "table/table_geometry.hpp"
#include "theme/palette.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"
#include "widgets/torrent_table.hpp"

namespace {

using namespace quillet;

constexpr std::uint64_t kTotal = 100000;
constexpr std::uint64_t kPageSize = 100;
// The table's size in the default 1440 × 900 window (less the sidebar, toolbar, detail pane and
// status bar), one that shows 64 rows, and one that shows 93 rows (one more partly), still within
// the 100 rows a page loads.
constexpr QSize kDefaultTableSize(1208, 606);
constexpr QSize kTallTableSize(1208, 30 + 64 * 24);
constexpr QSize kVeryTallTableSize(1208, 30 + 93 * 24);

// Which texts the rows share: the usual few labels, folders and rounded figures, or almost none
// (every torrent in a folder of its own, with a label of its own and figures that differ), so
// that the cells of a 93-row frame are more texts than 1,024.
enum class Texts { Shared, Distinct };

std::vector<Torrent> page_at(std::uint64_t offset, Texts texts) {
    std::vector<Torrent> rows;
    for (std::uint64_t id = offset; id < std::min(offset + kPageSize, kTotal); ++id) {
        Torrent t;
        t.id = id + 1;
        t.name = "Some.Linux.Distribution." + std::to_string(id) + ".DVD.x86_64-install.iso";
        t.state = static_cast<TorrentState>(1 + id % 7);
        t.total_bytes = (id * 7919 + 1) * 1048576ull;
        t.progress = static_cast<float>(id % 1000) / 999.0f;
        t.download_rate = (id * 104729) % 9'000'000;
        t.upload_rate = (id * 7907) % 2'000'000;
        t.seeds = static_cast<std::uint32_t>(id % 200);
        t.peers = static_cast<std::uint32_t>(id % 50);
        t.eta_seconds = static_cast<std::uint32_t>((id * 37) % 300000);
        t.save_path = "/srv/torrents/library/distributions/" + std::to_string(id % 40);
        t.queue_position = static_cast<std::int32_t>(id);
        t.label = id % 4 == 0 ? "linux" : (id % 4 == 1 ? "isos" : "");
        if (texts == Texts::Distinct) {
            t.name = std::to_string(id) + "." + t.name;  // differs within the width NAME gets
            t.save_path = "/srv/torrents/" + std::to_string(id) + "/iso";
            t.label = "label-" + std::to_string(id);
            t.seeds = static_cast<std::uint32_t>(10000 + id);
            t.peers = static_cast<std::uint32_t>(1000 + id % 5000);
            t.download_rate = 1024 * (10 + id % 1000);  // 10.0 KiB/s and up, a tenth apart
            t.upload_rate = 1024 * (1000 - id % 900);
            t.eta_seconds = static_cast<std::uint32_t>(86400 * (1 + id % 40000));  // days
            t.progress = static_cast<float>(id % 100) / 100.0f;  // a percentage a row
        }
        rows.push_back(std::move(t));
    }
    return rows;
}

using bench::application;

void paint_while_scrolling(benchmark::State& state, float step_px, QSize size,
                           Texts texts = Texts::Shared) {
    application();
    view::TorrentTable table;
    table.set_label_colours({{"linux", Colour{0.2f, 0.8f, 0.4f, 1}}});
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    view::TorrentTableFrame frame;
    frame.total = kTotal;
    frame.selected_ids = {5, 6, 7, 40, 41};
    const float range =
        vertical_scroll_range(kTotal, table_body_height(static_cast<float>(size.height())));
    std::vector<double> frame_ms;
    frame_ms.reserve(1 << 16);
    for (auto _ : state) {
        state.PauseTiming();
        frame.scroll_y = frame.scroll_y + step_px > range ? 0 : frame.scroll_y + step_px;
        const RowWindow window = visible_row_window(
            kTotal, frame.scroll_y, table_body_height(static_cast<float>(size.height())));
        if (frame.rows.empty() || window.first < frame.page_offset ||
            window.end > frame.page_offset + frame.rows.size()) {
            frame.page_offset = window.first >= 5 ? window.first - 5 : 0;
            frame.rows = page_at(frame.page_offset, texts);
        }
        table.set_frame(frame);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        {
            QPainter painter(&image);
            table.paint_table(painter, size, QPointF(400, 200));
        }
        const auto end = std::chrono::steady_clock::now();
        frame_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(frame_ms.begin(), frame_ms.end());
    double sum = 0;
    for (double ms : frame_ms) {
        sum += ms;
    }
    const auto at = [&frame_ms](double q) {
        return frame_ms[std::min(frame_ms.size() - 1,
                                 static_cast<std::size_t>(q * frame_ms.size()))];
    };
    state.counters["mean_ms"] = sum / static_cast<double>(frame_ms.size());
    state.counters["median_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = frame_ms.back();
    state.counters["over_16ms"] = static_cast<double>(
        std::count_if(frame_ms.begin(), frame_ms.end(), [](double ms) { return ms > 16; }));
    // Texts laid out anew per frame: low when the prepared texts of the last frame are reused.
    state.counters["texts_laid_out"] =
        static_cast<double>(table.texts_laid_out()) / static_cast<double>(frame_ms.size());
    state.counters["texts_held"] = table.cached_text_count();
}

void BM_PaintDefaultSizeSlowScroll(benchmark::State& state) {
    paint_while_scrolling(state, 1, kDefaultTableSize);
}
void BM_PaintDefaultSizeFastScroll(benchmark::State& state) {
    paint_while_scrolling(state, 240, kDefaultTableSize);
}
void BM_Paint64RowsSlowScroll(benchmark::State& state) {
    paint_while_scrolling(state, 1, kTallTableSize);
}
void BM_Paint64RowsFastScroll(benchmark::State& state) {
    paint_while_scrolling(state, 240, kTallTableSize);
}
void BM_Paint93RowsSlowScroll(benchmark::State& state) {
    paint_while_scrolling(state, 1, kVeryTallTableSize, Texts::Distinct);
}
void BM_Paint93RowsFastScroll(benchmark::State& state) {
    paint_while_scrolling(state, 240, kVeryTallTableSize, Texts::Distinct);
}

BENCHMARK(BM_PaintDefaultSizeSlowScroll)->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BM_PaintDefaultSizeFastScroll)->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BM_Paint64RowsSlowScroll)->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BM_Paint64RowsFastScroll)->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BM_Paint93RowsSlowScroll)->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BM_Paint93RowsFastScroll)->Unit(benchmark::kMillisecond)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
