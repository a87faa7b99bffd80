// The benchmark mode end to end: the real program, started with --measure against the test
// daemon, prints its four figures and exits 0.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "config/gui_config.hpp"
#include "end_with_parent.hpp"
#ifdef QUILLET_HAVE_PROGRAM_PROBE
#include "program_probe.hpp"
#endif
#include "quillet/protocol/fingerprint.hpp"
#include "temp_dir.hpp"
#include "test_daemon.hpp"

namespace quillet {
namespace {

// Reads the file byte for byte. One that cannot be opened gives an empty string and no error, so a
// caller notices only through what it does with the text.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The status stays -1 when the program did not finish in time or crashed, which no normal exit
// gives. After a time-out the lines and errors stay empty too. Empty output lines are dropped.
struct ProgramRun {
    int status = -1;
    QStringList lines;
    QString errors;
};

// Runs the program to its end and collects its output. It blocks for the whole run, so a test that
// has to act in the middle of one starts its own process.
ProgramRun run_program(const std::string& config_home, const QStringList& arguments,
                       const std::vector<std::pair<QString, QString>>& overrides = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(config_home));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QUILLET_BUGSINK_DSN", "");
    environment.insert("QUILLET_LANG", "en");
    // Applied last, so a test can replace the values set above as well as add new ones; the
    // start-up failure test swaps the platform this way.
    for (const auto& [name, value] : overrides) {
        environment.insert(name, value);
    }
    process.setProcessEnvironment(environment);
    // The modifier runs in the child between fork and exec, where getpid() would give the child's
    // own number. The parent's is therefore captured beforehand.
    process.setChildProcessModifier([parent = ::getpid()] { testing::end_with_parent(parent); });
    process.start(QStringLiteral(QUILLET_PROGRAM), arguments);
    ProgramRun run;
    // After two minutes the program is killed, and the second wait collects the ended process
    // before the QProcess is destroyed.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // The exit code means nothing after a crash, so that case is reported as -1 and cannot pass
    // for a success.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(BenchmarkMode, PrintsItsFourFiguresAgainstTheTestDaemon) {
    testing::TestDaemon::Options options;
    options.relay = false;
    testing::TestDaemon daemon(options);
    // The count comes back in the program's own figures as rows=500.
    daemon.add_demo_torrents(500);

    testing::TempDir home;
    const auto fingerprint = pem_fingerprint(read_file(daemon.ca_file()));
    ASSERT_TRUE(fingerprint.ok());
    GuiConfig config;
    config.profiles.push_back(
        ServerProfile{"smoke", daemon.url(), daemon.ca_file(), daemon.token(), *fingerprint});
    // Has to equal the name of the profile above, since it selects the server to connect to.
    config.active = "smoke";
    // run_program passes this directory as XDG_CONFIG_HOME, and the configuration is read from
    // quillet/gui.toml below it.
    const std::string path = (home.path() / "quillet" / "gui.toml").string();
    ASSERT_TRUE(save_gui_config(config, path).ok());

    const ProgramRun run =
        run_program(home.path().string(), {"--measure"}, {{"QUILLET_STARTUP_TRACE", "1"}});
    ASSERT_EQ(run.status, 0) << run.lines.join('\n').toStdString() << run.errors.toStdString();
    ASSERT_EQ(run.lines.size(), 4) << run.lines.join('\n').toStdString();
    const QRegularExpression fps(QStringLiteral("^fps=[0-9]+\\.[0-9]$"));
    EXPECT_TRUE(fps.match(run.lines[0]).hasMatch()) << run.lines[0].toStdString();
    // The pattern alone would accept a zero rate, which would mean that no frames were drawn.
    EXPECT_NE(run.lines[0], "fps=0.0");
    const QRegularExpression rss(QStringLiteral("^rss_kb=[1-9][0-9]*$"));
    EXPECT_TRUE(rss.match(run.lines[1]).hasMatch()) << run.lines[1].toStdString();
    EXPECT_EQ(run.lines[2], "rows=500");
    EXPECT_EQ(run.lines[3], "visible_rows=64");
    // The daemon saw the table keep its visible rows loaded while it scrolled by itself.
    std::size_t pages = 0;
    for (const auto& method : daemon.call_methods()) {
        pages += method == "ListTorrents";
    }
    // One call loads the first page. More than one shows that scrolling made the table ask for
    // further rows.
    EXPECT_GT(pages, 1u);

