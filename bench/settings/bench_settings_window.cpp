// The Settings dialog as a user waits for it: the real window at 1440 × 900 and its Qt runtime,
// connected to a daemon of 10,000 torrents whose calls run live (the page, the tick every
// second, the configuration load and save), the daemon in a child process so that only the
// window's memory is counted. Each step is timed from the input (the message the click sends)
// to the end of the event-loop turn that painted its result, as wall time and as the main
// thread's processor time over the same span; the daemon's answers and the pool's work lie
// inside the wall figure, as they do for the user. The daemon notes when each call arrived and
// when it had sent each answer, on the machine's monotonic clock, which the window's figures
// read too.
//
// Steps, in the order a user takes them, on the 3 MB document (19,500 watch directories and
// 19,500 feeds), in a new window each round:
//   open           the dialog opened for the first time, until it is painted
//   load           the same press, until the document it loads (its four calls, the daemon's
//                  answers, the reading on the pool) is painted in the first tab
//   load_last_answer  from the moment the daemon had sent the last of the load's four answers
//                  to that frame (wall only)
//   tab_autoadd    the first showing of the AutoAdd tab's 19,500-row list
//   type           one keystroke in the selected watch directory's path
//   save_press     Save pressed, until the footer shows the save under way
//   save_setconfig Save pressed, until its SetConfig reached the daemon (the printing and the
//                  confirmation of the daemon before it; wall only)
//   save           Save pressed, until the daemon's answer is painted as saved
//   reload_press, reload, reload_last_answer   the same for Reload
//   tab_appearance the first showing of the Appearance tab
//   theme_light, theme_dark, accent, language_hu, language_en   the Appearance tab's clicks
//   second_open    the dialog closed and opened again
//   idle_longest   the longest turn of the event loop while the window was left to itself
//                  between the steps (the ticks every second, their answers), main thread only
// Then the resident anonymous memory (RssAnon) of the window before the dialog is opened, and
// after it was opened on the daemon's own small document, one tab looked at and closed; the
// same after an opening whose load answer of 64 MiB is refused; and after every tab was looked
// at and the dialog closed, on the daemon's document and on the 3 MB one (whose forms and text
// the state keeps after the closing).
//
//   bench_settings_window [--rounds N]        (QT_QPA_PLATFORM=xcb under Xvfb, else offscreen)
#include <sys/wait.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "bench_application.hpp"
#include "child_process.hpp"
#include "config/gui_config.hpp"
#include "config/server_profiles.hpp"
#include "large_config.hpp"
#include "platform/system_platform.hpp"
#include "quillet/client/connection_target.hpp"
#include "runtime/window_runtime.hpp"
#include "temp_dir.hpp"
#include "test_daemon.hpp"
#include "theme/palette.hpp"
#include "widgets/virtual_row_list.hpp"

