// Crash reporting end to end: set-up from the environment, envelopes on the wire, noise, shutdown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "client.hpp"
#include "closed_port.hpp"
#include "dsn.hpp"
#include "http_receiver.hpp"
#include "quillet/telemetry/telemetry.hpp"
#include "scoped_env.hpp"

extern char** environ;

namespace quillet {

// Reports from a function of its own (exported, not inlined) so the stack can be checked for it.
__attribute__((noinline)) void report_from_test_code(const std::exception& error) {
    capture_error_report(error);
    asm volatile("" ::: "memory");  // keeps the call out of tail position
}

namespace {

using testing::HttpReceiver;
using namespace std::chrono_literals;

using quillet::testing::ClosedPort;
using quillet::testing::ScopedEnv;

QJsonObject parse_object(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

std::vector<std::string> split_lines(const std::string& body) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < body.size()) {
        const auto end = body.find('\n', start);
        lines.push_back(body.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// The event payload of one envelope, after checking the envelope's framing.
QJsonObject event_of(const HttpReceiver::Request& request) {
    const std::vector<std::string> lines = split_lines(request.body);
    EXPECT_EQ(lines.size(), 3u) << request.body;
    if (lines.size() != 3) {
        return {};
    }
    const QJsonObject header = parse_object(lines[0]);
    const QJsonObject item = parse_object(lines[1]);
    const QJsonObject event = parse_object(lines[2]);
    EXPECT_EQ(item["type"].toString(), "event");
    EXPECT_EQ(item["length"].toInteger(), static_cast<qint64>(lines[2].size()));
    EXPECT_EQ(header["event_id"].toString(), event["event_id"].toString());
    EXPECT_TRUE(header.contains("sent_at"));
    return event;
}

[[noreturn]] void throw_with_two_causes() {
    try {
        try {
            throw std::runtime_error("disk vanished");
        } catch (...) {
            std::throw_with_nested(std::invalid_argument("cannot read piece 7"));
        }
    } catch (...) {
        std::throw_with_nested(std::logic_error("start-up failed"));
    }
}

std::exception_ptr chain_of(std::vector<std::string> texts) {
    std::exception_ptr current;
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        try {
            if (current) {
                try {
                    std::rethrow_exception(current);
                } catch (...) {
                    std::throw_with_nested(std::runtime_error(*it));
                }
            }
            throw std::runtime_error(*it);
        } catch (...) {
            current = std::current_exception();
        }
    }
    return current;
}

TEST(CrashReport, ErrorWithTwoCausesIsOneEventWithThreeExceptionsOutermostLast) {
    HttpReceiver receiver;
    ScopedEnv dsn("QUILLET_BUGSINK_DSN", receiver.dsn("0123456789abcdef0123456789abcdef", "42"));
    ScopedEnv env("QUILLET_ENV", std::nullopt);
    ScopedEnv secret("QUILLET_TEST_PRIVATE", "private-value-4711");

    auto guard = init_telemetry("quillet-gui");
    ASSERT_TRUE(guard.ok()) << guard.error();
    try {
        throw_with_two_causes();
    } catch (const std::exception& error) {
        EXPECT_FALSE(is_connection_noise(error));
        report_from_test_code(error);
    }
    guard->reset();

    const auto requests = receiver.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/42/envelope/");
    EXPECT_EQ(request.headers.at("content-type"), "application/x-sentry-envelope");
    const std::string& auth = request.headers.at("x-sentry-auth");
    EXPECT_TRUE(auth.starts_with("Sentry ")) << auth;
    EXPECT_NE(auth.find("sentry_version=7"), std::string::npos) << auth;
    EXPECT_NE(auth.find("sentry_key=0123456789abcdef0123456789abcdef"), std::string::npos) << auth;

    const QJsonObject event = event_of(request);
    EXPECT_EQ(event["event_id"].toString().size(), 32);
    EXPECT_EQ(event["level"].toString(), "error");
    EXPECT_EQ(event["release"].toString(), "quillet-telemetry@1.0.0-rc1");
    EXPECT_EQ(event["environment"].toString(), "production");
    EXPECT_EQ(event["tags"].toObject()["service"].toString(), "quillet-gui");

    const QJsonArray exceptions = event["exception"].toObject()["values"].toArray();
    ASSERT_EQ(exceptions.size(), 3);
    const std::pair<const char*, const char*> expected[] = {
        {"std::runtime_error", "disk vanished"},
        {"std::invalid_argument", "cannot read piece 7"},
        {"std::logic_error", "start-up failed"},
    };
    for (int i = 0; i < 3; ++i) {
        const QJsonObject exception = exceptions[i].toObject();
        EXPECT_EQ(exception["type"].toString(), expected[i].first) << i;
        EXPECT_EQ(exception["value"].toString(), expected[i].second) << i;
        EXPECT_FALSE(exception.contains("mechanism")) << i;
    }

    const QJsonObject contexts = event["contexts"].toObject();
    EXPECT_FALSE(contexts["os"].toObject()["name"].toString().isEmpty());
    EXPECT_FALSE(contexts["device"].toObject()["arch"].toString().isEmpty());
    EXPECT_FALSE(contexts["runtime"].toObject()["name"].toString().isEmpty());

    const QJsonArray threads = event["threads"].toObject()["values"].toArray();
    ASSERT_EQ(threads.size(), 1);
    EXPECT_TRUE(threads[0].toObject()["current"].toBool());
    const QJsonArray frames = threads[0].toObject()["stacktrace"].toObject()["frames"].toArray();
    ASSERT_FALSE(frames.isEmpty());
    for (const auto& frame : frames) {
        EXPECT_TRUE(frame.toObject()["instruction_addr"].toString().startsWith("0x"));
        EXPECT_FALSE(frame.toObject()["function"].toString().contains("capture_error_report"));
        EXPECT_FALSE(frame.toObject()["function"].toString().contains("quillet::telemetry::"));
    }
    // Outermost caller first; the innermost frame is the code that reported, not the reporter.
    EXPECT_TRUE(frames.last().toObject()["function"].toString().contains("report_from_test_code"))
        << frames.last().toObject()["function"].toString().toStdString();

    // Only what the report is for: no host, user, request, environment or other extras.
    for (const char* key : {"server_name", "user", "request", "extra", "breadcrumbs", "modules"}) {
        EXPECT_FALSE(event.contains(key)) << key;
    }
    EXPECT_EQ(request.body.find("private-value-4711"), std::string::npos);
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0 && std::string(host).size() >= 4) {
        EXPECT_EQ(request.body.find(host), std::string::npos) << host;
    }
}

TEST(CrashReport, TextsThatAreNotUtf8StillGiveAPayloadThatParses) {
    HttpReceiver receiver;
    ScopedEnv dsn("QUILLET_BUGSINK_DSN", receiver.dsn());
    auto guard = init_telemetry("quillet-gui");
    ASSERT_TRUE(guard.ok());
    // A stray byte, an overlong form, a surrogate, a cut sequence; good sequences and control
    // characters around them keep their meaning.
    capture_error_report(std::runtime_error(
        "a\xff b\xc0\xaf c\xed\xa0\x80 \xc3\xa1\"\t\x01 \xf0\x9f\x90\xa7 end\xe2\x82"));
    guard->reset();
    const auto requests = receiver.requests();
    ASSERT_EQ(requests.size(), 1u);
    const QJsonObject event = event_of(requests[0]);
    const QJsonArray exceptions = event["exception"].toObject()["values"].toArray();
    ASSERT_EQ(exceptions.size(), 1);
    EXPECT_EQ(exceptions[0].toObject()["value"].toString(),
              QString::fromUtf8("a\xef\xbf\xbd b\xef\xbf\xbd\xef\xbf\xbd c\xef\xbf\xbd\xef\xbf\xbd"
                                "\xef\xbf\xbd \xc3\xa1\"\t\x01 \xf0\x9f\x90\xa7 end\xef\xbf\xbd"
                                "\xef\xbf\xbd"));
}

TEST(CrashReport, EnvironmentNameIsTakenAsSet) {
    struct Case {
        std::optional<std::string> value;
        const char* expected;
    };
    const Case cases[] = {
        {std::nullopt, "production"}, {"", ""}, {" ", " "}, {"staging", "staging"},
        {"\xff\xfe", "production"},  // not UTF-8
    };
    for (const Case& c : cases) {
        HttpReceiver receiver;
        ScopedEnv dsn("QUILLET_BUGSINK_DSN", receiver.dsn());
        ScopedEnv env("QUILLET_ENV", c.value);
        auto guard = init_telemetry("quillet-gui");
        ASSERT_TRUE(guard.ok());
        capture_error_report(std::runtime_error("boom"));
        guard->reset();
        const auto requests = receiver.requests();
        ASSERT_EQ(requests.size(), 1u);
        const QJsonObject event = event_of(requests[0]);
        ASSERT_TRUE(event.contains("environment"));
        EXPECT_EQ(event["environment"].toString().toStdString(), c.expected)
            << (c.value ? *c.value : "unset");
    }
}

TEST(CrashReport, UnsetEndpointUsesTheBuiltInOneAndBlankTurnsReportingOff) {
    // Unset, or not UTF-8 (which counts as unset).
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>("\xff\xfe")}) {
        ScopedEnv dsn("QUILLET_BUGSINK_DSN", value);
        ScopedEnv env("QUILLET_ENV", std::nullopt);
        auto guard = init_telemetry("quillet-gui");
        ASSERT_TRUE(guard.ok()) << guard.error();
        const auto client = telemetry::current_client();
        ASSERT_TRUE(client && client->options().dsn);
        const auto builtin = telemetry::parse_dsn(QUILLET_BUILTIN_DSN);
        ASSERT_TRUE(builtin);
        EXPECT_EQ(client->options().dsn->envelope_url(), builtin->envelope_url());
        EXPECT_EQ(client->options().release, "quillet-telemetry@1.0.0-rc1");
        EXPECT_EQ(client->options().environment, "production");
        EXPECT_TRUE(client->options().attach_stacktrace);
        // Reset at once: nothing was captured, so nothing goes to the built-in endpoint.
    }
    for (const char* blank : {"", "   ", "\t\n ", "\xc2\xa0"}) {
        HttpReceiver receiver;
        ScopedEnv dsn("QUILLET_BUGSINK_DSN", blank);
        ScopedEnv env("QUILLET_ENV", "staging");
        auto guard = init_telemetry("quillet-gui");
        ASSERT_TRUE(guard.ok()) << guard.error();
        const auto client = telemetry::current_client();
        ASSERT_TRUE(client);
        EXPECT_FALSE(client->options().dsn);
        EXPECT_FALSE(client->options().release);
        EXPECT_FALSE(client->options().environment);
        EXPECT_FALSE(client->sends());
        set_service_tag("quillet-gui");
        capture_error_report(std::runtime_error("boom"));
        guard->reset();
        EXPECT_TRUE(receiver.requests().empty());
        EXPECT_FALSE(telemetry::current_client());
    }
}

