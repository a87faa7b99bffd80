// A connected client of a fresh test daemon, and running a task's work synchronously.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "remote/remote_tasks.hpp"
#include "test_daemon.hpp"

namespace quillet::testing {

namespace pb = ::quillet::v1;

class RemoteTaskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto connected = connect_daemon(daemon.target());
        ASSERT_TRUE(connected.ok()) << connected.error();
        client.emplace(std::move(*connected));
    }

    // The task's one Perform step, run here; its message.
    static Message run(const Task& task) {
        EXPECT_EQ(task.size(), 1u);
        const auto* perform = task.find<Task::Perform>();
        if (perform == nullptr) {
            ADD_FAILURE() << "the task has no work";
            return Message();
        }
        return perform->work();
    }
    // The same for a task the runtime starts under the given connection epoch.
    static Message run(Task task, std::uint64_t epoch) {
        task.stamp_epoch(epoch);
        return run(task);
    }

    template <class T>
    static const T& as(const Message& message) {
        const T* payload = message.get_if<T>();
        if (payload == nullptr) {
            throw std::runtime_error("the message is of another kind");
        }
        return *payload;
    }

    std::uint64_t add_torrent(const std::string& name, int queue_position = 0) {
        pb::Torrent t;
        t.set_name(name);
        t.set_queue_position(queue_position);
        return daemon.add_torrent(t);
    }

    TestDaemon daemon;
    std::optional<DaemonClient> client;
};

}  // namespace quillet::testing