namespace {

using namespace quillet;
using bench::read_line;
using bench::send_line;

constexpr std::size_t kTorrents = 10000;
constexpr double kDiscreteMs = 100;
constexpr double kFrameMs = 16;

double now_ms(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The daemon's side: 10,000 torrents; "big" serves the 3 MB document, "small" the daemon's own
// one line, "pad N" makes the next GetConfig answer N bytes long; "quit" ends it.
[[noreturn]] void run_daemon(int commands, int answers) {
    testing::TestDaemon daemon;
    daemon.add_demo_torrents(kTorrents);
    const std::string small = "download_dir = \"/srv/downloads\"\n";
    daemon.set_config(small, 1);
    send_line(answers, daemon.url());
    send_line(answers, daemon.ca_file());
    send_line(answers, daemon.token());
    std::uint64_t revision = 1;
    for (;;) {
        const std::string command = read_line(commands);
        if (command == "big") {
            daemon.set_config(bench::three_megabyte_document(), ++revision);
        } else if (command == "small") {
            daemon.set_config(small, ++revision);
        } else if (command.rfind("pad ", 0) == 0) {
            daemon.next_reply("GetConfig", testing::Reply::padded(std::stoul(command.substr(4))));
        } else if (command == "times") {
            // The last of the load's four answers sent, and the last SetConfig's arrival.
            std::chrono::steady_clock::time_point answered{};
            for (const char* method :
                 {"GetConfig", "ListLabels", "GetAutoAddStatus", "GetHookStatus"}) {
                answered = std::max(answered, daemon.last_answer(method).value_or(answered));
            }
            const auto set_config = daemon.last_arrival("SetConfig").value_or(answered);
            send_line(answers, std::to_string(answered.time_since_epoch().count()) + " " +
                                   std::to_string(set_config.time_since_epoch().count()));
            continue;
        } else {
            break;
        }
        send_line(answers, "ok");
    }
    std::_Exit(0);
}

// The pipes to the daemon's process.
struct DaemonLink {
    int commands = -1;
    int answers = -1;
};
DaemonLink daemon_link;

// What the daemon noted, in ms of the monotonic clock: when it had sent the last of a load's
// four answers, and when the last SetConfig arrived.
struct DaemonTimes {
    double load_answered_ms = 0;
    double set_config_arrived_ms = 0;
};
DaemonTimes daemon_times() {
    send_line(daemon_link.commands, "times");
    const std::string line = read_line(daemon_link.answers);
    const std::size_t blank = line.find(' ');
    // steady_clock counts the monotonic clock in nanoseconds.
    return {std::stod(line.substr(0, blank)) / 1e6, std::stod(line.substr(blank + 1)) / 1e6};
}

// The resident anonymous memory of this process, in kB.
long rss_anon_kb() {
    return bench::status_field("RssAnon");
}

struct Figure {
    double wall_ms = 0;
    double cpu_ms = -1;  // none: not measured
};

// Whether a frame was painted while the step's result was on it: asked at the first widget
// painted after any other event, as a frame paints its widgets one after another once the
// views were synced.
class PaintWatch final : public QObject {
  public:
    std::function<bool()> shown;
    bool painted_shown = false;
    long paints = 0;

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        if (event->type() != QEvent::Paint) {
            asked_ = false;
        } else if (!asked_ && shown && !painted_shown) {
            asked_ = true;
            painted_shown = shown();
        }
        return QObject::eventFilter(object, event);
    }

  private:
    bool asked_ = false;
};

// The window over its runtime, connected to the daemon, its first page shown.
struct Window {
    QApplication& qt = bench::application();
    testing::TempDir dir;
    SystemPlatform platform;
    App app{platform};
    std::optional<view::WindowRuntime> wired;
    PaintWatch watch;

    explicit Window(const ConnectionTarget& daemon, const std::string& fingerprint) {
        GuiConfig config;
        config.profiles.push_back(
            ServerProfile{"bench", daemon.server, daemon.ca, daemon.token, fingerprint});
        config.active = "bench";
        config.lang = "en";  // the language buttons then switch to Hungarian and back
        const std::string path = (dir.path() / "gui.toml").string();
        (void)save_gui_config(config, path);
        app = App::create(platform, {}, path);
        wired.emplace(app, boot_connect(app));
        view::MainWindow& window = wired->window();
        window.resize(1440, 900);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        qApp->installEventFilter(&watch);
        if (!wait([this] { return app.page.torrents.size() > 0; }, 30000)) {
            std::fprintf(stderr, "bench_settings_window: no first page\n");
            std::exit(1);
        }
        idle(1500);
    }
    ~Window() { wired.reset(); }

    QWidget* child(const char* name) {
        return wired->window().findChild<QWidget*>(QString::fromLatin1(name));
    }
    bool shows(const char* name) {
        QWidget* widget = child(name);
        return widget != nullptr && widget->isVisible();
    }
    QString text_of(const char* name) {
        auto* label = qobject_cast<QLabel*>(child(name));
        return label != nullptr ? label->text() : QString();
    }

