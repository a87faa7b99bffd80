// The switch back to gRPC's defaults (QUILLET_GRPC_DEFAULTS), seen in the threads gRPC runs. The
// client tests run once as they are and once more with the switch set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "grpc_tuning.hpp"
#include "quillet/client/daemon_client.hpp"
#include "quillet/client/operations.hpp"
#include "test_daemon.hpp"

namespace quillet {
namespace {

bool defaults_asked() {
    const char* value = std::getenv("QUILLET_GRPC_DEFAULTS");
    return value != nullptr && value[0] != '\0' && std::string(value) != "0";
}

// gRPC names its timer threads "grpc_global_timer", which the system cuts to 15 characters.
bool grpc_timer_thread_runs() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.starts_with("grpc_global_tim")) {
            return true;
        }
    }
    return false;
}

TEST(GrpcTuning, TheSwitchLeavesGrpcToItsOwnEngineAndTimerThreads) {
    // A connection and a call first: gRPC and the remote-call thread are then running.
    testing::TestDaemon daemon;
    auto client = connect_daemon(daemon.target());
    ASSERT_TRUE(client.ok()) << client.error();
    ASSERT_TRUE(fetch_status(*client).ok());

    const auto& tuning = client_detail::grpc_tuning();
#ifdef QUILLET_GRPC_TUNED_FOR
    const bool built_tuned = true;
#else
    const bool built_tuned = false;
#endif
    const bool tuned = built_tuned && !defaults_asked();
    EXPECT_EQ(tuning.lazy_event_engine, tuned);
    EXPECT_EQ(tuning.timer_hooks != nullptr, tuned);
    EXPECT_EQ(grpc_timer_thread_runs(), !tuned);
}

}  // namespace
}  // namespace quillet