    // The start-up trace names each stage once on standard error; the rows come last.
    const QStringList stages = {"main",
                                "toolkit ready",
                                "fonts installed",
                                "icon set",
                                "configuration loaded",
                                "theme applied",
                                "connecting",
                                "window built",
                                "connected",
                                "first page loaded",
                                "window shown",
                                "first rows painted"};
    QStringList traced;
    // Each line on standard error must be a trace line, so an unexpected warning from the program
    // or the toolkit fails the test as well.
    for (const QString& line : run.errors.split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch stage =
            QRegularExpression(QStringLiteral("^quillet startup: (.+) at=[0-9.]+ \\+[0-9.]+$"))
                .match(line);
        ASSERT_TRUE(stage.hasMatch()) << line.toStdString();
        traced.push_back(stage.captured(1));
    }
    // The equal size together with a count of one for each name means that no stage is missing,
    // repeated or extra. The order is checked only for the first, the last and the two connection
    // stages, so the others may change places.
    EXPECT_EQ(traced.size(), stages.size()) << traced.join(", ").toStdString();
    for (const QString& stage : stages) {
        EXPECT_EQ(traced.count(stage), 1) << stage.toStdString();
    }
    EXPECT_EQ(traced.front(), "main");
    EXPECT_EQ(traced.back(), "first rows painted");
    EXPECT_LT(traced.indexOf("connected"), traced.indexOf("first page loaded"));
}

// A daemon that goes away (its port refusing every connection) or stops (its connections frozen)
// after its first answers: the run reports no figures of it and fails, saying so.
TEST(BenchmarkMode, ADaemonThatGoesAwayAfterItsFirstAnswersEndsTheRunWithAFailure) {
    // The link is cut for five minutes, longer than the test waits for the program to end, so the
    // daemon cannot come back during the run. The lambdas capture nothing, which lets them convert
    // to plain function pointers.
    const std::pair<const char*, void (*)(testing::TestDaemon&)> faults[] = {
        {"killed", [](testing::TestDaemon& d) { d.cut_link_for(std::chrono::minutes(5)); }},
        {"stopped", [](testing::TestDaemon& d) { d.set_frozen(true); }},
    };
    for (const auto& [what, fault] : faults) {
        SCOPED_TRACE(what);
        testing::TestDaemon daemon;
        daemon.add_demo_torrents(1000);
        testing::TempDir home;
        const auto fingerprint = pem_fingerprint(read_file(daemon.ca_file()));
        ASSERT_TRUE(fingerprint.ok());
        GuiConfig config;
        config.profiles.push_back(
            ServerProfile{"going", daemon.url(), daemon.ca_file(), daemon.token(), *fingerprint});
        config.active = "going";
        ASSERT_TRUE(save_gui_config(config, (home.path() / "quillet" / "gui.toml").string()).ok());

        // Started by hand and not through run_program, because the fault has to come while the
        // program is running.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home.path().string()));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QUILLET_BUGSINK_DSN", "");
        environment.insert("QUILLET_LANG", "en");
        process.setProcessEnvironment(environment);
        process.setChildProcessModifier(
            [parent = ::getpid()] { testing::end_with_parent(parent); });
        process.start(QStringLiteral(QUILLET_PROGRAM), {QStringLiteral("--measure")});
        // Its first page and the next, then the fault.
        const auto pages = [&daemon] {
            std::size_t count = 0;
            for (const auto& method : daemon.call_methods()) {
                count += method == "ListTorrents";
            }
            return count;
        };
        // waitForFinished(50) serves as the pause between looks at the daemon, so the second page
        // is awaited for up to 600 times 50 ms, about 30 seconds.
        for (int i = 0; i < 600 && pages() < 2; ++i) {
            process.waitForFinished(50);
        }
        ASSERT_GE(pages(), 2u);
        // Two page calls have been seen by now, so the program was connected and at work and the
        // failure cannot be one of the first connection.
        fault(daemon);
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 1) << output.toStdString() << errors.toStdString();
        EXPECT_FALSE(output.contains("fps=")) << output.toStdString();
        EXPECT_TRUE(errors.contains("quillet --measure: ")) << errors.toStdString();
        // The daemon is released before it goes out of scope at the end of the pass. In the
        // "killed" case it was not frozen.
        daemon.set_frozen(false);
    }
}