TEST(CrashReport, InvalidEndpointStopsSetUp) {
    HttpReceiver receiver;
    const std::string port = std::to_string(receiver.port());
    const std::string invalid[] = {
        "not-a-dsn",
        "https://errors.example.com/1",        // no public key
        "ftp://key@errors.example.com/1",      // scheme
        "https://key@errors.example.com",      // no project
        "https://key@errors.example.com/",     // empty project
        "https://key@errors.example.com/abc",  // project not numeric
        "https://key@:443/1",                  // no host
        "https://key@errors.example.com:x/1",  // port
        "https://key@errors.example.com:0/1",  // port
        "https://key@errors.example.com:70000/1",
        " http://key@127.0.0.1:" + port + "/1",  // the value is used exactly as set
        "http://key@127.0.0.1:" + port + "/1\r\nX-Injected: 1",
        "http://ke y@127.0.0.1:" + port + "/1",
    };
    for (const std::string& text : invalid) {
        ScopedEnv dsn("QUILLET_BUGSINK_DSN", text);
        auto guard = init_telemetry("quillet-gui");
        ASSERT_FALSE(guard.ok()) << text;
        EXPECT_EQ(guard.error(), "invalid value for DSN");
        EXPECT_FALSE(telemetry::current_client()) << text;
        capture_error_report(std::runtime_error("boom"));
    }
    EXPECT_FALSE(receiver.wait_for_requests(1, 200ms));
}

