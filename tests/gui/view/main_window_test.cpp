// The main window through real widgets: toolbar, search row, status bar, popups and key events.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/row_menu.hpp"
#include "eventually.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/dialogs.hpp"
#include "screens/main_window.hpp"
#include "screens/settings/section_view.hpp"
#include "table/columns.hpp"
#include "view_fixture.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/styles.hpp"
#include "widgets/torrent_table.hpp"
#include "widgets/wrapping_text.hpp"

namespace quillet::view {
namespace {

using testing::ViewTest;

// Reads the colour set in the widget's palette, not what is painted, so it needs no rendering.
// drawn_colour below is the counterpart that looks at the pixels.
QColor text_colour(const QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

class MainWindowTest : public ViewTest, public quillet::view::testing::FindsWidgets {
  protected:
    // ViewTest is constructed before the window member, so sink() can be called in the
    // initialiser. The size is fixed because tests use pixel positions, and the window has to be
    // active before focus and key tests can work. EXPECT is used because a gtest ASSERT returns
    // from the function, which a constructor does not allow.
    MainWindowTest() : window(sink()) {
        window.resize(1440, 900);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        window.sync(app);
    }
    // The object that child() lookups start from. Widgets are found by name below the window.
    const QObject& widget_root() const override { return window; }
    QString label_text(const char* name) { return child<QLabel>(name)->text(); }

    // Being a member of the derived fixture, the window is destroyed before the ViewTest parts it
    // sends to.
    MainWindow window;
};

TEST_F(MainWindowTest, ToolbarFollowsTheSelection) {
    // Nothing is selected yet, so every button that acts on a selection has to be off while the
    // general ones below stay on.
    for (const char* name : {"Remove selected", "Pause selected", "Resume selected",
                             "Move up in queue", "Move down in queue"}) {
        EXPECT_FALSE(child<QPushButton>(name)->isEnabled()) << name;
    }
    for (const char* name : {"Add torrent", "Search", "Refresh"}) {
        EXPECT_TRUE(child<QPushButton>(name)->isEnabled()) << name;
    }

    // Every selected row seeding: queue moves stay off, pause and resume come on.
    auto rows = testing::sample_torrents(2);
    // A selection is held twice, as ids and as rows by id, and both are filled here. The toolbar
    // needs the rows as well, because their states decide which buttons are on.
    for (auto& row : rows) {
        row.state = TorrentState::Seeding;
        app.selected_ids.insert(row.id);
        app.selected_rows[row.id] = row;
    }
    window.sync(app);
    EXPECT_TRUE(child<QPushButton>("Pause selected")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("Move up in queue")->isEnabled());
    // One row of the two that is not seeding is enough to turn the queue moves on; the other is
    // still seeding.
    app.selected_rows.begin()->second.state = TorrentState::Paused;
    window.sync(app);
    EXPECT_TRUE(child<QPushButton>("Move down in queue")->isEnabled());

    QTest::mouseClick(child<QPushButton>("Pause selected"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("Move down in queue"), Qt::LeftButton);
    // sent_of picks out one message type, so other traffic does not disturb the counts. The size
    // is asserted before the element is read, since a missing message would otherwise be read past
    // the end.
    ASSERT_EQ(sent_of<Message::BulkActionClicked>().size(), 1u);
    EXPECT_EQ(sent_of<Message::BulkActionClicked>()[0].action, BulkAction::Pause);
    ASSERT_EQ(sent_of<Message::QueueMoveClicked>().size(), 1u);
    EXPECT_EQ(sent_of<Message::QueueMoveClicked>()[0].direction, QueueDirection::Down);

    // A disabled button sends nothing.
    app.selected_ids.clear();
    app.selected_rows.clear();
    window.sync(app);
    // The earlier clicks left messages behind. They are cleared after the sync so that the empty
    // check covers the click alone.
    sent.clear();
    QTest::mouseClick(child<QPushButton>("Remove selected"), Qt::LeftButton);
    EXPECT_TRUE(sent.empty());
}

TEST_F(MainWindowTest, StatusBarWithoutAClient) {
    app.status = "Connection failed";
    app.page.total = 42;
    // No client is set in this test, so the figures of this status must not show: the rate reads 0
    // B/s and not 5000, and the active count 0 and not 3. The torrent count comes from
    // app.page.total, giving 42 and not 9.
    DaemonStatus stale;
    stale.download_rate = 5000;
    stale.torrent_count = 9;
    stale.active_count = 3;
    app.daemon_status = stale;
    app.connection_state = ConnectionState::Reconnecting;
    window.sync(app);
    // The dot and the word beside it are coloured separately: while reconnecting, the dot has the
    // danger colour and the word the active one.
    EXPECT_EQ(text_colour(child("connection_dot")), to_qcolor(theme::danger()));
    EXPECT_EQ(label_text("connection_state"), "reconnecting");
    EXPECT_EQ(text_colour(child("connection_state")), to_qcolor(theme::active()));
    EXPECT_EQ(label_text("download_rate"), "↓ 0 B/s");
    EXPECT_EQ(label_text("upload_rate"), "↑ 0 B/s");
    EXPECT_EQ(label_text("active_count"), "0 active");
    EXPECT_EQ(label_text("torrent_count"), "42 torrents");
    EXPECT_EQ(label_text("status_line"), "Connection failed");
    EXPECT_EQ(text_colour(child("status_line")), to_qcolor(theme::text_faint()));
    EXPECT_EQ(child<QPushButton>("scheduler")->toolTip(), "Scheduler");

    // A notice takes the place of the status text, in a stronger colour, without overwriting it.
    // Once the notice is reset the old status shows again.
    app.notice = Notice{"Recheck started", platform.steady_now()};
    window.sync(app);
    EXPECT_EQ(label_text("status_line"), "Recheck started");
    EXPECT_EQ(text_colour(child("status_line")), to_qcolor(theme::text_muted()));
    app.notice.reset();
    window.sync(app);
    EXPECT_EQ(label_text("status_line"), "Connection failed");

    QTest::mouseClick(child<QPushButton>("scheduler"), Qt::LeftButton);
    EXPECT_EQ(sent_of<Message::OpenSchedulerSettings>().size(), 1u);
}

// The colour most of the widget is drawn in, as it shows on screen.
QRgb drawn_colour(QWidget* widget) {
    // grab() renders the widget with its children, so a style sheet or a child painted on top
    // counts as it would on screen. The widget must have a size: with no pixels there would be no
    // entry to take below.
    const QImage image = widget->grab().toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is forced to opaque so that pixels differing only in alpha are counted as one
            // colour.
            ++counts[image.pixel(x, y) | 0xff000000u];
        }
    }
    // On a tie the numerically lowest colour wins, because the map is ordered and max_element
    // returns the first of equal maxima.
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// Allows each channel to be off by 2, for rounding in rendering: a wanted red of 100 accepts 98 to
// 102 and refuses 103. Alpha is not compared.
bool near(QRgb drawn, const Colour& wanted) {
    const QColor want = to_qcolor(wanted);
    return std::abs(qRed(drawn) - want.red()) <= 2 && std::abs(qGreen(drawn) - want.green()) <= 2 &&
           std::abs(qBlue(drawn) - want.blue()) <= 2;
}

// A theme change restyles what is on screen on the next sync, and a dialog that was hidden
// meanwhile only as it is shown again, in the new colours; in both themes, each way.
TEST_F(MainWindowTest, AThemeChangeRestylesWhatIsShownAndAHiddenDialogAsItShows) {
    // The palette is shared by the whole process. Restoring it in a destructor also covers an
    // ASSERT that returns early, which would otherwise leave later tests in the light theme.
    struct RestoreTheme {
        ~RestoreTheme() { theme::set_palette(dark_palette()); }
    } restore;
    app.dialog = DialogKind::Servers;
    window.sync(app);
    ModalFrame* servers = nullptr;
    // The window can own a frame for more than one dialog, so the right one is picked by its kind.
    // The pointer is kept for the whole test: closing a dialog hides its frame and the next
    // opening shows the same one.
    for (ModalFrame* frame : window.findChildren<ModalFrame*>()) {
        if (frame->kind() == DialogKind::Servers) {
            servers = frame;
        }
    }
    ASSERT_NE(servers, nullptr);
    ASSERT_TRUE(near(drawn_colour(servers->title_bar()), dark_palette().surface));
    // The test starts dark, as asserted above, so light has to come first for both passes to be
    // real changes.
    for (const bool light : {true, false}) {
        SCOPED_TRACE(light ? "light" : "dark");
        const Palette& palette = light ? light_palette() : dark_palette();
        app.dialog.reset();
        window.sync(app);
        // Taken after the dialog is hidden and before the palette changes. It is the old colour
        // that the hidden frame is expected to keep through the next sync.
        const QColor hidden_fill = servers->title_bar()->palette().color(QPalette::Window);

        theme::set_palette(palette);
        window.sync(app);
        // Lets pending style and paint events run before the pixels are looked at.
        QApplication::processEvents();
        EXPECT_EQ(qApp->palette().color(QPalette::Window), to_qcolor(palette.background));
        EXPECT_TRUE(near(drawn_colour(child("status_bar")), palette.surface));
        EXPECT_TRUE(near(drawn_colour(child("toolbar")), palette.surface));
        EXPECT_EQ(text_colour(child("status_line")), to_qcolor(palette.text_faint));
        EXPECT_EQ(servers->title_bar()->palette().color(QPalette::Window), hidden_fill)
            << "a hidden dialog is not restyled";

        // Opening the dialog again is what restyles it. The palette was already switched while it
        // was hidden, so this sync brings no theme change of its own.
        app.dialog = DialogKind::Servers;
        window.sync(app);
        QApplication::processEvents();
        EXPECT_TRUE(near(drawn_colour(servers->title_bar()), palette.surface));
        EXPECT_TRUE(near(drawn_colour(child("dialog_close")), palette.background));
    }
}

// A tool tip is a window of its own, under no part of the window: it shows in the colours in
// force when it shows, in both themes.
TEST_F(MainWindowTest, AToolTipTakesTheThemeInForceAsItShows) {
    struct RestoreTheme {
        // The tip is hidden before the palette goes back, so that it does not stay on screen into
        // the next test.
        ~RestoreTheme() {
            QToolTip::hideText();
            theme::set_palette(dark_palette());
        }
    } restore;
    for (const bool light : {true, false}) {
        SCOPED_TRACE(light ? "light" : "dark");
        const Palette& palette = light ? light_palette() : dark_palette();
        theme::set_palette(palette);
        window.sync(app);
        QToolTip::showText(window.mapToGlobal(QPoint(200, 200)), QStringLiteral("Refresh the list"),
                           &window);
        QWidget* tip = nullptr;
        // The tip need not be visible when showText returns, so the top-level windows are searched
        // repeatedly, with run_events passed in to keep events moving between tries.
        ASSERT_TRUE(quillet::testing::eventually(
            [&] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    // QTipLabel is a private class of Qt with no public header, so it can only be
                    // recognised by its class name.
                    if (top->inherits("QTipLabel") && top->isVisible()) {
                        tip = top;
                    }
                }
                return tip != nullptr;
            },
            testing::run_events));
        EXPECT_TRUE(near(drawn_colour(tip), palette.surface));
        QToolTip::hideText();
        testing::run_events();
    }
}

TEST_F(MainWindowTest, TheStatusLineStaysOneElidedLineAndNeverMovesTheBar) {
    app.status = "short";
    window.sync(app);
    QApplication::processEvents();
    auto* bar = child("status_bar");
    auto* line = child<ElidedLabel>("status_line");
    // The layout is recorded with a short text first. The long text must leave the bar's height,
    // the neighbouring rate and the line's own box exactly as they were.
    const int bar_height = bar->height();
    const QRect rates = child("download_rate")->geometry();
    const QRect line_box = line->geometry();

    // Mixes the line breaks \n and \r\n, a tab and 3000 characters without a space, so the text
    // can neither fit nor be wrapped at a word.
    app.status = "Disconnected: Unavailable: the daemon said\nline two\r\nline three\t" +
                 std::string(3000, 'x') + "; reconnecting...";
    window.sync(app);
    QApplication::processEvents();
    EXPECT_EQ(bar->height(), bar_height);
    EXPECT_EQ(child("download_rate")->geometry(), rates);
    EXPECT_EQ(line->geometry(), line_box);
    // shown_text() is the text after eliding, the one that is painted. The line break before "line
    // two" must have become a single space, and 0x2026 is the ellipsis at the cut.
    const QString shown = line->shown_text();
    EXPECT_TRUE(shown.startsWith("Disconnected: Unavailable: the daemon said line two"))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_FALSE(shown.contains(QLatin1Char('\n')));
    EXPECT_LE(line->fontMetrics().horizontalAdvance(shown), line->width());
}

TEST_F(MainWindowTest, TheSchedulerGlyphIsDrawnInItsLevelColour) {
    // Without a client the status bar ignores daemon_status, and the level would have no effect.
    // Nothing here makes a call, so a client built on a null pointer is enough.
    app.client = DaemonClient(nullptr, "token");
    DaemonStatus status;
    // True if at least one pixel has the colour. The most frequent colour would not do here, since
    // a glyph covers only a small part of its button and its smoothed edges blend into the
    // background.
    const auto drawn = [this](const Colour& colour) {
        const QImage image = child("scheduler")->grab().toImage();
        const QColor wanted = to_qcolor(colour);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - wanted.red()) <= 2 &&
                    std::abs(c.green() - wanted.green()) <= 2 &&
                    std::abs(c.blue() - wanted.blue()) <= 2) {
                    return true;
                }
            }
        }
        return false;
    };
    // Only the level changes between the passes. scheduler_enabled keeps its default, so the
    // colour has to follow from the level text alone.
    for (const auto& [level, colour] :
         {std::pair{"green", theme::success()}, std::pair{"yellow", theme::warning()},
          std::pair{"red", theme::danger()}}) {
        status.scheduler_level = level;
        app.daemon_status = status;
        window.sync(app);
        EXPECT_TRUE(drawn(colour)) << level;
        EXPECT_FALSE(drawn(theme::text())) << level << ": not the buttons' text colour";
    }
}

