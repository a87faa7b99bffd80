// A link to the daemon cut for a moment (a port-forward restarting, a network changing) that then
// reaches the same daemon again: the window stays as it was, and the edit typed in Settings saves.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "app/handlers.hpp"
#include "app/settings_handlers.hpp"
#include "identity_fixture.hpp"
#include "quillet/i18n/i18n.hpp"

namespace quillet::testing {
namespace {

// The relay refuses for 0.3 s, 1 s or 4 s and then forwards to the same daemon (the same
// process, the same start): the window's ticks meet the cut and go on. The selection, the focus,
// the scroll, the detail pane, the open Settings dialog, the typed edit and the loaded revision
// stay; the status line says the link was lost and is back; the edit then saves.
TEST(ALinkCutForAMoment, ChangesNothingTheUserSeesWhenTheSameDaemonAnswersAgain) {
    for (const auto cut : {300ms, 1000ms, 4000ms}) {
        SCOPED_TRACE(cut.count());
        EditedWindow t;
        ASSERT_EQ(t.app.connection_state, ConnectionState::Connected) << t.app.status;
        const std::uint64_t epoch = t.app.connection_epoch;
        const std::set<std::uint64_t> selected = t.app.selected_ids;
        const std::optional<std::uint64_t> focused = t.app.focused_id;
        const float scroll = t.app.scroll_y;
        ASSERT_EQ(t.app.settings.notice, "Loaded revision 7");
        const int connections = t.daemon->connections_accepted();

        t.daemon->cut_link_for(cut);
        ASSERT_TRUE(t.transport_lost());
        // A tick meets the cut; the client makes the link again until it is back (each tick's
        // work runs to its end, the attempts between them taking real time).
        const auto back = [&t] {
            return t.app.connection_state == ConnectionState::Connected && t.app.notice &&
                   t.app.notice->text == "The link to the daemon was lost and is back";
        };
        for (int second = 0; second < 10 && !back(); ++second) {
            t.tick();
        }
        ASSERT_TRUE(back()) << t.app.status;
        EXPECT_GT(t.daemon->connections_accepted(), connections);
        EXPECT_EQ(t.app.connection_epoch, epoch);
        EXPECT_EQ(t.app.selected_ids, selected);
        EXPECT_EQ(t.app.focused_id, focused);
        EXPECT_EQ(t.app.scroll_y, scroll);
        EXPECT_EQ(t.app.page.torrents.size(), 5u);
        EXPECT_EQ(t.app.dialog, std::optional(DialogKind::Settings));
        EXPECT_EQ(core_field_text(t.app.settings.core, CoreField::ActiveSeeds), "16");
        EXPECT_TRUE(settings_document_saveable(t.app));
        EXPECT_EQ(t.app.settings.notice, "Loaded revision 7");

        t.send(Message::SaveConfigClicked{});
        t.settle();
        EXPECT_EQ(t.app.connection_epoch, epoch);
        EXPECT_EQ(calls_of(*t.daemon, "SetConfig").size(), 1u);
        EXPECT_EQ(t.app.settings.notice, "Saved revision 8") << t.app.settings.error.value_or("");
    }
}

}  // namespace
}  // namespace quillet::testing
