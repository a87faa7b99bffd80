// What the window tells of a write that did not go out: every kind of write names its action and
// says it was not sent, and why, in the user's language; a write whose confirmation failed is not
// sent either; a refused rename's reason outlives its dialog; the settings footer has one line for
// one outcome.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "app/handlers.hpp"
#include "app/settings_handlers.hpp"
#include "core_fixture.hpp"
#include "identity_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/page_frame.hpp"

namespace quillet::testing {
namespace {

namespace pb = quillet::v1;
using namespace std::chrono_literals;

// The language of one test, back to English after it.
struct InLanguage {
    // The destructor goes to English, not to the language set before, so a nested use would not
    // give the outer language back. Copies are forbidden because the end of a copy would end the
    // language early.
    explicit InLanguage(Language language) { set_language(language); }
    ~InLanguage() { set_language(Language::English); }
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;
};

// The settings footer as the user reads it: its error or notice line, the line after it and the
// unsaveable warning, joined by "|".
std::string footer(const OneDaemon& t) {
    // Empty parts still leave their bars: a text that ends in "||" shows that neither the notice
    // nor the unsaveable warning stands beside the error.
    const SettingsStatusLine line =
        settings_status_line(t.app.settings, settings_document_saveable(t.app));
    return line.text + "|" + line.notice + "|" + line.unsaveable;
}

std::string status(const OneDaemon& t) {
    return shown_status(t.app);
}

void right_click_row(OneDaemon& t, int index) {
    // Aims at the middle of a row: rows begin at 30 and are 24 high, so index 0 gives 42 and index
    // 1 gives 66.
    const float y = 30 + static_cast<float>(index) * 24 + 12;
    t.send(Message::TableEvent{{TableEvent::ContextMenu{{20, y}}}});
}

// One write and the text it must leave. prepare brings the window to the point just before the
// write while the daemon is still the known one, act sends the write after the daemon has changed,
// and told reads the place where the outcome appears. method is the call that must not reach the
// daemon; name serves the trace alone.
struct Write {
    const char* name;
    const char* method;
    std::function<void(OneDaemon&)> prepare;
    std::function<void(OneDaemon&)> act;
    std::function<std::string(const OneDaemon&)> told;
    std::string english;
    std::string hungarian;
};

// Returns a function to be run later, so the action is captured by value. The right click on row 0
// comes first: the action message names no torrent and relies on the menu opened there.
const auto row_menu = [](RowAction action) {
    return [action](OneDaemon& t) {
        right_click_row(t, 0);
        t.send(Message::ContextMenuAction{action});
    };
};
const auto trackers_tab = [](OneDaemon& t) {
    click_row(t, 0);
    t.send(Message::DetailTabSelected{DetailTab::Trackers});
};
// Wraps steps that need the settings open. Settling before then(t) lets the work begun by opening
// finish before a field is changed. The steps are moved into the closure because the parameter is
// gone by the time the closure runs.
const auto in_settings = [](std::function<void(OneDaemon&)> then) {
    return [then = std::move(then)](OneDaemon& t) {
        t.send(Message::OpenSettings{});
        t.settle();
        then(t);
    };
};

// Every kind of write, refused because another daemon answers at the server (it started anew
// behind the transport that stays): the window names the write, says it was not sent and why,
// and never that the daemon restarted.
TEST(AWriteRefusedForAnotherDaemon, NamesItsActionAndThatItWasNotSent) {
    const Write writes[] = {
        {"recheck", "RecheckTorrent", [](OneDaemon& t) { click_row(t, 0); },
         row_menu(RowAction::Recheck), status, "Recheck: not sent: another daemon answers",
         "Újraellenőrzés: nem lett elküldve: egy másik daemon válaszol"},
        {"sequential", "SetSequential", [](OneDaemon& t) { click_row(t, 0); },
         row_menu(RowAction::ToggleSequential), status,
         "Sequential download: not sent: another daemon answers",
         "Sorrendi letöltés: nem lett elküldve: egy másik daemon válaszol"},
        {"super-seeding", "SetSuperSeeding", [](OneDaemon& t) { click_row(t, 0); },
         row_menu(RowAction::ToggleSuperSeeding), status,
         "Super-seeding: not sent: another daemon answers",
         "Super-seeding: nem lett elküldve: egy másik daemon válaszol"},
        {"add tracker", "AddTracker", trackers_tab,
         [](OneDaemon& t) {
             t.send(Message::TrackerUrlChanged{"udp://tracker.example:80"});
             t.send(Message::AddTrackerClicked{});
         },
         status, "Add tracker: not sent: another daemon answers",
         "Tracker hozzáadása: nem lett elküldve: egy másik daemon válaszol"},
        {"remove tracker", "RemoveTracker", trackers_tab,
         [](OneDaemon& t) { t.send(Message::RemoveTrackerClicked{"udp://tracker.example:80"}); },
         status, "Remove tracker: not sent: another daemon answers",
         "Tracker eltávolítása: nem lett elküldve: egy másik daemon válaszol"},
        {"web seeds", "SetWebSeeds", trackers_tab,
         [](OneDaemon& t) {
             t.send(Message::WebSeedUrlChanged{"https://seed.example/a"});
             t.send(Message::AddWebSeedClicked{});
         },
         status, "Web seeds: not sent: another daemon answers",
         "Webes seedek: nem lett elküldve: egy másik daemon válaszol"},
        {"file priority", "SetFilePriorities",
         [](OneDaemon& t) {
             give_a_file(t);
             click_row(t, 0);
             t.send(Message::DetailTabSelected{DetailTab::Files});
         },
         [](OneDaemon& t) { t.send(Message::FilePriorityClicked{0}); }, status,
         "File priorities of #1: not sent: another daemon answers",
         "A(z) #1 fájlprioritásai: nem lett elküldve: egy másik daemon válaszol"},
        // The new connection closes the dialog; the reason stays in the status line.
        {"rename", "RenameTorrentFile",
         [](OneDaemon& t) {
             give_a_file(t);
             click_row(t, 0);
             right_click_row(t, 0);
             t.send(Message::ContextMenuAction{RowAction::RenameFile});
             t.settle();
             t.send(Message::RenameNameChanged{"b.bin"});
         },
         [](OneDaemon& t) { t.send(Message::RenameSubmitted{}); },
         [](const OneDaemon& t) {
             // The suffix would make the comparison fail if the dialog were still open, so one
             // string checks both the reason and the closing.
             return status(t) + (t.app.dialog == DialogKind::RenameFile ? " (dialog open)" : "");
         },
         "Rename: not sent: another daemon answers",
         "Átnevezés: nem lett elküldve: egy másik daemon válaszol"},
        {"pause", "PauseTorrent", [](OneDaemon& t) { t.select_all(); },
         [](OneDaemon& t) { t.send(Message::BulkActionClicked{BulkAction::Pause}); }, status,
         "pause: 5 not sent (another daemon answers)",
         "pause: 5 not sent (another daemon answers)"},
        {"settings save", "SetConfig", in_settings([](OneDaemon& t) {
             t.send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "16"});
         }),
         [](OneDaemon& t) { t.send(Message::SaveConfigClicked{}); }, footer,
         "Save: not sent: another daemon answers||",
         "Mentés: nem lett elküldve: egy másik daemon válaszol||"},
        {"label save", "UpdateLabel", in_settings([](OneDaemon& t) {
             t.send(Message::LabelSelected{"first-label"});
             t.send(Message::LabelFieldChanged{LabelField::Name, "first-label"});
         }),
         [](OneDaemon& t) { t.send(Message::SaveLabelClicked{}); }, footer,
         "Save label: not sent: another daemon answers||",
         "Címke mentése: nem lett elküldve: egy másik daemon válaszol||"},
        {"label delete", "DeleteLabel", in_settings([](OneDaemon& t) {
             // The delete takes two steps: this click asks, and DeleteLabelConfirmed in act is the
             // write, so the daemon changes between the question and the answer.
             t.send(Message::LabelSelected{"first-label"});
             t.send(Message::DeleteLabelClicked{});
         }),
         [](OneDaemon& t) { t.send(Message::DeleteLabelConfirmed{}); }, footer,
         "Delete label: not sent: another daemon answers||",
         "Címke törlése: nem lett elküldve: egy másik daemon válaszol||"},
    };
    for (const Language language : {Language::English, Language::Hungarian}) {
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(w.name) +
                         (language == Language::English ? ", English" : ", Hungarian"));
            // Each write gets a fresh daemon and window, because the refusal raises the connection
            // epoch and would carry over into the next case. They are built before the language is
            // set, so the connection is made in English each time.
            OneDaemon t;
            ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
            const InLanguage in(language);
            w.prepare(t);
            // Requests of the preparation must be answered before the daemon changes; one still
            // waiting could meet the new daemon and make the window reconnect before the write is
            // tried.
            t.settle();
            const std::uint64_t epoch = t.app.connection_epoch;
            // A new start time is what makes this daemon count as another one. The transport is
            // left alone, so the window has no lost connection to learn it from.
            t.daemon->with_state(
                [](DaemonState& s) { s.started_at = std::chrono::steady_clock::now(); });