TEST(SchedulerLook, LevelsByPrefixInBothLanguages) {
    // This test has no window fixture, so it has to make sure of the application object itself.
    testing::ensure_application();
    // The level is matched by how it begins and without regard to case, so "GREENISH" counts as
    // green. Hungarian words work like the English ones. For a recognised level the enabled flag
    // changes nothing: "yellow" with true and "sárga" with false both give "limited". An unknown
    // word such as "grün" falls back to the plain name.
    const struct {
        const char* level;
        bool enabled;
        const char* text;
    } cases[] = {
        {"green", false, "Scheduler: full speed"},
        {"GREENISH", false, "Scheduler: full speed"},
        {"Zöld", false, "Scheduler: full speed"},
        {"yellow", true, "Scheduler: limited"},
        {"sárga", false, "Scheduler: limited"},
        {"RED", false, "Scheduler: paused"},
        {"piros", true, "Scheduler: paused"},
        {"grün", true, "Scheduler"},
        {"", false, "Scheduler: off"},
    };
    for (const auto& c : cases) {
        DaemonStatus status;
        status.scheduler_level = c.level;
        status.scheduler_enabled = c.enabled;
        EXPECT_STREQ(scheduler_look(status).text, c.text) << c.level;
    }
    // Having no status at all is a case of its own: it gives the plain name in the faint colour
    // and does not claim that the scheduler is off.
    EXPECT_STREQ(scheduler_look(std::nullopt).text, "Scheduler");
    EXPECT_EQ(scheduler_look(std::nullopt).colour, theme::text_faint());
}