    // Runs the event loop, the daemon's answers and the ticks included, until `done` holds.
    bool wait(const std::function<bool()>& done, int limit_ms = 20000) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > limit_ms) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
        }
        return true;
    }
    // The window left to itself for `ms`, as a user reads what it shows.
    // The longest turn of the event loop while left to itself (the ticks and their answers
    // included), in main-thread time.
    void idle(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            const double cpu = now_ms(CLOCK_THREAD_CPUTIME_ID);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            idle_longest_ms = std::max(idle_longest_ms, now_ms(CLOCK_THREAD_CPUTIME_ID) - cpu);
            QThread::usleep(200);
        }
    }
    static inline double idle_longest_ms = 0;

    // Sends the message as its control does and runs the event loop until a frame painted
    // with `shown` true has ended.
    Figure step(const char* name, Message message, std::function<bool()> shown) {
        watch.shown = std::move(shown);
        watch.painted_shown = false;
        const double wall = now_ms(CLOCK_MONOTONIC);
        const double cpu = now_ms(CLOCK_THREAD_CPUTIME_ID);
        wired->runtime().send(std::move(message));
        const long paints = watch.paints;
        const bool ok = wait([this] { return watch.painted_shown; });
        Figure figure{now_ms(CLOCK_MONOTONIC) - wall, now_ms(CLOCK_THREAD_CPUTIME_ID) - cpu};
        watch.shown = nullptr;
        if (!ok) {
            std::fprintf(
                stderr,
                "bench_settings_window: %s: its result was never painted (%ld paints since)\n",
                name, watch.paints - paints);

            std::exit(1);
        }
        return figure;
    }
};

// Runs the event loop until a frame shows `shown`; the figures from `since` (a step's input,
// wall and main-thread time) to the end of that frame, and that end on the monotonic clock.
struct Painted {
    Figure figure;
    double at_ms = 0;
};
Painted painted(Window& w, const char* name, const Figure& since, std::function<bool()> shown) {
    w.watch.shown = std::move(shown);
    w.watch.painted_shown = false;
    const bool ok = w.wait([&w] { return w.watch.painted_shown; });
    w.watch.shown = nullptr;
    if (!ok) {
        std::fprintf(stderr, "bench_settings_window: %s: never answered\n", name);
        std::exit(1);
    }
    const double at = now_ms(CLOCK_MONOTONIC);
    return {{at - since.wall_ms, now_ms(CLOCK_THREAD_CPUTIME_ID) - since.cpu_ms}, at};
}

Figure input_now() {
    return {now_ms(CLOCK_MONOTONIC), now_ms(CLOCK_THREAD_CPUTIME_ID)};
}

struct Longest {
    std::vector<std::string> order;
    std::map<std::string, Figure> of;
    void note(const std::string& name, const Figure& f) {
        if (!of.count(name)) {
            order.push_back(name);
        }
        Figure& kept = of[name];
        kept.wall_ms = std::max(kept.wall_ms, f.wall_ms);
        kept.cpu_ms = std::max(kept.cpu_ms, f.cpu_ms);
    }
};