TEST(CrashReport, DsnFormsNameTheirUploadAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://0123456789abcdef0123456789abcdef@errors.example.com/17",
         "https://errors.example.com/api/17/envelope/"},
        {"https://key:secret@errors.example.com:8443/17",
         "https://errors.example.com:8443/api/17/envelope/"},
        {"http://key@127.0.0.1:9000/bugs/sink/3",
         "http://127.0.0.1:9000/bugs/sink/api/3/envelope/"},
        {"HTTPS://key@[::1]:9000/3", "https://[::1]:9000/api/3/envelope/"},
    };
    for (const auto& [text, url] : cases) {
        const auto dsn = telemetry::parse_dsn(text);
        ASSERT_TRUE(dsn) << text;
        EXPECT_EQ(dsn->envelope_url(), url);
    }
    EXPECT_TRUE(telemetry::parse_dsn(QUILLET_BUILTIN_DSN)) << "the built-in endpoint must parse";
}

TEST(CrashReport, ConnectionNoiseIsFoundInAnyLinkCaseSensitively) {
    struct Case {
        std::vector<std::string> chain;  // outermost first
        bool noise;
    };
    const Case cases[] = {
        {{"dial failed: Connection refused (os error 111)"}, true},
        {{"status: Unavailable, transport error"}, true},
        {{"read: connection reset by peer"}, true},
        {{"write: Broken pipe"}, true},
        {{"Database already open. Cannot acquire lock."}, true},
        {{"tcp connect error: timed out"}, true},
        {{"start-up failed", "tcp connect error"}, true},
        {{"start-up failed", "worker stopped", "Broken pipe"}, true},
        {{"dial failed: connection refused"}, false},
        {{"read: Connection reset by peer"}, false},
        {{"TRANSPORT ERROR"}, false},
        {{"start-up failed", "cannot open window"}, false},
    };
    for (const Case& c : cases) {
        const std::exception_ptr error = chain_of(c.chain);
        EXPECT_EQ(is_connection_noise(error), c.noise) << c.chain.back();
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            EXPECT_EQ(is_connection_noise(e), c.noise) << c.chain.back();
        }
    }
    EXPECT_FALSE(is_connection_noise(std::exception_ptr()));
}