TEST_F(MainWindowTest, SearchRowAndUncapturedKeys) {
    auto* search = child<QLineEdit>("filter");
    EXPECT_FALSE(search->isVisible());
    app.search_visible = true;
    // Text put in by a sync must not come back as an edit. The count of one SearchChanged below
    // checks this too, because sent is not cleared in between.
    app.search = "ubu";
    window.sync(app);
    EXPECT_TRUE(search->isVisible());
    EXPECT_EQ(search->text(), "ubu");
    EXPECT_EQ(search->placeholderText(), "Search torrents…");

    // A key typed into the focused input is the input's: only the edit message is sent.
    window.focus_input("filter");
    EXPECT_TRUE(search->hasFocus());
    // The character is added at the end, so the message carries the whole new text "ubun" and not
    // just the key.
    QTest::keyClick(search, Qt::Key_N);
    EXPECT_TRUE(sent_of<Message::KeyPressed>().empty());
    ASSERT_EQ(sent_of<Message::SearchChanged>().size(), 1u);
    EXPECT_EQ(sent_of<Message::SearchChanged>()[0].text, "ubun");

    // The same key with nothing focused reaches the window, with its modifier bits.
    search->clearFocus();
    sent.clear();
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    auto presses = sent_of<Message::KeyPressed>();
    // QTest also presses the modifier key itself, so more than one press can arrive. The last one
    // is the key that was asked for, which is why back() is read and no exact count is checked.
    ASSERT_FALSE(presses.empty());
    // A key is either text or a NamedKey. A letter arrives as lower-case text; std::get throws if
    // it came as a named key instead.
    EXPECT_EQ(std::get<std::string>(presses.back().key), "f");
    EXPECT_EQ(presses.back().modifiers, kCtrlModifier);
    sent.clear();
    QTest::keyClick(&window, Qt::Key_Down, Qt::ShiftModifier);
    presses = sent_of<Message::KeyPressed>();
    ASSERT_FALSE(presses.empty());
    EXPECT_TRUE(is_named(presses.back().key, NamedKey::ArrowDown));
    EXPECT_EQ(presses.back().modifiers, kShiftModifier);
    EXPECT_FALSE(sent_of<Message::KeyReleased>().empty());
}