void round_of_steps(Window& w, Longest& longest, int round) {
    App& app = w.app;
    const auto loaded = [&app] { return !app.settings.loading && app.settings.revision > 0; };
    // Save is offered once the document is in and shown.
    const auto body_shown = [&w] {
        QWidget* save = w.child("settings_footer_1");
        return save != nullptr && save->isVisible() && save->isEnabled();
    };

    // The opening, then its load: from the press to the frame showing the document, and from
    // the daemon's last answer to that frame.
    const Figure opened = input_now();
    longest.note(
        "open", w.step("open", Message::OpenSettings{}, [&w] { return w.shows("settings_page"); }));
    const Painted load = painted(w, "load", opened, [&] { return loaded() && body_shown(); });
    longest.note("load", load.figure);
    longest.note("load_last_answer", {load.at_ms - daemon_times().load_answered_ms});
    w.idle(1000);

    longest.note(
        "tab_autoadd",
        w.step("tab_autoadd", Message::SettingsSectionSelected{SettingsSection::AutoAdd}, [&w] {
            auto* list = qobject_cast<view::VirtualRowList*>(w.child("watch_dir_list"));
            return list != nullptr && list->isVisible() && list->row_count() > 19000;
        }));
    w.idle(500);
    (void)w.step("select", Message::WatchDirSelected{1234},
                 [&w] { return w.shows("watch_dir_field_0"); });
    // Another text each round: the daemon keeps what the round before saved.
    const std::string typed = "/srv/watch/edited-" + std::to_string(round);
    longest.note(
        "type",
        w.step("type", Message::WatchDirFieldChanged{WatchDirField::Path, typed}, [&w, typed] {
            auto* field =
                w.wired->window().findChild<QLineEdit*>(QStringLiteral("watch_dir_field_0"));
            return field != nullptr && field->text() == QString::fromStdString(typed);
        }));
    w.idle(500);

    const auto busy_shown = [&w] { return !w.text_of("settings_loading").isEmpty(); };
    for (const char* what : {"save", "reload"}) {
        const bool save = std::string(what) == "save";
        const std::uint64_t revision = app.settings.revision;
        const std::uint64_t generation = app.config_generation;
        // Answered: the save's revision came, or the reload's document was read.
        const auto answered = [&app, save, revision, generation] {
            return !app.settings.work.busy && !app.settings.loading &&
                   (save ? app.settings.revision > revision : app.config_generation > generation);
        };
        Message press =
            save ? Message(Message::SaveConfigClicked{}) : Message(Message::ReloadConfigClicked{});
        const Figure pressed = input_now();
        longest.note(std::string(what) + "_press",
                     w.step(what, std::move(press), [&] { return busy_shown() || answered(); }));
        const Painted done = painted(w, what, pressed, [&] { return answered() && !busy_shown(); });
        const DaemonTimes times = daemon_times();
        if (save) {
            longest.note("save_setconfig", {times.set_config_arrived_ms - pressed.wall_ms});
        }
        longest.note(what, done.figure);
        if (!save) {
            longest.note("reload_last_answer", {done.at_ms - times.load_answered_ms});
        }
        w.idle(500);
    }

    longest.note(
        "tab_appearance",
        w.step("tab_appearance", Message::SettingsSectionSelected{SettingsSection::Appearance},
               [&w] { return w.shows("accent_0"); }));
    w.idle(500);
    const auto window_in = [&](const Palette& p) {
        return [&w, p] {
            return w.wired->window().palette().color(QPalette::Window) ==
                   view::to_qcolor(p.background);
        };
    };
    longest.note("theme_light",
                 w.step("theme_light", Message::ThemeChanged{"light"}, window_in(light_palette())));
    w.idle(500);
    longest.note("theme_dark",
                 w.step("theme_dark", Message::ThemeChanged{"dark"}, window_in(dark_palette())));
    w.idle(500);
    longest.note("accent", w.step("accent", Message::AccentChanged{"#46a758"}, [&w] {
        QWidget* swatch = w.child("accent_3");
        return swatch != nullptr && swatch->property("chosen").toBool();
    }));
    w.idle(500);
    const QString english_title = w.text_of("settings_title");
    longest.note("language_hu",
                 w.step("language_hu", Message::LanguageChanged{"hu"}, [&w, english_title] {
                     return w.text_of("settings_title") != english_title;
                 }));
    w.idle(500);
    longest.note("language_en",
                 w.step("language_en", Message::LanguageChanged{"en"}, [&w, english_title] {
                     return w.text_of("settings_title") == english_title;
                 }));
    w.idle(500);

    (void)w.step("close", Message::CloseDialog{}, [&w] { return !w.shows("settings_page"); });
    w.idle(500);
    longest.note("second_open", w.step("second_open", Message::OpenSettings{},
                                       [&w] { return w.shows("settings_page"); }));
    w.wait(loaded);
    (void)w.step("close", Message::CloseDialog{}, [&w] { return !w.shows("settings_page"); });
}

