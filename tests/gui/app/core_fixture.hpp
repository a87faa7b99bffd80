// A headless client for tests: the state, the test platform, the runtime and a test daemon.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "config/gui_config.hpp"
#include "config/server_profiles.hpp"
#include "eventually.hpp"
#include "headless_runtime.hpp"
#include "test_daemon.hpp"

namespace quillet::testing {

// The daemon's CA fingerprint as the pin check computes it.
inline std::string fingerprint_of(const TestDaemon& daemon) {
    ConnectionTarget target = daemon.target();
    Result<std::string> fingerprint = ca_fingerprint(target);
    return fingerprint.ok() ? *fingerprint : "";
}

// A saved profile for the daemon, pinned to its CA when `pinned`.
inline ServerProfile profile_for(const TestDaemon& daemon, std::string name, bool pinned) {
    ServerProfile profile{std::move(name), daemon.url(), daemon.ca_file(), daemon.token(),
                          std::nullopt};
    if (pinned) {
        profile.fingerprint = fingerprint_of(daemon);
    }
    return profile;
}

// A torrent with its name, state and size, and an info hash of its own made from the name, as
// every torrent of a daemon has one: two daemons' torrents of other names are other torrents.
inline quillet::v1::Torrent demo_torrent(std::string name, int state) {
    quillet::v1::Torrent torrent;
    std::string infohash = std::to_string(std::hash<std::string>{}(name));
    infohash.resize(40, '0');
    torrent.set_infohash(std::move(infohash));
    torrent.set_name(std::move(name));
    torrent.set_state(state);
    torrent.set_total_bytes(1 << 20);
    return torrent;
}

// The calls of one operation the daemon received, in order.
inline std::vector<RecordedCall> calls_of(const TestDaemon& daemon, const std::string& method) {
    std::vector<RecordedCall> found;
    for (const RecordedCall& call : daemon.calls()) {
        if (call.method == method) {
            found.push_back(call);
        }
    }
    return found;
}

// The ListTorrents requests the daemon received, in order.
inline std::vector<quillet::v1::ListTorrentsRequest> page_requests_of(const TestDaemon& daemon) {
    std::vector<quillet::v1::ListTorrentsRequest> requests;
    for (const RecordedCall& call : daemon.calls()) {
        if (call.method == "ListTorrents") {
            requests.push_back(call.as<quillet::v1::ListTorrentsRequest>());
        }
    }
    return requests;
}

// A client that never connects: lets handlers that need a client start their tasks, which the
// test inspects instead of running.
// The names of saved servers, and of the Servers dialog's rows, in their order.
inline std::vector<std::string> names_of(const std::vector<ServerProfile>& profiles) {
    std::vector<std::string> names;
    for (const ServerProfile& profile : profiles) {
        names.push_back(profile.name);
    }
    return names;
}

inline std::vector<std::string> row_names(const App& app) {
    std::vector<std::string> names;
    for (const ServerRow& row : app.server_rows) {
        names.push_back(row.name);
    }
    return names;
}

inline DaemonClient unconnected_client() {
    return DaemonClient(nullptr, "token");
}

struct CoreFixture {
    TempDir dir;
    TestPlatform platform;
    App app{platform};
    HeadlessRuntime runtime{app, platform};

    CoreFixture() { app.config_path = (dir.path() / "gui.toml").string(); }

    void send(Message message) { runtime.send(std::move(message)); }
    // Runs work until none is left (each result is delivered, and may start more).
    void settle() { runtime.run_work(); }

    // Starts the client on this configuration as the program does: create, then the boot step.
    void start(const GuiConfig& config, std::vector<std::string> arguments = {}) {
        Result<void> saved = save_gui_config(config, app.config_path);
        ASSERT_TRUE(saved.ok()) << saved.error();
        app = App::create(platform, arguments, app.config_path);
        runtime.spawn(boot_connect(app));
    }

    // Waits until the window's client has seen its transport go (a reset, or the daemon closing
    // an old connection); whether it did.
    bool transport_lost() const {
        return app.client && eventually([this] { return app.client->transport_lost(); });
    }

    // Connects to the daemon through a pinned active profile and loads the first page.
    void connect(const TestDaemon& daemon) {
        GuiConfig config;
        config.profiles.push_back(profile_for(daemon, "home", true));
        config.active = "home";
        start(config);
        settle();
    }
};

}  // namespace quillet::testing