TEST_F(MainWindowTest, TheColumnChooserIsDrawnWhereItIsHit) {
    TorrentTable* table = window.table();
    const float table_width = static_cast<float>(table->width());
    // Collects the columns of the toggle events in the order they were sent, so a doubled or wrong
    // toggle shows up in the comparison.
    const auto toggles = [this] {
        std::vector<Column> columns;
        for (const auto& event : sent_of<Message::TableEvent>()) {
            if (const auto* toggle = std::get_if<TableEvent::ToggleColumn>(&event.event.kind)) {
                columns.push_back(toggle->column);
            }
        }
        return columns;
    };
    // Counts chooser events without a position, which are the requests to close it. An event with
    // a position opens it and is not counted.
    const auto closes = [this] {
        std::size_t count = 0;
        for (const auto& event : sent_of<Message::TableEvent>()) {
            const auto* set = std::get_if<TableEvent::SetColumnChooser>(&event.event.kind);
            count += set && !set->position ? 1 : 0;
        }
        return count;
    };

    // The first position leaves room for the popup. The second is 20 pixels from the right edge,
    // where a popup 184 wide has to be moved left.
    for (const float opened_x : {100.0f, table_width - 20}) {
        app.column_chooser = Point{opened_x, 12};
        app.columns.hidden = {Column::Size};
        window.sync(app);
        auto* chooser = child("column_chooser");
        ASSERT_TRUE(chooser->isVisible());
        const int left = static_cast<int>(chooser_left(opened_x, table_width));
        // At 100 the popup stays where it was opened. Near the edge its left side is the table
        // width less 188, which is its width of 184 and a gap of 4.
        EXPECT_EQ(left, opened_x == 100 ? 100 : static_cast<int>(table_width) - 188);
        EXPECT_EQ(chooser->geometry(), QRect(left, 12, 184, 264));

        // Every entry lies where the table's hit test finds its column.
        const auto items = chooser->findChildren<PopupItem*>();
        ASSERT_EQ(items.size(), 12);
        for (int i = 0; i < 12; ++i) {
            // The entry's centre is taken through global coordinates into the table's, because
            // chooser_item_at works on table positions. Drawing and hit testing are computed
            // separately, and this loop holds them together.
            const QPoint centre =
                table->mapFromGlobal(items[i]->mapToGlobal(items[i]->rect().center()));
            EXPECT_EQ(chooser_item_at(
                          *app.column_chooser, table_width,
                          Point{static_cast<float>(centre.x()), static_cast<float>(centre.y())}),
                      i);
        }
        sent.clear();
        // The second pass syncs and clicks the same chooser again, so a handler connected anew on
        // each sync would show here as two toggles.
        QTest::mouseClick(items[3], Qt::LeftButton);
        EXPECT_EQ(toggles(), std::vector<Column>{Column::Size});

        // A press just beside the drawn popup lands on the table and only closes it.
        sent.clear();
        // One point just outside each side. The popup covers x from left to left + 183 and y from
        // 12 to 275, so left + 184 and 276 are the first pixels beyond it. The messages are not
        // applied to app, so the chooser stays open and all four presses ask for it to close.
        for (const QPoint beside : {QPoint(left - 1, 100), QPoint(left + 184, 100),
                                    QPoint(left + 90, 12 + 264), QPoint(left + 90, 11)}) {
            QTest::mouseClick(table, Qt::LeftButton, {}, beside);
        }
        EXPECT_TRUE(toggles().empty());
        EXPECT_EQ(closes(), 4u);
    }
    app.column_chooser.reset();
    window.sync(app);
    EXPECT_FALSE(child("column_chooser")->isVisible());
}