            w.act(t);
            t.settle();
            // The text alone would not prove that nothing was sent: the daemon's own record must
            // hold no call of this method.
            EXPECT_TRUE(calls_of(*t.daemon, w.method).empty());
            EXPECT_GT(t.app.connection_epoch, epoch) << "another daemon: a new connection";
            EXPECT_EQ(w.told(t), language == Language::English ? w.english : w.hungarian);
        }
    }
}

// A write whose confirmation failed was not sent: it says so, with the confirmation's error, and
// a loop over torrents counts it as not sent, not as failed.
TEST(AWriteWhoseConfirmationFailed, IsToldAsNotSent) {
    struct Case {
        const char* name;
        const char* method;
        std::function<void(OneDaemon&)> act;
        std::function<std::string(const OneDaemon&)> told;
        std::string english;
    };
    const Case cases[] = {
        {"recheck", "RecheckTorrent",
         [](OneDaemon& t) {
             click_row(t, 0);
             row_menu(RowAction::Recheck)(t);
         },
         status, "Recheck: not sent: the daemon could not be confirmed: Internal: stats are down"},
        {"settings save", "SetConfig",
         [](OneDaemon& t) {
             t.send(Message::OpenSettings{});
             t.settle();
             t.send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "16"});
             // Queued here, after the settings have opened and settled, and not before the act as
             // in the other cases: the reply is for the next GetStats, and opening the settings
             // must not use it up.
             t.daemon->next_reply("GetStats",
                                  Reply::status(grpc::StatusCode::INTERNAL, "stats are down"));
             t.send(Message::SaveConfigClicked{});
         },
         footer, "Save: not sent: the daemon could not be confirmed: Internal: stats are down||"},
        {"remove", "RemoveTorrent",
         [](OneDaemon& t) {
             // All five torrents are selected, and the one failing reply meets one of their
             // confirmations; the other four are confirmed and removed, hence 4 done and 1 not
             // sent.
             t.select_all();
             t.send(Message::RemoveSelectedClicked{});
             t.send(Message::RemoveConfirmed{});
         },
         status, "remove: 4 done, 1 not sent (not confirmed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneDaemon t;
        ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        // The failure is queued once the connection stands, so connecting cannot use it up; it
        // waits for the confirmation that comes before the write.
        if (std::string(c.name) != "settings save") {
            t.daemon->next_reply("GetStats",
                                 Reply::status(grpc::StatusCode::INTERNAL, "stats are down"));
        }
        c.act(t);
        t.settle();
        EXPECT_EQ(c.told(t), c.english);
        // The four removals that were confirmed must have reached the daemon; for the other two
        // writes no call may be there.
        EXPECT_EQ(calls_of(*t.daemon, c.method).size(), std::string(c.name) == "remove" ? 4u : 0u);
    }
}

}  // namespace
}  // namespace quillet::testing
