// The benchmark mode: scroll the table on every frame, keep it loaded, report after 5 seconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/handlers.hpp"
#include "app/layout.hpp"

namespace quillet {

namespace {

constexpr float kScrollPerFramePx = 18;
constexpr double kMeasureSeconds = 5.0;
// How long after the measuring the daemon has to answer a page before the run ends without
// figures: a daemon that went away or stopped leaves nothing true to report.
constexpr double kAnswerSeconds = 5.0;

std::string one_decimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

Task on_measure_frame(App& app, SteadyTime frame_time) {
    if (!app.measure_mode || app.measure_done) {
        return Task::none();
    }
    const auto seconds_since_start = [&] {
        return std::chrono::duration<double>(frame_time - *app.measure_started_at).count();
    };
    if (!app.client) {
        // Frames before the first connection do not count; after it, a daemon that does not come
        // back in time ends the run.
        if (app.measure_started_at && seconds_since_start() >= kMeasureSeconds + kAnswerSeconds) {
            app.measure_done = true;
            return Task::exit(1, "quillet --measure: the daemon went away; " + app.status + "\n");
        }
        return Task::none();
    }
    if (!app.measure_started_at) {
        app.measure_started_at = frame_time;
    }
    ++app.measure_frames;

    const float max = max_scroll_y(app);
    if (max > 0) {
        app.scroll_y = app.scroll_y < max ? std::min(app.scroll_y + kScrollPerFramePx, max) : 0.0f;
    }

    Task load = load_visible_window(app);

    const double elapsed = seconds_since_start();
    if (elapsed < kMeasureSeconds) {
        return load;
    }
    const SteadyTime window_end =
        *app.measure_started_at + std::chrono::duration_cast<SteadyTime::duration>(
                                      std::chrono::duration<double>(kMeasureSeconds));
    if (!app.measure_answered_at || *app.measure_answered_at < window_end) {
        // The figures stand once the daemon answers a page after the measuring.
        if (elapsed >= kMeasureSeconds + kAnswerSeconds) {
            app.measure_done = true;
            return Task::exit(1,
                              "quillet --measure: no answer from the daemon after the "
                              "measuring; " +
                                  app.status + "\n");
        }
        if (load.is_none() && !app.page_loading) {
            return refresh_torrents(app, app.page_offset.value_or(0));
        }
        return load;
    }

    app.measure_done = true;
    const std::string report =
        "fps=" + one_decimal(static_cast<double>(app.measure_frames) / elapsed) + "\n" +
        "rss_kb=" + std::to_string(app.platform().resident_memory_kb()) + "\n" +
        "rows=" + std::to_string(app.page.total) + "\n" +
        "visible_rows=" + std::to_string(visible_row_count(app)) + "\n";
    return Task::exit(0, report);
}

Task handle(App& app, msg::FrameTick&& message) {
    return on_measure_frame(app, message.at);
}

}  // namespace quillet
