// The program entry: crash reporting, toolkit set-up, the window and its runtime.
#include "runtime/program.hpp"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/display_failure.hpp"
#include "config/gui_config.hpp"
#include "platform/file_chooser.hpp"
#include "platform/system_platform.hpp"
#include "quillet/base/startup_trace.hpp"
#include "quillet/client/daemon_client.hpp"
#include "quillet/telemetry/telemetry.hpp"
#include "runtime/qt_runtime.hpp"
#include "runtime/window_runtime.hpp"
#include "screens/main_window.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"

namespace quillet::view {
namespace {

constexpr int kWindowWidthPx = 1440;
constexpr int kWindowHeightPx = 900;

// The crash-report guard while the toolkit runs, so a fatal toolkit message can flush it.
TelemetryGuard* g_guard = nullptr;

// Reports the failure itself (its type and its whole chain of causes), flushes the report and
// prints "Error: " with the failure's text.
void report_start_failure(const std::exception_ptr& failure) {
    report_unexpected_error(failure);
    if (g_guard) {
        g_guard->reset();
    }
    std::string text = "unknown error";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        text = error.what();
    } catch (...) {
    }
    std::fprintf(stderr, "Error: %s\n", text.c_str());
    std::fflush(stderr);
}

// True while the toolkit connects to the display: a fatal message then means it could not.
bool g_toolkit_starting = false;
// What the platform plugins said while they started: the X11 display that could not be opened,
// whether the Wayland display could not be, or its plugin is not installed, and the first other
// warning in the plugin's own words (its fatal message only says that no plugin could start).
std::optional<std::string> g_unopened_x11_display;
bool g_wayland_unopened = false;
bool g_wayland_plugin_missing = false;
std::string g_platform_warning;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Notes what a warning of a starting plugin tells: an X11 display that could not be opened, a
// Wayland display that could not be, a Wayland plugin not installed; any other first warning is
// kept as the plugin's own words.
void note_platform_warning(const std::string& text) {
    static constexpr std::string_view kX11 = "could not connect to display";
    if (const std::size_t at = text.find(kX11); at != std::string::npos) {
        std::string name = text.substr(at + kX11.size());
        name.erase(0, name.find_first_not_of(' '));
        g_unopened_x11_display = name.empty() ? environment("DISPLAY") : name;
    } else if (text.find("wl_display") != std::string::npos) {
        g_wayland_unopened = true;
    } else if (text.find("Could not find the Qt platform plugin \"wayland\"") !=
               std::string::npos) {
        g_wayland_plugin_missing = true;
    } else if (g_platform_warning.empty()) {
        g_platform_warning = text;
    }
}

// The start-up failure a fatal message of the starting toolkit stands for: what is missing for
// each display the toolkit tried, or that the environment names none, in the user's language.
std::string platform_failure(const std::string& fatal) {
    if (!g_unopened_x11_display && !g_wayland_unopened && !g_wayland_plugin_missing) {
        // Qt's own advice (reinstalling) does not help; the plugin's warning says what went wrong.
        return g_platform_warning.empty() ? fatal : g_platform_warning;
    }
    set_start_language(gui_config_path());
    DisplayAttempt attempt;
    attempt.platform = environment("QT_QPA_PLATFORM");
    attempt.wayland = environment("WAYLAND_DISPLAY");
    attempt.x11 = g_unopened_x11_display.value_or(environment("DISPLAY"));
    attempt.runtime_dir_set = std::getenv("XDG_RUNTIME_DIR") != nullptr;
    attempt.x11_unopened = g_unopened_x11_display.has_value();
    attempt.wayland_unopened = g_wayland_unopened;
    attempt.wayland_plugin_missing = g_wayland_plugin_missing;
    return display_failure_text(attempt);
}

// A toolkit that cannot start (no display, no platform plugin) ends with a fatal message; that
// is a start-up failure like any other. The toolkit's other chatter is dropped: standard error
// carries only start-up failures.
void toolkit_messages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg) {
        if (g_toolkit_starting) {
            note_platform_warning(text.toStdString());
        }
        return;
    }
    std::string failure = text.toStdString();
    if (g_toolkit_starting) {
        failure = platform_failure(failure);
    }
    report_start_failure(std::make_exception_ptr(std::runtime_error(failure)));
    ::_exit(1);
}

