// A client connected to the test daemon, with the table clicks and keys the action tests use.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_fixture.hpp"

namespace quillet::testing {

struct ActionsFixture : CoreFixture {
    TestDaemon daemon;

    // Connects as CoreFixture::connect does, with the interface in English.
    void connect_in_english() {
        GuiConfig config;
        config.profiles.push_back(profile_for(daemon, "home", true));
        config.active = "home";
        config.lang = "en";
        start(config);
        settle();
    }

    // A torrent of the daemon with the fields the actions look at.
    std::uint64_t add(std::uint64_t id, int state, std::int32_t queue_position = 0) {
        quillet::v1::Torrent torrent = demo_torrent("t" + std::to_string(id), state);
        torrent.set_id(id);
        torrent.set_queue_position(queue_position);
        torrent.set_download_rate(1000 + id);
        torrent.set_upload_rate(500 + id);
        return daemon.add_torrent(torrent);
    }

    // The middle of the loaded row at that absolute index, in table coordinates.
    float row_y(std::uint64_t index) const {
        return 30 + static_cast<float>(index) * 24 - app.scroll_y + 12;
    }
    std::uint64_t id_at(std::uint64_t index) const {
        return app.page.torrents.at(index - app.page_offset.value_or(0)).id;
    }
    void click(Point point) { send(Message::TableEvent{{TableEvent::Click{point, std::nullopt}}}); }
    void click_row(std::uint64_t index) { click({100, row_y(index)}); }
    void ctrl_click_row(std::uint64_t index) {
        send(Message::KeyPressed{NamedKey::Control, 0});
        click_row(index);
        send(Message::KeyReleased{NamedKey::Control, kCtrlModifier});
    }
    void right_click_row(std::uint64_t index) {
        send(Message::TableEvent{{TableEvent::ContextMenu{{20, row_y(index)}}}});
    }
    void select_all() { send(Message::KeyPressed{std::string("a"), kCtrlModifier}); }
    void press(NamedKey key) { send(Message::KeyPressed{key, 0}); }

    // The requests of one operation that the daemon received, in order.
    template <class Request>
    std::vector<Request> requests(const std::string& method) const {
        std::vector<Request> found;
        for (const RecordedCall& call : daemon.calls()) {
            if (call.method == method) {
                found.push_back(call.as<Request>());
            }
        }
        return found;
    }
    // The page queries: the reads of one torrent by its name beside a write's confirmation
    // are not counted.
    std::size_t page_queries() const {
        std::size_t count = 0;
        for (const auto& request : requests<quillet::v1::ListTorrentsRequest>("ListTorrents")) {
            count += request.search() == app.search ? 1 : 0;
        }
        return count;
    }
    const Torrent& loaded(std::uint64_t id) const {
        for (const Torrent& row : app.page.torrents) {
            if (row.id == id) {
                return row;
            }
        }
        throw std::runtime_error("torrent " + std::to_string(id) + " is not loaded");
    }
};

}  // namespace quillet::testing