// RssAnon before an opening and after the dialog was opened, shown its first tab (or every
// tab) and closed.
long memory_after_opening(Window& w, bool expect_refusal, bool every_tab = false) {
    App& app = w.app;
    w.idle(2000);
    const long before = rss_anon_kb();
    (void)w.step("open", Message::OpenSettings{}, [&w] { return w.shows("settings_page"); });
    w.wait([&] {
        return !app.settings.loading &&
               (expect_refusal ? app.settings.error.has_value() : app.settings.revision > 0);
    });
    w.idle(1000);
    for (int tab = 0; every_tab && tab <= static_cast<int>(SettingsSection::Appearance); ++tab) {
        w.wired->runtime().send(Message::SettingsSectionSelected{SettingsSection(tab)});
        w.idle(300);
    }
    (void)w.step("close", Message::CloseDialog{}, [&w] { return !w.shows("settings_page"); });
    // Past the moment after which lists let spare widgets go.
    w.idle(2500);
    return rss_anon_kb() - before;
}

void print(const Longest& longest, int rounds) {
    std::printf("Settings steps, longest of %d rounds (ms): wall / main thread\n", rounds);
    for (const std::string& name : longest.order) {
        const Figure& f = longest.of.at(name);
        const double aim = name == "type" ? kFrameMs : kDiscreteMs;
        char cpu[16] = "-";
        if (f.cpu_ms >= 0) {
            std::snprintf(cpu, sizeof cpu, "%.1f", f.cpu_ms);
        }
        std::printf("  %-18s %7.1f / %6s   aim: wall < %.0f ms: %s\n", name.c_str(), f.wall_ms, cpu,
                    aim, f.wall_ms < aim ? "met" : "MISSED");
    }
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--rounds") {
            rounds = std::max(std::atoi(argv[i + 1]), 1);
        }
    }
    bench::Pipe commands, answers;
    const pid_t child = bench::start_daemon_child(run_daemon, commands, answers);
    const ConnectionTarget daemon = bench::read_target(answers.read_end);
    daemon_link = {commands.write_end, answers.read_end};
    const auto order = [&](const char* command) {
        send_line(commands.write_end, command);
        read_line(answers.read_end);
    };
    ConnectionTarget target = daemon;
    const Result<std::string> fingerprint = ca_fingerprint(target);
    if (!fingerprint.ok()) {
        std::fprintf(stderr, "bench_settings_window: %s\n", fingerprint.error().c_str());
        return 1;
    }
    set_language(Language::English);

    std::printf(
        "platform %s, %zu torrents, daemon in a child process\n",
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM").constData(),
        kTorrents);
    {
        // Memory first, in a fresh window: the daemon's own document, then the 64 MiB refusal.
        Window w(daemon, *fingerprint);
        std::printf("RssAnon with the window up: %ld kB\n", rss_anon_kb());
        const long opened = memory_after_opening(w, false);
        std::printf(
            "RssAnon after Settings opened on the daemon's document, one tab, closed: "
            "%+.1f MB   aim: <= 3 MB: %s\n",
            static_cast<double>(opened) / 1024.0, opened <= 3 * 1024 ? "met" : "MISSED");
    }
    {
        Window w(daemon, *fingerprint);
        order("pad 67108864");
        const long refused = memory_after_opening(w, true);
        std::printf(
            "RssAnon after Settings opened on a 64 MiB answer (refused), closed: "
            "%+.1f MB   aim: <= 8 MB: %s\n",
            static_cast<double>(refused) / 1024.0, refused <= 8 * 1024 ? "met" : "MISSED");
    }

    for (const char* document : {"small", "big"}) {
        order(document);
        Window w(daemon, *fingerprint);
        const long every = memory_after_opening(w, false, true);
        std::printf(
            "RssAnon after Settings opened on the %s document, every tab, closed: "
            "%+.1f MB\n",
            document == std::string("big") ? "3 MB" : "daemon's",
            static_cast<double>(every) / 1024.0);
    }

    Longest longest;
    for (int round = 0; round < rounds; ++round) {
        Window w(daemon, *fingerprint);
        round_of_steps(w, longest, round);
    }
    print(longest, rounds);
    std::printf("  %-18s %7s   %6.1f   aim: main thread < 50 ms a piece: %s\n", "idle_longest", "",
                Window::idle_longest_ms, Window::idle_longest_ms < 50 ? "met" : "MISSED");
    send_line(commands.write_end, "quit");
    ::waitpid(child, nullptr, 0);
    return 0;
}