TEST_F(MainWindowTest, RowMenuEntriesFollowTheRow) {
    // The three flags appear in the entries: paused turns the second entry into "Resume", the next
    // puts a tick before the sequential entry, and the last, being false, leaves super-seeding
    // without one.
    app.row_menu = RowMenu{7, Point{582, 240}, true, true, false};
    app.column_chooser = Point{10, 10};  // the row menu wins
    window.sync(app);
    auto* menu = child("row_menu");
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(child("column_chooser")->isVisible());
    EXPECT_EQ(menu->pos(), QPoint(582, 240));
    const auto items = menu->findChildren<QPushButton*>();
    ASSERT_EQ(items.size(), 8);
    // An entry can hold more than one label; its text is the last of them.
    const auto text_of = [](QWidget* item) { return item->findChildren<QLabel*>().back()->text(); };
    EXPECT_EQ(text_of(items[1]), "Resume");
    EXPECT_EQ(text_of(items[5]), "✓ Sequential download");
    EXPECT_EQ(text_of(items[6]), "Super-seeding");

    // Syncing again never doubles an entry's message.
    window.sync(app);
    app.row_menu->paused = false;
    window.sync(app);
    // The entries found before are updated in place and not rebuilt, so the pointers in items are
    // still good and the text and the action sent both follow the new state.
    EXPECT_EQ(text_of(items[1]), "Pause");
    QTest::mouseClick(items[1], Qt::LeftButton);
    const auto actions = sent_of<Message::ContextMenuAction>();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].action, RowAction::Pause);
}