TEST(CrashReport, UnexpectedErrorsAreReportedAsThemselvesUnlessAnyLinkIsNoise) {
    HttpReceiver receiver;
    ScopedEnv dsn("QUILLET_BUGSINK_DSN", receiver.dsn());
    auto guard = init_telemetry("quillet-gui");
    ASSERT_TRUE(guard.ok()) << guard.error();

    // Noise only in the innermost cause: nothing is sent.
    report_unexpected_error(chain_of({"start-up failed", "worker stopped", "tcp connect error"}));
    // A failure of a type of its own, wrapping a cause: sent as it is, not as a new error.
    std::exception_ptr failure;
    try {
        try {
            throw std::out_of_range("no row 12");
        } catch (...) {
            std::throw_with_nested(std::system_error(
                std::make_error_code(std::errc::no_space_on_device), "cannot save"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    report_unexpected_error(failure);
    guard->reset();

    const auto requests = receiver.requests();
    ASSERT_EQ(requests.size(), 1u);
    const QJsonArray exceptions = event_of(requests[0])["exception"].toObject()["values"].toArray();
    ASSERT_EQ(exceptions.size(), 2);
    EXPECT_EQ(exceptions[0].toObject()["type"].toString(), "std::out_of_range");
    EXPECT_EQ(exceptions[0].toObject()["value"].toString(), "no row 12");
    EXPECT_EQ(exceptions[1].toObject()["type"].toString(), "std::system_error");
    EXPECT_TRUE(exceptions[1].toObject()["value"].toString().startsWith("cannot save"));
}

TEST(CrashReport, ShutdownGivesUpOnAServiceThatNeverAnswers) {
    HttpReceiver receiver(HttpReceiver::Mode::Stall);
    ScopedEnv dsn("QUILLET_BUGSINK_DSN", receiver.dsn());
    auto guard = init_telemetry("quillet-gui");
    ASSERT_TRUE(guard.ok());
    ::testing::internal::CaptureStderr();
    capture_error_report(std::runtime_error("first"));
    capture_error_report(std::runtime_error("second"));
    ASSERT_TRUE(receiver.wait_for_requests(1, 10s));

    const auto start = std::chrono::steady_clock::now();
    guard->reset();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // It waits for the pending upload, then gives up at the shutdown time-out.
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 10s);
    EXPECT_EQ(receiver.requests().size(), 1u);
}

TEST(CrashReport, UnreachableServiceStaysQuiet) {
    const ClosedPort closed;  // every upload is refused
    ScopedEnv dsn("QUILLET_BUGSINK_DSN",
                  "http://key@127.0.0.1:" + std::to_string(closed.port()) + "/42");
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    auto guard = init_telemetry("quillet-gui");
    ASSERT_TRUE(guard.ok());
    for (int i = 0; i < 40; ++i) {  // more than the queue holds
        capture_error_report(std::runtime_error("refused " + std::to_string(i)));
    }
    guard->reset();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(CrashReport, ReleaseTextIsBuiltOnce) {
    ScopedEnv dsn("QUILLET_BUGSINK_DSN", "http://key@127.0.0.1:9/1");
    auto first = init_telemetry("a");
    const std::string_view before = release_text();
    auto second = init_telemetry("b");
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(release_text().data(), before.data());
    EXPECT_EQ(release_text(), "quillet-telemetry@1.0.0-rc1");
}

// Runs the child program with the receiver as endpoint and returns how it ended.
int run_terminate_child(const HttpReceiver& receiver, const char* mode) {
    std::vector<std::string> env_texts = {"QUILLET_BUGSINK_DSN=" + receiver.dsn(),
                                          "QUILLET_ENV=test"};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        if (!entry.starts_with("QUILLET_BUGSINK_DSN=") && !entry.starts_with("QUILLET_ENV=")) {
            env_texts.emplace_back(entry);
        }
    }
    std::vector<char*> env_ptrs;
    for (auto& text : env_texts) {
        env_ptrs.push_back(text.data());
    }
    env_ptrs.push_back(nullptr);
    std::string path = TERMINATE_CHILD_PATH;
    std::string mode_arg = mode;
    char* argv[] = {path.data(), mode_arg.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, env_ptrs.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(CrashReport, AnUploadThreadThatCannotStartTurnsReportingOffAndStartUpGoesOn) {
    HttpReceiver receiver;
    const int status = run_terminate_child(receiver, "no-threads");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(receiver.requests().empty());
}

TEST(CrashReport, TerminateSendsOneFatalEventBeforeTheProcessEnds) {
    struct Case {
        const char* mode;
        std::vector<std::pair<const char*, const char*>> exceptions;  // outermost last
    };
    const Case cases[] = {
        {"uncaught",
         {{"std::runtime_error", "disk vanished"}, {"std::logic_error", "worker stopped"}}},
        {"no-exception", {{"std::terminate", "terminate called without an active exception"}}},
    };
    for (const Case& c : cases) {
        HttpReceiver receiver;
        const int status = run_terminate_child(receiver, c.mode);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << c.mode << " " << status;
        const auto requests = receiver.requests();
        ASSERT_EQ(requests.size(), 1u) << c.mode;
        const QJsonObject event = event_of(requests[0]);
        EXPECT_EQ(event["level"].toString(), "fatal");
        EXPECT_EQ(event["environment"].toString(), "test");
        EXPECT_EQ(event["tags"].toObject()["service"].toString(), "terminate-child");
        const QJsonArray exceptions = event["exception"].toObject()["values"].toArray();
        ASSERT_EQ(exceptions.size(), static_cast<qsizetype>(c.exceptions.size())) << c.mode;
        for (qsizetype i = 0; i < exceptions.size(); ++i) {
            const QJsonObject exception = exceptions[i].toObject();
            EXPECT_EQ(exception["type"].toString(), c.exceptions[i].first);
            EXPECT_EQ(exception["value"].toString(), c.exceptions[i].second);
        }
        const QJsonObject mechanism = exceptions.last().toObject()["mechanism"].toObject();
        EXPECT_EQ(mechanism["type"].toString(), "terminate");
        EXPECT_FALSE(mechanism["handled"].toBool(true));
        EXPECT_TRUE(
            event["threads"].toObject()["values"].toArray()[0].toObject()["crashed"].toBool());
    }
}

}  // namespace
}  // namespace quillet
