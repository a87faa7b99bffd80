// The environment guard, linked into the program and into every test program of a debug or
// sanitizer build: adding or changing a variable while another thread runs (one of our own, the
// gRPC server's, Qt's) ends the process with the variable's name; removing one, setting one to
// the value it has, and any change while the process has one thread go through.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "test_daemon.hpp"

namespace quillet::testing {
namespace {

#ifndef QUILLET_ENVIRONMENT_GUARD

TEST(EnvironmentGuardTest, IsInDebugAndSanitizerBuildsOnly) {
    GTEST_SKIP() << "this build has no environment guard";
}

#else

// What runs beside the main thread while the environment changes.
struct Beside {
    const char* what;
    std::function<std::shared_ptr<void>()> start;
};

// A thread of our own that waits until it is let go.
std::shared_ptr<void> own_thread() {
    struct Waiting {
        std::atomic<bool> stop{false};
        std::thread thread{[this] {
            while (!stop) {
                std::this_thread::yield();
            }
        }};
        ~Waiting() {
            stop = true;
            thread.join();
        }
    };
    return std::make_shared<Waiting>();
}

// The test daemon: a real gRPC server over TLS, with its threads.
std::shared_ptr<void> grpc_server() {
    return std::make_shared<TestDaemon>();
}

// A Qt thread running its event loop.
std::shared_ptr<void> qt_thread() {
    auto thread = std::shared_ptr<QThread>(new QThread, [](QThread* running) {
        running->quit();
        running->wait();
        delete running;
    });
    thread->start();
    while (!thread->isRunning()) {
        std::this_thread::yield();
    }
    return thread;
}

const Beside kBeside[] = {
    {"a thread of our own", own_thread},
    {"the gRPC server", grpc_server},
    {"a Qt thread", qt_thread},
};

TEST(EnvironmentGuardTest, AChangeWhileAnotherThreadRunsEndsTheProcessWithItsName) {
    static char entry[] = "QUILLET_GUARD_PUT=1";
    const struct {
        const char* what;
        void (*change)();
        const char* says;
    } changes[] = {
        {"a new variable", [] { ::setenv("QUILLET_GUARD_NEW", "1", 0); },
         "quillet: setenv of QUILLET_GUARD_NEW while [0-9]+ threads run"},
        {"a new value", [] { ::setenv("HOME", "/elsewhere", 1); },
         "quillet: setenv of HOME while [0-9]+ threads run"},
        {"putenv", [] { ::putenv(entry); }, "quillet: putenv of QUILLET_GUARD_PUT while"},
        {"clearenv", [] { ::clearenv(); }, "quillet: clearenv of every variable while"},
    };
    for (const Beside& beside : kBeside) {
        for (const auto& c : changes) {
            EXPECT_DEATH(
                {
                    const auto running = beside.start();
                    c.change();
                },
                c.says)
                << c.what << " beside " << beside.what;
        }
    }
}

TEST(EnvironmentGuardTest, RemovingAndKeepingAValueGoThroughBesideThreads) {
    for (const Beside& beside : kBeside) {
        EXPECT_EXIT(
            {
                const auto running = beside.start();
                const std::string home = std::getenv("HOME");
                const bool through = ::setenv("HOME", home.c_str(), 1) == 0 &&
                                     ::setenv("HOME", "/elsewhere", 0) == 0 &&
                                     ::unsetenv("QUILLET_LANG") == 0 && std::getenv("HOME") == home;
                std::_Exit(through ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << beside.what;
    }
}

TEST(EnvironmentGuardTest, OneThreadChangesWhatItLikes) {
    ASSERT_EQ(::setenv("QUILLET_GUARD_ALONE", "1", 1), 0);
    EXPECT_STREQ(std::getenv("QUILLET_GUARD_ALONE"), "1");
    ASSERT_EQ(::setenv("QUILLET_GUARD_ALONE", "2", 1), 0);
    EXPECT_STREQ(std::getenv("QUILLET_GUARD_ALONE"), "2");
    ::unsetenv("QUILLET_GUARD_ALONE");
}

#endif

}  // namespace
}  // namespace quillet::testing
