// The benchmark mode end to end: the release program against the test daemon, on the offscreen
// platform and under Xvfb, with 1,000 and 100,000 torrents; then the idle cost of a window
// connected to an idle daemon with 10,000 torrents (CPU time over 60 s).
//
// Prints one line per run with the program's own figures (fps, rss_kb, rows, visible_rows).
// Arguments: --quick skips the 60 s idle measurement.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "config/gui_config.hpp"
#include "end_with_parent.hpp"
#include "quillet/protocol/fingerprint.hpp"
#include "temp_dir.hpp"
#include "test_daemon.hpp"

namespace {

using namespace quillet;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A daemon with n demo torrents and a configuration home whose gui.toml points at it.
struct Setup {
    testing::TestDaemon daemon{[] {
        testing::TestDaemon::Options options;
        options.relay = false;
        return options;
    }()};
    testing::TempDir home;

    explicit Setup(std::size_t torrents) {
        daemon.add_demo_torrents(torrents);
        GuiConfig config;
        config.profiles.push_back(ServerProfile{"bench", daemon.url(), daemon.ca_file(),
                                                daemon.token(),
                                                *pem_fingerprint(read_file(daemon.ca_file()))});
        config.active = "bench";
        if (!save_gui_config(config, (home.path() / "quillet" / "gui.toml").string()).ok()) {
            std::fprintf(stderr, "cannot write gui.toml\n");
        }
    }

    QProcessEnvironment environment(bool offscreen) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(home.path().string()));
        env.insert("QUILLET_BUGSINK_DSN", "");
        if (offscreen) {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            env.remove("QT_QPA_PLATFORM");
        }
        return env;
    }
};

// The child ends with this benchmark, and in a process group of its own, so that xvfb-run's
// server and program can be ended together with it.
void start_as_own_group(QProcess& process) {
    process.setChildProcessModifier([parent = ::getpid()] {
        ::setpgid(0, 0);
        testing::end_with_parent(parent);
    });
}

void measure(std::size_t torrents, bool xvfb) {
    Setup setup(torrents);
    QProcess process;
    process.setProcessEnvironment(setup.environment(!xvfb));
    start_as_own_group(process);
    if (xvfb) {
        process.start("xvfb-run",
                      {"-a", "-s", "-screen 0 1920x1080x24", QUILLET_PROGRAM, "--measure"});
    } else {
        process.start(QUILLET_PROGRAM, {"--measure"});
    }
    if (!process.waitForFinished(120000)) {
        if (const auto group = static_cast<pid_t>(process.processId()); group > 0) {
            ::kill(-group, SIGKILL);
        }
        process.waitForFinished();
        std::printf("%-9s torrents=%-7zu did not finish\n", xvfb ? "xvfb" : "offscreen", torrents);
        return;
    }
    QString figures = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    figures.replace('\n', ' ');
    std::printf("%-9s torrents=%-7zu exit=%d %s\n", xvfb ? "xvfb" : "offscreen", torrents,
                process.exitCode(), figures.toUtf8().constData());
    std::fflush(stdout);
}

double cpu_seconds(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0;
    double stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) {
            utime = std::stod(field);
        } else if (i == 15) {
            stime = std::stod(field);
            break;
        }
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void idle_cost(std::size_t torrents) {
    Setup setup(torrents);
    QProcess process;
    process.setProcessEnvironment(setup.environment(true));
    start_as_own_group(process);
    process.start(QUILLET_PROGRAM, {});
    if (!process.waitForStarted()) {
        std::printf("idle: the program did not start\n");
        return;
    }
    QThread::sleep(10);  // connect and load the first page
    const double before = cpu_seconds(process.processId());
    QThread::sleep(60);
    const double after = cpu_seconds(process.processId());
    process.terminate();
    process.waitForFinished(5000);
    std::printf("idle      torrents=%-7zu cpu_seconds_per_60s=%.3f percent_of_one_core=%.3f\n",
                torrents, after - before, (after - before) * 100 / 60);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const bool quick = application.arguments().contains("--quick");
    for (const std::size_t torrents : {std::size_t{1000}, std::size_t{100000}}) {
        measure(torrents, false);
    }
    if (!QStandardPaths::findExecutable("xvfb-run").isEmpty()) {
        measure(100000, true);
    } else {
        std::printf("xvfb      (xvfb-run is not installed: skipped)\n");
    }
    if (!quick) {
        idle_cost(10000);
    }
    return 0;
}
