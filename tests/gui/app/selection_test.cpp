// Selection, the row menu, header sorting, the cursor keys and the shortcuts, against the test
// daemon.
#include <gtest/gtest.h>

#include "app/handlers.hpp"
#include "app/row_menu.hpp"
#include "core_fixture.hpp"
#include "table/columns.hpp"

namespace quillet::testing {
namespace {

// Adds one test daemon to the shared core fixture. GoogleTest builds a new fixture object for each
// TEST_F, so daemon contents and app state never carry over between tests. The daemon is a member
// here and the app lives in the base, so the daemon is destroyed first. Tests fill the daemon
// before connect(), act through the helpers below, and call settle() where a result depends on
// queued work such as a page query.
struct SelectionTest : CoreFixture, ::testing::Test {
    TestDaemon daemon;

    // Returns the list by value, so a reference taken from back() is valid only within the same
    // expression. Tests therefore ask again after each settle().
    std::vector<quillet::v1::ListTorrentsRequest> page_requests() const {
        return page_requests_of(daemon);
    }

    // The middle of the row at that absolute index, in table coordinates.
    float row_y(std::uint64_t index) const {
        // The header takes 30 pixels and a row 24, and the 12 lands in the middle of the row.
        // Unscrolled, row 3 is at 30 + 72 + 12 = 114. The result moves with scroll_y, so compute
        // it after scrolling, not before.
        return 30 + static_cast<float>(index) * 24 - app.scroll_y + 12;
    }
    // Turns an absolute index into one on the loaded page: with page_offset 495, index 502 is
    // entry 7. An index outside the loaded page makes at() throw, also one below the offset,
    // because the unsigned subtraction wraps. Settle after a long scroll before asking.
    std::uint64_t id_at(std::uint64_t index) const {
        return app.page.torrents.at(index - app.page_offset.value_or(0)).id;
    }
    void table(TableEvent::Click click) { send(Message::TableEvent{{click}}); }
    // The click lands at x = 100, so with a row menu open over that spot it would choose a menu
    // entry instead of reaching the row.
    void click_row(std::uint64_t index) { table({{100, row_y(index)}, std::nullopt}); }
    void click_at(float x, float y) { table({{x, y}, std::nullopt}); }
    void right_click(float x, float y) {
        send(Message::TableEvent{{TableEvent::ContextMenu{{x, y}}}});
    }
    // The modifiers are the bits the event itself reports. A press of Shift or Control may leave
    // out its own bit, since the handler adds it, but other keys that are still held must be
    // passed or they count as released.
    void press(Key key, std::uint32_t modifiers = 0) {
        send(Message::KeyPressed{std::move(key), modifiers});
    }
    // A release event still carries the bit of the key being let go, as the tests pass it; the
    // handler removes it.
    void release(Key key, std::uint32_t modifiers = 0) {
        send(Message::KeyReleased{std::move(key), modifiers});
    }
    void scroll_by(float dy) { send(Message::TableEvent{{TableEvent::ScrollBy{dy}}}); }
    // Resolves the indices against the page loaded at the time of the call, so the same index can
    // give another id after a scroll or a new sort.
    std::set<std::uint64_t> ids_at(std::initializer_list<std::uint64_t> indices) const {
        std::set<std::uint64_t> ids;
        for (std::uint64_t index : indices) {
            ids.insert(id_at(index));
        }
        return ids;
    }
    // selected_rows holds a copy of the row for each selected id, also for rows that have left the
    // page. Equal sizes plus every id being found prove that both hold the same keys. A failing
    // ASSERT ends only this helper, not the calling test.
    void expect_copies_match_ids() const {
        ASSERT_EQ(app.selected_rows.size(), app.selected_ids.size());
        for (std::uint64_t id : app.selected_ids) {
            ASSERT_TRUE(app.selected_rows.count(id)) << id;
            EXPECT_EQ(app.selected_rows.at(id).id, id);
        }
    }
};

TEST_F(SelectionTest, PlainAndCtrlClicksSelectToggleAndMoveTheFocus) {
    daemon.add_demo_torrents(10);
    connect(daemon);

    click_row(2);
    EXPECT_EQ(app.selected_ids, ids_at({2}));
    EXPECT_EQ(app.focused_id, id_at(2));
    EXPECT_EQ(shown_status(app), "1 selected");

    // The event reports no bits, so the Ctrl clicks that follow work only if the press itself
    // switches the modifier on.
    press(NamedKey::Control, 0);
    click_row(5);
    EXPECT_EQ(app.selected_ids, ids_at({2, 5}));
    EXPECT_EQ(app.focused_id, id_at(5));
    EXPECT_EQ(shown_status(app), "2 selected");
    click_row(7);
    click_row(7);  // deselecting the focused row moves the focus to the smallest remaining id
    EXPECT_EQ(app.selected_ids, ids_at({2, 5}));
    EXPECT_EQ(app.focused_id, id_at(2));
    EXPECT_EQ(shown_status(app), "2 selected");
    // Row 2 has the focus, so removing it hands the focus to row 5. Removing row 5 then leaves
    // nothing to focus.
    click_row(2);
    click_row(5);
    EXPECT_TRUE(app.selected_ids.empty());
    EXPECT_FALSE(app.focused_id.has_value());
    EXPECT_EQ(shown_status(app), "0 selected");
    expect_copies_match_ids();

    // Without this release the next two clicks would still toggle, and rows 3 and 4 would both end
    // up selected.
    release(NamedKey::Control, kCtrlModifier);
    click_row(3);
    click_row(4);
    EXPECT_EQ(app.selected_ids, ids_at({4})) << "without Ctrl a click replaces the selection";
    EXPECT_EQ(app.selected_rows.at(id_at(4)), app.page.torrents[4]);

    const std::string status = shown_status(app);
    // Ten rows have the indices 0 to 9, so index 10 points at the empty space under them, at y =
    // 282.
    click_row(10);  // below the last row
    EXPECT_EQ(app.selected_ids, ids_at({4}));
    EXPECT_EQ(shown_status(app), status);
}

TEST_F(SelectionTest, ShiftClicksExtendFromTheLastClickedRow) {
    daemon.add_demo_torrents(20);
    connect(daemon);
    click_row(5);
    press(NamedKey::Shift);
    EXPECT_EQ(app.modifiers, kShiftModifier);
    click_row(2);  // focus three rows above
    EXPECT_EQ(app.selected_ids, ids_at({2, 3, 4, 5}));
    EXPECT_EQ(app.focused_id, id_at(2));
    EXPECT_EQ(shown_status(app), "4 selected");
    // The range replaces the earlier one rather than adding to it, so row 5 drops out. Each Shift
    // click also moves the focus, which becomes the start of the next range.
    click_row(4);  // two rows below the new focus: from row 2, not from the first anchor
    EXPECT_EQ(app.selected_ids, ids_at({2, 3, 4}));
    EXPECT_EQ(app.focused_id, id_at(4));
    expect_copies_match_ids();
}

TEST_F(SelectionTest, ShiftWithTheFocusOffThePageIsAPlainOrCtrlClick) {
    daemon.add_demo_torrents(1000);
    connect(daemon);
    click_row(0);
    scroll_by(500 * 24);
    settle();
    // The query starts five rows above the first visible one: 500 - 5 = 495. Row 0, which has the
    // focus, is therefore no longer on the loaded page and cannot start a range.
    ASSERT_EQ(app.page_offset, 495u);

    press(NamedKey::Shift);
    click_row(502);
    EXPECT_EQ(app.selected_ids, ids_at({502})) << "Shift alone: a plain click";
    // The id must be taken now: after the scroll back the page starts at 0 and id_at(502) would
    // throw.
    const std::uint64_t off_page = id_at(502);

    scroll_by(-500 * 24);
    settle();
    ASSERT_EQ(app.page_offset, 0u);
    // Shift is still held, so its bit is passed along; with 0 here the handler would take Shift as
    // released and the click would be a plain Ctrl click.
    press(NamedKey::Control, kShiftModifier);
    click_row(3);
    EXPECT_EQ(app.selected_ids, (std::set<std::uint64_t>{off_page, id_at(3)}))
        << "Shift with Ctrl: a Ctrl click that keeps the row off the page";
    EXPECT_EQ(app.focused_id, id_at(3));
    expect_copies_match_ids();
}

TEST(SelectionModifierTest, PressesAddAndReleasesClearTheirOwnBit) {
    // event_bits is what the event reports, before is what the app held until then, and after is
    // what it must hold afterwards.
    struct Case {
        bool pressed;
        Key key;
        std::uint32_t event_bits;
        std::uint32_t before;
        std::uint32_t after;
    };
    // The result is built from the event's bits alone, plus the pressed key's own bit or minus the
    // released one's. The old state does not count: in the third case a held Shift is dropped
    // because the event reports only Ctrl, and in the last one Shift appears although it was not
    // held before. This corrects the state when a press or release was missed.
    const Case cases[] = {
        {true, NamedKey::Shift, 0, 0, kShiftModifier},
        {true, NamedKey::Control, kShiftModifier, 0, kShiftModifier | kCtrlModifier},
        {true, std::string("x"), kCtrlModifier, kShiftModifier, kCtrlModifier},
        {false, NamedKey::Shift, kShiftModifier | kCtrlModifier, kShiftModifier | kCtrlModifier,
         kCtrlModifier},
        {false, NamedKey::Control, kCtrlModifier, kCtrlModifier, 0},
        {false, NamedKey::Alt, kShiftModifier, 0, kShiftModifier},
    };
    for (const Case& c : cases) {
        TestPlatform platform;
        App app(platform);
        app.modifiers = c.before;
        if (c.pressed) {
            app.update(Message::KeyPressed{c.key, c.event_bits});
        } else {
            app.update(Message::KeyReleased{c.key, c.event_bits});
        }
        EXPECT_EQ(app.modifiers, c.after) << c.pressed << " " << c.event_bits;
    }
}

TEST_F(SelectionTest, ARightClickOpensTheRowMenuAndKeepsAMultiRowSelection) {
    for (int i = 0; i < 6; ++i) {
        // Row 1 differs from the others only in the second argument and row 2 only in its two
        // flags, so each boolean in the menus expected below can be traced to one row.
        quillet::v1::Torrent torrent = demo_torrent("t" + std::to_string(i), i == 1 ? 5 : 3);
        torrent.set_sequential(i == 2);
        torrent.set_super_seeding(i == 2);
        daemon.add_torrent(torrent);
    }
    connect(daemon);
    click_row(0);
    press(NamedKey::Control, 0);
    click_row(1);
    click_row(2);
    release(NamedKey::Control, kCtrlModifier);

    // The x of 700 is pulled back to 582, the largest a menu may have, while y stays as clicked.
    // The row is part of the selection, so all three rows stay selected and only the focus moves.
    right_click(700, row_y(1));
    EXPECT_EQ(app.selected_ids, ids_at({0, 1, 2}));
    EXPECT_EQ(app.focused_id, id_at(1));
    ASSERT_TRUE(app.row_menu.has_value());
    EXPECT_EQ(*app.row_menu, (RowMenu{id_at(1), {582, row_y(1)}, true, false, false}));
    EXPECT_EQ(shown_status(app), "3 selected");

    right_click(10, row_y(2));
    EXPECT_EQ(*app.row_menu, (RowMenu{id_at(2), {10, row_y(2)}, false, true, true}));

    // Row 4 is outside the selection, so the right click first selects it alone, as a plain click
    // would.
    right_click(50, row_y(4));
    EXPECT_EQ(app.selected_ids, ids_at({4}));
    EXPECT_EQ(shown_status(app), "1 selected");

    right_click(50, 10);  // the header: closes the menu and changes nothing else
    EXPECT_FALSE(app.row_menu.has_value());
    EXPECT_EQ(app.selected_ids, ids_at({4}));
    right_click(50, row_y(4));
    right_click(50, row_y(9));  // below the last row
    EXPECT_FALSE(app.row_menu.has_value());
    EXPECT_EQ(app.selected_ids, ids_at({4}));
}

TEST(RowMenuGeometryTest, ClampAndHitTest) {
    // Both coordinates are past their limits here and are cut separately; in the next check only x
    // is out of range, and y passes unchanged.
    EXPECT_EQ(clamp_context_menu_position({700, 400}), (Point{582, 240}));
    EXPECT_EQ(clamp_context_menu_position({-5, 12}), (Point{0, 12}));

    const RowMenu menu{7, {100, 50}, false, false, false};
    // The two menus differ in this flag alone, so the same entry giving Pause for one and Resume
    // for the other depends on nothing else.
    RowMenu paused = menu;
    paused.paused = true;
    struct Case {
        const RowMenu* menu;
        Point point;
        std::optional<RowAction> action;
    };
    // The entry is (y - top - 4) / 26, rounded down: 4 + 7 * 26 + 25 below the top gives 207 / 26,
    // entry 7, the last. At 214 it would be entry 8, which does not exist. The left edge belongs
    // to the menu and the right edge does not, and the four pixels above the first entry count as
    // that entry.
    const Case cases[] = {
        {&menu, {100, 52}, RowAction::OpenFolder},  // above the first entry
        {&menu, {100 + kRowMenuWidthPx - 0.5f, 50 + 4 + 26}, RowAction::Pause},
        {&paused, {150, 50 + 4 + 26}, RowAction::Resume},
        {&menu, {150, 50 + 4 + 2 * 26}, RowAction::SetLabel},
        {&menu, {150, 50 + 4 + 7 * 26 + 25}, RowAction::Remove},
        {&menu, {150, 50 + 214}, std::nullopt},  // the last four pixels
        {&menu, {100 + kRowMenuWidthPx + 5, 60}, std::nullopt},
        {&menu, {100 + kRowMenuWidthPx, 60}, std::nullopt},
        {&menu, {99.5f, 60}, std::nullopt},
        {&menu, {150, 49}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(row_menu_action_at(*c.menu, c.point), c.action) << c.point.x << "," << c.point.y;
    }
}

TEST_F(SelectionTest, AClickInTheOpenMenuChoosesItsEntryAndItsLastPixelsReachTheRow) {
    daemon.add_demo_torrents(20);
    connect(daemon);
    click_row(3);
    right_click(20, row_y(3));
    ASSERT_TRUE(app.row_menu.has_value());
    const Point top = app.row_menu->position;

    // 30 pixels down is (30 - 4) / 26 = entry 1. The selection staying at row 3 shows that the
    // menu kept the click from the row beneath.
    click_at(top.x + 5, top.y + 30);
    EXPECT_FALSE(app.row_menu.has_value()) << "choosing an entry closes the menu";
    EXPECT_EQ(app.selected_ids, ids_at({3}));

    right_click(20, row_y(3));
    const float strip = top.y + 214;  // the row under the menu's last four pixels
    // This is row_y turned round. The menu opens at y = 114, so the strip is at 328 and (328 - 30)
    // / 24 gives row 12, which is among the 20 rows.
    const std::uint64_t beneath = static_cast<std::uint64_t>((strip - 30 + app.scroll_y) / 24);
    click_at(top.x + 5, strip);
    EXPECT_FALSE(app.row_menu.has_value());
    EXPECT_EQ(app.selected_ids, ids_at({beneath}));

    right_click(20, row_y(3));
    send(Message::ContextMenuAction{RowAction::Recheck});
    EXPECT_FALSE(app.row_menu.has_value());
}

TEST_F(SelectionTest, HeaderClicksSortByTheirColumnAndStartFromTheTop) {
    daemon.add_demo_torrents(300);
    connect(daemon);
    scroll_by(200 * 24);
    settle();
    click_row(210);
    right_click(20, row_y(211));
    // Counted after the scroll has settled, so a later difference comes from the header clicks
    // alone.
    const std::size_t queries = page_requests().size();

    // At 1440 pixels the columns are "#" 0-42, NAME 52-198, LABEL 208-296, SIZE 306-380.
    click_at(340, 15);
    EXPECT_EQ(page_requests().size(), queries);
    EXPECT_TRUE(app.row_menu.has_value()) << "a column that does not sort changes nothing";
    click_at(47, 15);  // the gap between "#" and NAME
    EXPECT_FALSE(app.row_menu.has_value());
    EXPECT_FALSE(app.selected_ids.empty());

    // The selection and the scroll position are reset at once, before settle(); only the newly
    // sorted rows have to wait for the daemon.
    click_at(100, 15);
    EXPECT_EQ(app.sort_field, SortField::Name);
    EXPECT_FALSE(app.sort_descending);
    EXPECT_TRUE(app.selected_ids.empty()) << "sorting starts the list again";
    EXPECT_EQ(app.scroll_y, 0);
    settle();
    EXPECT_EQ(page_requests().back().offset(), 0u);
    EXPECT_EQ(page_requests().back().sort(), static_cast<int>(SortField::Name));

    // A second click on the current sort column turns the direction round and again asks from
    // offset 0.
    click_at(100, 15);
    EXPECT_TRUE(app.sort_descending);
    settle();
    EXPECT_TRUE(page_requests().back().descending());
    EXPECT_EQ(page_requests().back().offset(), 0u);

    struct Case {
        float x;
        SortField field;
    };
    // The list is sorted descending at this point, so these cases also show that another column
    // starts ascending instead of taking over the direction.
    for (const Case& c : {Case{20, SortField::QueuePosition}, Case{250, SortField::Label}}) {
        click_at(c.x, 15);
        EXPECT_EQ(app.sort_field, c.field);
        EXPECT_FALSE(app.sort_descending);
        settle();
        EXPECT_EQ(page_requests().back().sort(), static_cast<int>(c.field));
    }
}

TEST_F(SelectionTest, CursorKeysMoveFromTheFocusOrTheFirstVisibleRow) {
    daemon.add_demo_torrents(1000);
    connect(daemon);
    // Scrolling sets no focus, which leaves the first visible row, 10, as the starting point for
    // the key.
    scroll_by(10 * 24);
    settle();
    press(NamedKey::ArrowDown);
    EXPECT_EQ(app.selected_ids, ids_at({11})) << "no focus: one below the first visible row";
    EXPECT_EQ(app.focused_id, id_at(11));
    press(NamedKey::ArrowUp);
    press(NamedKey::ArrowUp);
    EXPECT_EQ(app.focused_id, id_at(9));
    EXPECT_EQ(app.scroll_y, 9 * 24) << "a row above the view comes to the top";
    // 9 + 17 = row 26, which spans 624 to 648 pixels. The view from 216 ends at 646, so the row is
    // cut by two pixels and must be scrolled to.
    press(NamedKey::PageDown);  // by the 17 whole rows of the default 430-pixel body
    EXPECT_EQ(app.focused_id, id_at(26));
    EXPECT_EQ(app.scroll_y, 26 * 24) << "a row past the rows that fit comes to the top";
    settle();
    press(NamedKey::Home);
    EXPECT_EQ(app.scroll_y, 0);
    // Row 0 may be outside the page loaded further down, so the focus is checked only once the
    // query has been answered.
    settle();
    EXPECT_EQ(app.focused_id, id_at(0));
    press(NamedKey::ArrowUp);
    EXPECT_EQ(app.focused_id, id_at(0));
    EXPECT_FALSE(app.cursor_row.has_value());
}

TEST_F(SelectionTest, EndScrollsQueriesAndSelectsTheLastRowWhenItArrives) {
    daemon.add_demo_torrents(1000);
    connect(daemon);
    ASSERT_EQ(app.page_offset, 0u);
    press(NamedKey::End);
    // The furthest scroll is all rows less the body: 1000 * 24 - 430 = 23570.
    EXPECT_EQ(app.scroll_y, 23570);
    // Row 999 is not loaded yet, so cursor_row remembers the target until its page arrives. It is
    // emptied then, so that a later page does not select the row again.
    EXPECT_EQ(app.cursor_row, 999u);
    EXPECT_TRUE(app.selected_ids.empty());
    settle();
    // 23570 / 24 gives 982 as the first visible row, and five less is 977. That page ends with row
    // 999, which is why back() is the selected row below.
    EXPECT_EQ(page_requests().back().offset(), 977u);
    EXPECT_FALSE(app.cursor_row.has_value());
    EXPECT_EQ(app.selected_ids, ids_at({999}));
    EXPECT_EQ(app.focused_id, id_at(999));
    EXPECT_EQ(app.selected_rows.at(id_at(999)), app.page.torrents.back());

    press(NamedKey::PageDown);
    EXPECT_EQ(app.focused_id, id_at(999)) << "the cursor stops at the last row";
}

TEST_F(SelectionTest, ShortcutsNeedCtrlAndALowerCaseLetter) {
    daemon.add_demo_torrents(250);
    connect(daemon);
    press(std::string("a"), kCtrlModifier);
    // Only the loaded page of 100 is selected, not all 250 rows; the status says so too.
    EXPECT_EQ(app.selected_ids.size(), 100u);
    EXPECT_EQ(app.focused_id, id_at(0));
    EXPECT_EQ(shown_status(app), "100 selected on this page");
    expect_copies_match_ids();

    // The key press above left Ctrl held in the app. Without this release the click would take row
    // 4 out of the selection instead of selecting it alone.
    release(NamedKey::Control, kCtrlModifier);
    click_row(4);
    // Each entry misses one condition: no Ctrl, an upper-case letter, a letter without a shortcut,
    // more than one letter, and a named key that has no action.
    const std::pair<Key, std::uint32_t> inert[] = {
        {std::string("a"), 0},
        {std::string("A"), kCtrlModifier | kShiftModifier},
        {std::string("x"), kCtrlModifier},
        {std::string("ab"), kCtrlModifier},
        {NamedKey::ArrowLeft, kCtrlModifier},
    };
    for (const auto& [key, bits] : inert) {
        press(key, bits);
        EXPECT_EQ(app.selected_ids, ids_at({4}));
        EXPECT_EQ(shown_status(app), "1 selected");
    }
    EXPECT_TRUE(runtime.queued_work().empty());

    press(std::string("f"), kCtrlModifier);
    EXPECT_EQ(runtime.focus_requests(), std::vector<std::string>{"filter"});
    EXPECT_TRUE(app.search_visible) << "a hidden search box is shown, so what is typed lands there";

    press(std::string("o"), kCtrlModifier);
    EXPECT_EQ(runtime.waiting_choosers(), 1u);

    // Moves away from the start of the list, so that the refresh below can be told apart from one
    // that goes back to offset 0.
    scroll_by(150 * 24);
    settle();
    const std::size_t queries = page_requests().size();
    press(std::string("r"), kCtrlModifier);
    settle();
    ASSERT_EQ(page_requests().size(), queries + 1);
    EXPECT_EQ(page_requests().back().offset(), *app.page_offset);
}

TEST_F(SelectionTest, EscapeClearsTheSelectionOrClosesTheDialogOnly) {
    daemon.add_demo_torrents(10);
    connect(daemon);
    click_row(1);
    // Opens the row menu before the dialog, so that three things are open or selected and each
    // Escape can be seen to undo just one: the dialog, then the menu, then the selection.
    right_click(20, row_y(1));

    send(Message::OpenServers{});
    settle();
    ASSERT_TRUE(app.dialog.has_value());
    press(std::string("a"), kCtrlModifier);
    press(NamedKey::ArrowDown);
    EXPECT_EQ(app.selected_ids, ids_at({1})) << "keys but Escape do nothing under a dialog";
    press(NamedKey::Escape);
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_EQ(app.selected_ids, ids_at({1}));
    EXPECT_TRUE(app.row_menu.has_value());

    // With the row menu (or the column chooser) open, Escape closes that and nothing else.
    press(NamedKey::Escape);
    EXPECT_FALSE(app.row_menu.has_value());
    EXPECT_EQ(app.selected_ids, ids_at({1}));
    app.column_chooser = Point{300, 10};
    press(NamedKey::Escape);
    EXPECT_FALSE(app.column_chooser.has_value());
    EXPECT_EQ(app.selected_ids, ids_at({1}));

    press(NamedKey::Escape);
    EXPECT_TRUE(app.selected_ids.empty());
    EXPECT_TRUE(app.selected_rows.empty());
    EXPECT_FALSE(app.focused_id.has_value());
    EXPECT_FALSE(app.row_menu.has_value());
    EXPECT_EQ(shown_status(app), "Selection cleared");
    // Emptying the notice keeps one left by the previous press from satisfying the last check.
    app.notice.reset();
    press(NamedKey::Escape);
    EXPECT_EQ(shown_status(app), "Selection cleared");
}

TEST(SelectionOfflineTest, WithoutADaemonNoShortcutWorks) {
    // Uses the core fixture as a plain object and never connects. The page and selection are
    // filled in by hand, so the keys would have rows to act on if the missing connection did not
    // stop them.
    CoreFixture f;
    App& app = f.app;
    app.page.total = 3;
    app.page_offset = 0;
    app.page.torrents.resize(3);
    for (std::uint64_t i = 0; i < 3; ++i) {
        app.page.torrents[i].id = i + 1;
    }
    app.selected_ids = {2};
    app.selected_rows = {{2, app.page.torrents[1]}};
    // The middle of three rows has the focus, so a cursor key that worked would be noticed in
    // either direction.
    app.focused_id = 2;
    app.status = "Not connected";

    const std::pair<Key, std::uint32_t> keys[] = {
        {NamedKey::ArrowDown, 0},
        {NamedKey::ArrowUp, 0},
        {NamedKey::End, 0},
        {NamedKey::Space, 0},
        {NamedKey::Delete, 0},
        {NamedKey::Escape, 0},
        {std::string("a"), kCtrlModifier},
        {std::string("f"), kCtrlModifier},
        {std::string("o"), kCtrlModifier},
        {std::string("r"), kCtrlModifier},
    };
    for (const auto& [key, bits] : keys) {
        // One app serves the whole list, so a change made by any key would still show in the
        // checks after the loop. A task that is none means that no work was started either.
        EXPECT_TRUE(app.update(Message::KeyPressed{key, bits}).is_none());
    }
    EXPECT_EQ(app.selected_ids, (std::set<std::uint64_t>{2}));
    EXPECT_EQ(app.focused_id, 2u);
    EXPECT_EQ(shown_status(app), "Not connected");
}

TEST_F(SelectionTest, TheSearchToggleFocusesAndHidingDropsATypedSearch) {
    daemon.add_demo_torrents(30);
    connect(daemon);
    send(Message::SearchToggled{});
    EXPECT_TRUE(app.search_visible);
    EXPECT_EQ(runtime.focus_requests(), std::vector<std::string>{"filter"});

    const std::size_t queries = page_requests().size();
    click_row(2);
    // Nothing was typed, so hiding the box leaves the list as it is: the selection stays and no
    // query goes out.
    send(Message::SearchToggled{});
    EXPECT_FALSE(app.search_visible);
    EXPECT_EQ(app.selected_ids, ids_at({2})) << "an empty search changes nothing more";
    settle();
    EXPECT_EQ(page_requests().size(), queries);

    send(Message::SearchToggled{});
    send(Message::SearchChanged{"ubuntu"});
    // Hiding comes before the typed text was ever sent. The search is emptied and the list starts
    // again with one query, which must not be followed by one for "ubuntu".
    send(Message::SearchToggled{});
    EXPECT_EQ(app.search, "");
    EXPECT_TRUE(app.selected_ids.empty());
    settle();
    ASSERT_EQ(page_requests().size(), queries + 1);
    EXPECT_EQ(page_requests().back().search(), "");
    EXPECT_EQ(page_requests().back().offset(), 0u);
    // Lets the timer started by the typing run out, in case it would still send a query.
    runtime.advance(std::chrono::milliseconds(200));
    settle();
    EXPECT_EQ(page_requests().size(), queries + 1) << "the typed search's debounce is overtaken";
}

TEST_F(SelectionTest, TableEventsScrollResizeAndSwitchPopups) {
    daemon.add_demo_torrents(17);
    connect(daemon);
    scroll_by(500);
    // 17 * 24 = 408 pixels are less than the 430 of the body, so there is nothing to scroll.
    EXPECT_EQ(app.scroll_y, 0) << "17 rows fit in the body";

    send(Message::TableEvent{{TableEvent::ResizeStart{400, Column::Progress}}});
    send(Message::TableEvent{{TableEvent::ResizeDrag{450, Column::Size}}});
    EXPECT_EQ(app.columns.widths.count(Column::Size), 0u) << "another column keeps its width";
    // Widths are counted from where the drag started, not from the last step. The column starts at
    // 128: 300 - 400 would make it 28, so it stops at 92, and 430 then gives 128 + 30 = 158,
    // unaffected by the stop before.
    send(Message::TableEvent{{TableEvent::ResizeDrag{300, Column::Progress}}});
    EXPECT_EQ(app.columns.widths.at(Column::Progress), 92) << "stops at the minimum";
    send(Message::TableEvent{{TableEvent::ResizeDrag{430, Column::Progress}}});
    EXPECT_EQ(app.columns.widths.at(Column::Progress), 158);
    send(Message::TableEvent{{TableEvent::ResizeEnd{}}});
    EXPECT_FALSE(app.resize_column.has_value());
    // After ResizeEnd a late drag event must change nothing, even for the column that was just
    // resized.
    send(Message::TableEvent{{TableEvent::ResizeDrag{500, Column::Progress}}});
    EXPECT_EQ(app.columns.widths.at(Column::Progress), 158);

    // 42 is the middle of row 0: 30 + 12.
    right_click(20, 42);
    ASSERT_TRUE(app.row_menu.has_value());
    // The row menu and the column chooser are never open together here: opening the chooser closes
    // the menu, and choosing a column closes the chooser.
    send(Message::TableEvent{{TableEvent::SetColumnChooser{Point{30, 10}}}});
    EXPECT_FALSE(app.row_menu.has_value());
    EXPECT_EQ(app.column_chooser, (Point{30, 10}));
    send(Message::TableEvent{{TableEvent::ToggleColumn{Column::SavePath}}});
    EXPECT_TRUE(app.columns.hidden.contains(Column::SavePath));
    EXPECT_FALSE(app.column_chooser.has_value());

    send(Message::TableEvent{{TableEvent::ScrollX{1e6}}});
    EXPECT_EQ(app.scroll_x, 0) << "the columns fit the default window";
    // The range follows the width the table reports (an 800-pixel window's, sidebar open).
    send(Message::TableEvent{{TableEvent::BodyResized{430, 584}}});
    send(Message::TableEvent{{TableEvent::ScrollX{1e6}}});
    // The furthest position is the width of the columns less the visible part, 584 - 14 = 570
    // pixels. The hidden column and the resized one both count in that width, so it is computed
    // rather than written as a number.
    EXPECT_EQ(app.scroll_x, table_content_width(app.columns) - (584 - 14));
    send(Message::TableEvent{{TableEvent::ScrollX{-5}}});
    EXPECT_EQ(app.scroll_x, 0);
}

}  // namespace
}  // namespace quillet::testing
