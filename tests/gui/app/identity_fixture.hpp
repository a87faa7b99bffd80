// A window connected to a daemon that holds torrents 1 to n of its own names, a label and a
// settings document, as the tests of who the daemon is need it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core_fixture.hpp"
#include "settings/core_form.hpp"

namespace quillet::testing {

using namespace std::chrono_literals;

// Torrents 1 to `count`, named after the daemon, a label and a small document; the daemon has
// been up for a while (or just started).
inline void fill(TestDaemon& daemon, const std::string& tag, std::uint64_t count,
                 std::chrono::seconds up_for) {
    for (std::uint64_t id = 1; id <= count; ++id) {
        quillet::v1::Torrent torrent = demo_torrent(tag + "-" + std::to_string(id), 3);
        torrent.set_id(id);
        torrent.set_queue_position(static_cast<std::int32_t>(id));
        daemon.add_torrent(torrent);
    }
    quillet::v1::Label label;
    label.set_name(tag + "-label");
    label.set_download_rate_limit(1000);
    daemon.add_label(label);
    daemon.set_config("[session]\nactive_downloads = 4\nactive_seeds = 8\n", 7);
    daemon.with_state(
        [&](DaemonState& s) { s.started_at = std::chrono::steady_clock::now() - up_for; });
}

inline std::vector<std::string> methods_of(const TestDaemon& daemon, const std::string& method) {
    std::vector<std::string> found;
    for (const RecordedCall& call : calls_of(daemon, method)) {
        found.push_back(call.method);
    }
    return found;
}

struct OneDaemon : CoreFixture {
    std::unique_ptr<TestDaemon> daemon;

    // `before_connect` adds to the daemon's state before the window connects.
    explicit OneDaemon(TestDaemon::Options options = {}, std::uint64_t torrents = 5,
                       std::chrono::seconds up_for = 1000s,
                       const std::function<void(TestDaemon&)>& before_connect = {}) {
        daemon = std::make_unique<TestDaemon>(options);
        fill(*daemon, "first", torrents, up_for);
        if (before_connect) {
            before_connect(*daemon);
        }
        GuiConfig config;
        config.profiles.push_back(profile_for(*daemon, "home", true));
        config.active = "home";
        config.lang = "en";
        start(config);
        settle();
    }

    void select_all() {
        send(Message::KeyPressed{NamedKey::Control, 0});
        send(Message::KeyPressed{std::string("a"), kCtrlModifier});
        send(Message::KeyReleased{std::string("a"), kCtrlModifier});
        send(Message::KeyReleased{NamedKey::Control, kCtrlModifier});
    }
    // A tick of the window's clock, and whatever it starts.
    void tick() {
        runtime.advance(1s);
        settle();
    }
};

// A window with all five rows selected, Settings open and an edit typed in it.
struct EditedWindow : OneDaemon {
    EditedWindow() {
        select_all();
        send(Message::OpenSettings{});
        settle();
        send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "16"});
    }
};

// A click on the table's row `index`, as the user makes it.
inline void click_row(OneDaemon& t, int index) {
    const float y = 30 + static_cast<float>(index) * 24 + 12;
    t.send(Message::TableEvent{{TableEvent::Click{{100, y}, std::nullopt}}});
}

// One file in torrent 1, whose Files tab (or the rename dialog) offers it.
inline void give_a_file(OneDaemon& t) {
    t.daemon->with_state([](DaemonState& s) {
        quillet::v1::TorrentFile file;
        file.set_path("a.bin");
        file.set_size(1 << 20);
        file.set_priority(4);
        s.torrents[1].files = {file};
    });
}

// Starts the action over the selection as the user does; the task it returns.
inline Task::Perform start_action(OneDaemon& t, BulkAction action) {
    if (action == BulkAction::Pause) {
        t.send(Message::BulkActionClicked{action});
    } else {
        t.send(Message::RemoveSelectedClicked{});
        t.send(Message::RemoveConfirmed{});
    }
    std::vector<Task::Perform> work = t.runtime.take_work();
    EXPECT_EQ(work.size(), 1u);
    return work.empty() ? Task::Perform{} : work[0];
}

}  // namespace quillet::testing