// How long a window that is built waits for the first page before it is shown anyway.
constexpr auto kFirstPageWait = std::chrono::milliseconds(100);

// The connection runs while the window is built, and on a near daemon the first page (with the
// labels and disks asked for beside it) arrives about when the window is ready. Waiting for it
// a little before the window is first shown gives a first frame that has the rows, where
// otherwise an empty frame would be painted, then repainted, with widgets appearing in it (each
// costs a round trip to the display server while that is still busy with the first frame).
void wait_for_first_page(const App& app) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + kFirstPageWait;
    const auto waiting = [&app] {
        return app.connection_state == ConnectionState::Connecting ||
               (app.connection_state == ConnectionState::Connected && app.page_loading);
    };
    // The wait blocks for events, so a wake-up must be armed whenever it blocks: the timer is
    // precise (a coarse one may fire before the deadline, and the loop would then block with no
    // timer left until the connection attempt gives up) and is armed again for the time left
    // whenever it fired before the deadline by this clock.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    QCoreApplication::sendPostedEvents();
    while (waiting()) {
        const auto left = deadline - steady_clock::now();
        if (left <= steady_clock::duration::zero()) {
            break;
        }
        if (!wake.isActive()) {
            wake.start(ceil<milliseconds>(left));
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    }
    // Answers that came with the page are taken in too.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Every environment variable the process sets for itself, set first of all: a variable added
// while another thread reads the environment can move the environment from under that reader,
// so none is set once crash reporting, Qt, gRPC or GTK has started a thread.
void set_own_environment() {
    // The file choosers' GTK thread is the only one that may iterate GLib's default main
    // context, so Qt runs its own event dispatcher instead of GLib's. The programs the client
    // starts (a file manager, often a Qt one) keep GLib's.
    set_own_environment_variable("QT_NO_GLIB", "1");
    set_chooser_environment();
    for (const EnvironmentSetting& setting : remote_call_environment()) {
        if (std::getenv(setting.name) == nullptr) {
            set_own_environment_variable(setting.name, setting.value);
        }
    }
}

int run_window(int argc, char** argv) {
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillet"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    g_toolkit_starting = true;
    QApplication application(argc, argv);
    g_toolkit_starting = false;
    startup_mark("toolkit ready");

    install_fonts();
    application.setFont(text_font(kDefaultTextSizePx));
    startup_mark("fonts installed");
    const QImage icon(QStringLiteral(":/images/icon.png"));
    if (!icon.isNull()) {
        application.setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
    startup_mark("icon set");

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    SystemPlatform platform(report_unexpected_error);
    App app = App::create(platform, arguments, gui_config_path());
    startup_mark("configuration loaded");
    apply_theme();
    startup_mark("theme applied");

    // The connection (or the Servers dialog's probes) starts before the window is built.
    WindowRuntime wired(app, boot_connect(app));
    MainWindow& window = wired.window();
    QtRuntime& qt_runtime = wired.runtime();
    startup_mark("window built");

    if (app.measure_mode) {
        // One frame message after every painted frame: the table scrolls by itself as fast as
        // it can be drawn.
        window.set_frame_listener([&qt_runtime, &platform] {
            QTimer::singleShot(0, &qt_runtime, [&qt_runtime, &platform] {
                qt_runtime.send(Message::FrameTick{platform.steady_now()});
            });
        });
    }

    window.resize(kWindowWidthPx, kWindowHeightPx);
    wait_for_first_page(app);
    window.sync(app);
    window.show();
    startup_mark("window shown");
    const int status = QApplication::exec();
    // The window is closed: nothing waits on the daemon any more, whatever is in flight.
    shutdown_remote_calls();
    qt_runtime.wait_for_work();
    return status;
}

}  // namespace

int gui_main(int argc, char** argv) {
    set_own_environment();
    startup_mark("main");
    auto telemetry = init_telemetry("quillet-gui");
    if (!telemetry.ok()) {
        std::fprintf(stderr, "Error: %s\n", telemetry.error().c_str());
        return 1;
    }
    TelemetryGuard guard = std::move(*telemetry);
    g_guard = &guard;
    qInstallMessageHandler(toolkit_messages);
    int status = 0;
    try {
        status = run_window(argc, argv);
    } catch (...) {
        report_start_failure(std::current_exception());
        g_guard = nullptr;
        return 1;
    }
    g_guard = nullptr;
    guard.reset();
    return status;
}

}  // namespace quillet::view