TEST_F(MainWindowTest, RowMenuTextsFitTheMenuOrAreElidedNotCut) {
    // Set before the sync, because the entries get their translated texts there.
    set_language(Language::Hungarian);
    app.row_menu = RowMenu{7, Point{100, 60}, false, true, false};
    window.sync(app);
    const auto texts = child("row_menu")->findChildren<ElidedLabel*>("popup_item_text");
    ASSERT_EQ(texts.size(), 8);
    bool elided = false;
    for (ElidedLabel* text : texts) {
        const QString shown = text->shown_text();
        const QFontMetrics metrics = text->fontMetrics();
        EXPECT_LE(metrics.horizontalAdvance(shown), text->contentsRect().width())
            << shown.toStdString();
        // A text wider than its box must end in an ellipsis, and what comes before that must be
        // the start of the full text; chopped(1) drops the ellipsis for that comparison. A text
        // that fits must be shown unchanged.
        if (metrics.horizontalAdvance(text->text()) > text->contentsRect().width()) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(text->text().startsWith(shown.chopped(1))) << shown.toStdString();
            elided = true;
        } else {
            EXPECT_EQ(shown, text->text());
        }
    }
    // The menu is as wide as its longest entry, the Hungarian "Force recheck".
    EXPECT_EQ(texts[3]->text(), qstr(quillet::tr("Force recheck")));
    EXPECT_EQ(texts[3]->shown_text(), texts[3]->text());
    // The menu is meant to be wide enough for each of these texts, so the elided branch above must
    // not have been taken.
    EXPECT_FALSE(elided);
    set_language(Language::English);
}