#ifdef QUILLET_HAVE_PROGRAM_PROBE
// A daemon that takes the connection and never answers the TLS hello: the run ends at the
// connection's own time-out with the reason on standard error and a failure, no figures.
TEST(BenchmarkMode, WithNoDaemonAnsweringEndsWithTheReasonAndAFailure) {
    // The profile points at this listener, while the real daemon below supplies only the
    // certificate file and token that a complete profile needs.
    testing::DeadListener silent(testing::DeadListener::Kind::kSilent);
    testing::TestDaemon daemon;  // for its CA file
    const auto fingerprint = pem_fingerprint(read_file(daemon.ca_file()));
    ASSERT_TRUE(fingerprint.ok());
    testing::TempDir home;
    GuiConfig config;
    config.profiles.push_back(
        ServerProfile{"silent", silent.url(), daemon.ca_file(), daemon.token(), *fingerprint});
    config.active = "silent";
    ASSERT_TRUE(save_gui_config(config, (home.path() / "quillet" / "gui.toml").string()).ok());

    const ProgramRun run = run_program(home.path().string(), {"--measure"});
    // A run that hung until run_program killed it would give -1, so a status of 1 also shows that
    // the program gave up by itself.
    EXPECT_EQ(run.status, 1) << run.errors.toStdString();
    EXPECT_TRUE(run.lines.isEmpty()) << run.lines.join('\n').toStdString();
    EXPECT_TRUE(run.errors.contains("quillet --measure: Connection failed: transport error\n"))
        << run.errors.toStdString();
}
#endif

TEST(ProgramEntry, StartsWithoutTheChooserOrUploadLibraries) {
    // GTK and libcurl are loaded when a chooser opens or a report is sent, never at start-up.
    QProcess ldd;
    // ldd lists the libraries that the loader brings in at start, including those needed by other
    // libraries. One opened later with dlopen does not appear.
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(QUILLET_PROGRAM)});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
    // Checks that ldd gave a real listing. With empty output the two checks below would pass
    // without proving anything.
    ASSERT_TRUE(libraries.contains("libQt6Widgets")) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains("libgtk-3")) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains("libcurl")) << libraries.toStdString();
}

TEST(ProgramEntry, StartUpFailuresPrintErrorAndExitWithOne) {
    testing::TempDir home;
    // Each case replaces one of the values run_program sets by default. The first failure comes
    // from the toolkit's platform choice, the second from the program's own reading of its
    // settings, and both must end in the same form.
    const struct {
        const char* variable;
        const char* value;
        const char* error;
    } cases[] = {
        {"QT_QPA_PLATFORM", "no-such-platform", "Error: "},
        {"QUILLET_BUGSINK_DSN", "::not a dsn", "Error: invalid value for DSN"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = run_program(home.path().string(), {}, {{c.variable, c.value}});
        EXPECT_EQ(run.status, 1) << c.variable;
        EXPECT_TRUE(run.errors.startsWith(QString::fromUtf8(c.error))) << run.errors.toStdString();
        // Nothing may reach standard output, so that a script reading it does not take an error
        // for a result.
        EXPECT_TRUE(run.lines.isEmpty()) << c.variable;
    }
}

}  // namespace
}  // namespace quillet
