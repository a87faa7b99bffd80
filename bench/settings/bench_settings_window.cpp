// The Settings dialog at 1440 × 900 over the 3 MB document (19,500 watch directories and 19,500
// feeds): the longest main-thread stretch of each step as the window runs it, from the message
// through the update step to the window's sync and the turn of the event loop that lays out and
// paints the result, in the main thread's processor time. Work that the window runs off the main
// thread (reading a loaded document into the forms, printing a save's document) runs outside the
// timing, as the pool would.
//
// Each round makes a new window and goes through the steps in the order a user would, with the
// window idle for a moment before the dialog is opened and between its steps, as when a user
// reads what it shows:
//   first_open     the dialog opened for the first time (its pages built), its load asked for
//   load_answer    the first load's answer: the read forms put into the state and shown
//   first_list     the first showing of the AutoAdd tab's 19,500-row list
//   tick_open      a 1 s tick with the dialog open and nothing edited
//   type           one keystroke in the selected watch directory's path
//   save_press     Save pressed: the forms taken as what the save sends
//   tick_saving    a tick while that save is on its way
//   printed        the printed document handed to the call
//   save_answer    the daemon's answer: the sent forms marked saved
//   save2_press, save2_answer   a later save of another edit
//   reload         Reload pressed with nothing edited
//   reload_answer  its answer replacing the forms shown
//   second_open    the dialog closed and opened again
//   idle           the longest stretch while the window was left to itself between steps: the
//                  dialog readied ahead, a piece per turn, and the ticks
// Counters: the longest stretch of each step over the rounds (ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/app.hpp"
#include "bench_application.hpp"
#include "headless_runtime.hpp"
#include "large_config.hpp"
#include "screens/main_window.hpp"
#include "settings/document_sections.hpp"

namespace {

using namespace quillet;
using bench::application;

constexpr int kRounds = 5;

// The main thread's processor time: on a machine shared with other work the wall clock also
// counts the time the thread waited for a core, which the window does not spend.
double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The window with a client (whose calls are never run) and the dialog closed.
struct Window {
    QApplication& qt = application();  // before the first widget
    TestPlatform platform;
    App app{platform};
    view::MainWindow window{[](Message) {}};

    Window() {
        app.config_path = "/nonexistent/gui.toml";
        app.client = DaemonClient(nullptr, "token");
        window.resize(1440, 900);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        window.sync(app);
        QApplication::processEvents();
        idle();
    }

    // The window left to itself for `ms`, with a tick halfway as the program has each second:
    // not a step, but the longest stretch of work the window does meanwhile (the dialog readied
    // ahead of its opening and of its tabs' first showing) is kept in `idle_longest`.
    void idle(int ms = 800) {
        QElapsedTimer clock;
        clock.start();
        bool ticked = false;
        while (clock.elapsed() < ms) {
            const double start = thread_cpu_ms();
            if (!ticked && clock.elapsed() >= ms / 2) {
                ticked = true;
                (void)app.update(Message::Tick{app.connection_epoch});
                window.sync(app);
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            idle_longest = std::max(idle_longest, thread_cpu_ms() - start);
            QThread::msleep(1);
        }
    }
    static inline double idle_longest = 0;

    // One step: the message through the update step, the sync, and the event loop's turn after
    // it. Returns the task the update step gave and adds the step's time (ms) to `ms`.
    Task step(Message message, double& ms) {
        const double start = thread_cpu_ms();
        Task task = app.update(std::move(message));
        window.sync(app);
        QApplication::processEvents();
        ms = thread_cpu_ms() - start;
        return task;
    }
};

// The message a step's work ends in, run here (the pool's part, not timed).
Message run_work(const Task& task, std::string_view name) {
    const Task::Perform* perform = task.find_perform(name);
    if (perform == nullptr) {
        throw std::runtime_error("no work " + std::string(name));
    }
    return perform->work();
}

msg::ConfigRead read_answer(const App& app, const std::string& text, std::uint64_t revision) {
    GetConfigResponse config;
    config.toml = text;
    config.revision = revision;
    msg::ConfigLoaded loaded{app.config_generation,
                             std::move(config),
                             std::vector<LabelRow>{},
                             std::vector<WatchDirStatusRow>{},
                             HookStatus{},
                             app.connection_epoch};
    Result<DocumentForms> forms = read_document_forms(text);
    return msg::ConfigRead{std::move(loaded), std::move(forms), app.connection_epoch};
}

// A save through its answer: the press, a tick on the way, the printed document and the answer.
void save(Window& w, std::map<std::string, double>& longest, const std::string& prefix,
          std::uint64_t revision) {
    auto note = [&](const std::string& step, double ms) {
        longest[step] = std::max(longest[step], ms);
    };
    double ms = 0;
    Task press = w.step(Message::SaveConfigClicked{}, ms);
    note(prefix + "_press", ms);
    Message printed = run_work(press, "print_daemon_config");
    w.step(Message::Tick{w.app.connection_epoch}, ms);
    note("tick_saving", ms);
    const msg::ConfigPrinted* text = printed.get_if<msg::ConfigPrinted>();
    if (text == nullptr || !text->document.ok()) {
        throw std::runtime_error("the save's document was not printed");
    }
    const std::string document = *text->document;
    w.step(std::move(printed), ms);
    note("printed", ms);
    w.step(
        Message::ConfigSaved{w.app.config_generation, revision, document, w.app.connection_epoch},
        ms);
    note(prefix + "_answer", ms);
}

void BM_SettingsWindowSteps(benchmark::State& state) {
    const std::string text = bench::three_megabyte_document();
    std::map<std::string, double> longest;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            Window w;
            auto note = [&](const std::string& step, double ms) {
                longest[step] = std::max(longest[step], ms);
            };
            double ms = 0;
            w.step(Message::OpenSettings{}, ms);
            note("first_open", ms);
            w.step(read_answer(w.app, text, 1), ms);
            note("load_answer", ms);
            // Long enough for the other tabs to be readied, as a user reads the first one.
            w.idle(1500);
            w.step(Message::SettingsSectionSelected{SettingsSection::AutoAdd}, ms);
            note("first_list", ms);
            for (int tick = 0; tick < 3; ++tick) {
                w.step(Message::Tick{w.app.connection_epoch}, ms);
                note("tick_open", ms);
            }
            w.step(Message::WatchDirSelected{1234}, ms);
            w.step(Message::WatchDirFieldChanged{WatchDirField::Path, "/srv/watch/edited"}, ms);
            note("type", ms);
            save(w, longest, "save", 2);
            w.step(Message::WatchDirFieldChanged{WatchDirField::Path, "/srv/watch/again"}, ms);
            save(w, longest, "save2", 3);
            w.step(Message::ReloadConfigClicked{}, ms);
            note("reload", ms);
            w.step(read_answer(w.app, text, 4), ms);
            note("reload_answer", ms);
            w.step(Message::CloseDialog{}, ms);
            w.step(Message::OpenSettings{}, ms);
            note("second_open", ms);
        }
    }
    longest["idle"] = Window::idle_longest;
    for (const auto& [step, ms] : longest) {
        state.counters[step] = ms;
    }
}

BENCHMARK(BM_SettingsWindowSteps)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