TEST_F(MainWindowTest, APressOnTheRowMenusFrameGoesThroughTheHitTest) {
    app.page.torrents = testing::sample_torrents(20);
    app.page.total = 20;
    app.page_offset = 0;
    const RowMenu menu{1, Point{100, 60}, false, false, false};
    app.row_menu = menu;
    window.sync(app);
    auto* frame = child("row_menu");
    // The core works out what was pressed from this size without asking the widget. A frame of
    // another size would send presses to the wrong entry.
    EXPECT_EQ(frame->size(), QSize(static_cast<int>(kRowMenuWidthPx), 216))
        << "the box the core's hit test assumes";
    sent.clear();  // the table's own size reports

    // The strip above the first entry chooses "Open folder".
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(50, 2));
    ASSERT_EQ(sent_of<Message::TableEvent>().size(), 1u);
    // The message is handed to the core by hand, as the running program would do, and the next
    // sync shows its effect. It is moved from, so sent has to be cleared before it is read again.
    app.update(std::move(sent.back()));
    window.sync(app);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(label_text("status_line"), "/srv/data/downloads/linux (on the daemon host)");

    // The last four pixels are the table row beneath: row 10, id 11.
    app.row_menu = menu;
    window.sync(app);
    sent.clear();
    // The frame is 216 high, so y = 214 lies within its last four pixels, which the hit test
    // leaves to the table.
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(50, 214));
    ASSERT_EQ(sent_of<Message::TableEvent>().size(), 1u);
    app.update(std::move(sent.back()));
    window.sync(app);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(app.selected_ids, (std::set<std::uint64_t>{11}));
    // The table keeps a frame of its own to draw from, and the sync must have carried the new
    // selection into it.
    EXPECT_EQ(window.table()->frame().selected_ids, app.selected_ids);

    // A right press on the frame is nobody's click.
    app.row_menu = menu;
    window.sync(app);
    sent.clear();
    QTest::mouseClick(frame, Qt::RightButton, {}, QPoint(50, 2));
    EXPECT_TRUE(sent_of<Message::TableEvent>().empty());
}

// Nothing of the Settings dialog is made before the user opens it, and of its tabs only those
// shown: no idle moment builds one, whatever dialog is open meanwhile.
TEST_F(MainWindowTest, TheSettingsDialogIsBuiltOnlyAsFarAsItIsShown) {
    // Counts the tab bodies that exist, visible or not. dynamic_cast goes by the C++ type, where
    // findChildren would need SectionView to declare Q_OBJECT.
    const auto bodies = [this] {
        const QList<QWidget*> widgets = window.findChildren<QWidget*>();
        return std::count_if(widgets.begin(), widgets.end(), [](QWidget* widget) {
            return dynamic_cast<SectionView*>(widget) != nullptr;
        });
    };
    // Several turns of the event loop give work put off with timers or queued calls the chance to
    // run, so a body built in the background would be seen.
    const auto idle = [] {
        for (int turn = 0; turn < 5; ++turn) {
            testing::run_events();
        }
    };
    idle();
    EXPECT_EQ(window.findChild<QWidget*>("settings_page"), nullptr);
    app.dialog = DialogKind::Servers;
    window.sync(app);
    idle();
    EXPECT_EQ(window.findChild<QWidget*>("settings_page"), nullptr);

    app.dialog = DialogKind::Settings;
    window.sync(app);
    // Looked up straight after the sync, with no idle turn between, so the page has to be built
    // and shown by the sync itself.
    auto* page = window.findChild<QWidget*>("settings_page");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    idle();
    EXPECT_EQ(bodies(), 1) << "only the tab shown";
    // accent_0 belongs to the Appearance tab, so its absence shows that this tab has not been
    // built yet.
    EXPECT_EQ(window.findChild<QWidget*>("accent_0"), nullptr);

    app.settings.section = SettingsSection::Appearance;
    window.sync(app);
    ASSERT_NE(window.findChild<QWidget*>("accent_0"), nullptr);
    EXPECT_TRUE(window.findChild<QWidget*>("accent_0")->isVisible());
    app.dialog.reset();
    window.sync(app);
    idle();
    EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(bodies(), 2) << "the tabs looked at are kept, no other is made";
}

