// The once-a-second tick: notice expiry, the page refresh, rate samples and the status fetch.
#include <chrono>
#include <utility>

#include "app/adding.hpp"
#include "app/handlers.hpp"
#include "remote/remote_tasks.hpp"

namespace quillet {

namespace {

constexpr auto kNoticeLifetime = std::chrono::seconds(8);
constexpr std::uint32_t kTicksPerSample = 5;
constexpr std::size_t kRateSamplesKept = 60;

}  // namespace

void set_notice(App& app, std::string text) {
    app.notice = Notice{std::move(text), app.platform().steady_now()};
    ++app.notices_said;
}

void set_notice_text(App& app, std::string_view text) {
    set_notice(app, std::string(text));
}

void set_lasting_notice(App& app, std::string text) {
    app.notice = Notice{std::move(text), app.platform().steady_now(), true};
    ++app.notices_said;
}

void set_kept_notice(App& app, std::string text) {
    app.notice = Notice{std::move(text), app.platform().steady_now(), false, true};
    ++app.notices_said;
}

Task on_tick(App& app) {
    if (app.notice && !app.notice->lasting && !app.notice->kept &&
        app.platform().steady_now() - app.notice->set_at > kNoticeLifetime) {
        app.notice.reset();
    }

    show_bulk_progress(app);
    end_overdue_add(app);
    Task tasks;
    // A window that came short may be asked for again from now on.
    app.page_short_from.reset();
    if (!app.work.bulk_in_flight && !app.page_loading) {
        tasks.then(refresh_torrents(app, app.page_offset.value_or(0)));
    } else if (app.work.bulk_in_flight) {
        // The rows the table needs that the action's last page answer came without.
        tasks.then(load_visible_window(app));
    }

    ++app.tick_count;
    const bool fifth = app.tick_count % kTicksPerSample == 0;
    if (fifth && app.daemon_status) {
        app.work.rate_history.push_back(
            RateSample{static_cast<float>(app.daemon_status->download_rate),
                       static_cast<float>(app.daemon_status->upload_rate)});
        while (app.work.rate_history.size() > kRateSamplesKept) {
            app.work.rate_history.pop_front();
        }
    }
    if (app.client && fifth) {
        // GetStats too: a daemon replaced behind a transport that stays (a proxy) tells another
        // start within five seconds.
        tasks.then(refresh_status_task(*app.client));
        tasks.then(identify_daemon_task(*app.client));
    }
    app.tick_chain = app.client.has_value();
    if (app.client) {
        tasks.then(tick_task(app.connection_epoch));
    }
    return tasks;
}

Task handle(App& app, msg::Tick&&) {
    return on_tick(app);
}

Task handle(App& app, msg::StatusLoaded&& message) {
    if (message.status.ok()) {
        app.daemon_status = std::move(message.status).value();
    }
    return Task::none();
}

}  // namespace quillet