TEST_F(MainWindowTest, PointerAndResizeReachTheCore) {
    app.page.torrents = testing::sample_torrents(100);
    app.page.total = 3000;
    app.page_offset = 0;
    window.sync(app);
    testing::save_shot(window, "main_window");
    sent.clear();
    // Through the window, as the windowing layer delivers them.
    QWindow* handle = window.windowHandle();
    QTest::mouseMove(handle, QPoint(700, 400));
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(700, 400));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(700, 400));
    const auto moves = sent_of<Message::CursorMoved>();
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().point, (Point{700, 400}));
    EXPECT_EQ(sent_of<Message::MouseReleased>().size(), 1u);
    QTest::mousePress(handle, Qt::RightButton, {}, QPoint(710, 400));
    QTest::mouseRelease(handle, Qt::RightButton, {}, QPoint(710, 400));
    // Still one: the right button's release is not reported. The count is not cleared, so it
    // includes the left release above.
    EXPECT_EQ(sent_of<Message::MouseReleased>().size(), 1u);

    window.resize(1300, 800);
    const auto resizes = sent_of<Message::WindowResized>();
    // One resize may be reported in steps, so only the last size is compared.
    ASSERT_FALSE(resizes.empty());
    EXPECT_EQ(resizes.back().size, (Size{1300, 800}));
}

// Converting only the ends of a long daemon text shows what converting all of it shows: no
// character split at a cut, whatever the bytes. The label and the scrolling text that keep the
// text as it came show the same, and give it whole when asked.
TEST(ShownSingleLine, LongTextsShowWhatTheWholeConversionShows) {
    // Adds whole units until the length is reached, so no character is broken and the result can
    // be longer than asked: three-byte units for 20'000 give 20'001 bytes.
    const auto repeat = [](const std::string& unit, std::size_t bytes) {
        std::string text;
        while (text.size() < bytes) {
            text += unit;
        }
        return text;
    };
    const std::vector<std::string> texts = {
        repeat("abcdefghij", 1'000'000),
        repeat("\xE2\x82\xAC", 20'000),                     // three bytes a character
        repeat("\xF0\x9F\x98\x80", 20'000),                 // two units a character
        "x" + repeat("\xF0\x9F\x98\x80", 20'000),           // ends cut elsewhere
        repeat("a\xF0\x9F\x98\x80\xE2\x82\xAC\n", 16'392),  // around the shortest cut one
        repeat("\x80\xBF\xE2\x82", 30'000),                 // no valid character
        repeat("\xE2\x80\xAEz\t", 30'000),                  // overrides and controls
        repeat("ab", 16'392),
        repeat("ab", 16'393),
    };
    ElidedLabel label(12);
    label.set_utf8_text("a");
    // The height for a single plain letter. No text below may make the label ask for more,
    // whatever line breaks or odd characters it holds.
    const int line_height = label.sizeHint().height();
    // Both are built alike and differ only in how they get the text: one is given the finished
    // conversion, the other the raw bytes to convert as it needs.
    WrappingText converted(12, 3);
    WrappingText kept(12, 3);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        // The reference result. fromUtf8 puts replacement characters where bytes are invalid, so
        // even the broken texts have one definite conversion to compare with.
        const QString whole = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        EXPECT_EQ(shown_single_line(text), shown_part(single_line_text(text)));
        label.set_utf8_text(text);
        EXPECT_EQ(label.text(), one_line(shown_part(single_line_text(text))));
        // The label gives back the whole text in its single-line form, while the wrapping text
        // further down gives it back as it came, with its prefix.
        EXPECT_EQ(label.full_text(), single_line_text(text));
        EXPECT_EQ(label.sizeHint().height(), line_height);
        EXPECT_EQ(label.minimumSizeHint().height(), line_height);
        converted.set_full_text(QStringLiteral("Error: ") + whole);
        kept.set_utf8_text(QStringLiteral("Error: "), text);
        EXPECT_EQ(kept.toPlainText(), converted.toPlainText());
        EXPECT_EQ(kept.full_text(), QStringLiteral("Error: ") + whole);
    }
}

}  // namespace
}  // namespace quillet::view
