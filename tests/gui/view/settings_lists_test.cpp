// The list tabs of the Settings dialog through real widgets: watch directories and hooks, and the
// scheduler's painted grid clicked with real mouse events.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "headless_runtime.hpp"
#include "screens/main_window.hpp"
#include "screens/settings/scheduler_grid.hpp"
#include "settings/document_sections.hpp"
#include "settings/hooks_section.hpp"
#include "settings/scheduler_section.hpp"
#include "settings/watch_dirs_section.hpp"
#include "view_fixture.hpp"
#include "widgets/styles.hpp"

namespace quillet::view {
namespace {

// Drives the watch directory, hook and scheduler tabs with real mouse and key events, then checks
// both the widgets and the settings state behind them. A widget's message goes through
// runtime.send, which updates app, and window.sync then redraws from app. A test that changes app
// directly has to call window.sync itself before it reads a widget. The document loaded here holds
// awkward values on purpose: "Keep" and "Done" are no known choices, and " /v " has spaces around
// its path.
constexpr const char* kConfig =
    "[[autoadd]]\npath = \"/w\"\nlabel = \"tv\"\non_success = \"Keep\"\n"
    "[[autoadd]]\npath = \" /v \"\nenabled = false\n"
    "[[hook]]\nevent = \"Done\"\ncommand = \"/usr/bin/notify\"\nenabled = false\n";

class SettingsListsTest : public testing::ViewTest, public quillet::view::testing::FindsWidgets {
  protected:
    SettingsListsTest()
        : runtime(app, platform), window([this](Message message) {
              // The state is updated before the sync, so the widgets already show a click's result
              // when mouseClick returns and the tests can check it at once.
              runtime.send(std::move(message));
              window.sync(app);
          }) {
        app.config_path = "/nonexistent/gui.toml";
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(load_settings_form(app.settings, kConfig, 3, {}).ok());
        WatchDirStatusRow status;
        status.path = "/v";
        status.added = 2;
        status.invalid = 1;
        WatchDirStatusRow broken;
        broken.path = "/w";
        broken.last_error = "permission denied";
        // The records stand in the opposite order to the rows ("/w" is row 0), so a status matched
        // by position instead of by path would fail the tests.
        app.settings.auto_add_status = {status, broken};
        app.dialog = DialogKind::Settings;
        window.resize(1440, 900);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The form, the statuses and the dialog were set in app without a message, so this sync is
        // what brings them to the widgets.
        window.sync(app);
    }
    const QObject& widget_root() const override { return window; }
    // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test runs
    // on.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    // The label is dereferenced unchecked, so the name must be that of an existing QLabel.
    QString text_of(const QString& name) { return child<QLabel>(name)->text(); }

    // The window's callback uses the runtime, so the runtime is declared first: it is built before
    // the window and destroyed after it.
    HeadlessRuntime runtime;
    MainWindow window;
};

TEST_F(SettingsListsTest, WatchDirectoriesListStatusAndEditTheSelectedRow) {
    click(child(QStringLiteral("settings_tab_2")));
    ASSERT_EQ(app.settings.section, SettingsSection::AutoAdd);
    // Row 0 shows its record's error instead of counts. Row 1 finds the "/v" record although its
    // own path is " /v ", and leaves out the counts that are zero.
    EXPECT_EQ(text_of(QStringLiteral("watch_dir_status_0")), "permission denied");
    EXPECT_EQ(text_of(QStringLiteral("watch_dir_status_1")), "2 added \u00b7 1 invalid");
    // The totals add up all the records and, unlike a row's status, keep the zero counts.
    EXPECT_EQ(text_of(QStringLiteral("watch_dir_totals")),
              "2 added \u00b7 0 pending \u00b7 1 invalid \u00b7 0 deferred");
    // Nothing is selected yet, so there is no row to remove.
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("remove_watch_dir"))->isEnabled());

    click(child(QStringLiteral("watch_dir_row_0")));
    EXPECT_EQ(app.settings.selected_watch_dir, 0u);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("watch_dir_field_0"))->text(), "/w");
    // The unknown value shows as it stands, with no chip chosen and no destination field.
    EXPECT_EQ(text_of(QStringLiteral("watch_dir_kept_on_success")), "Keep");
    EXPECT_TRUE(child(QStringLiteral("watch_dir_kept_on_success"))->isVisible());
    EXPECT_FALSE(child(QStringLiteral("watch_dir_field_3"))->isVisible());

    // Picking a chip replaces the unknown value: the kept text is dropped, and Move brings up the
    // destination field.
    click(child(QStringLiteral("watch_dir_chip_2")));
    EXPECT_EQ(app.settings.watch_dirs[0].on_success, OnSuccess::Move);
    EXPECT_EQ(app.settings.watch_dirs[0].kept_on_success, std::nullopt);
    EXPECT_FALSE(child(QStringLiteral("watch_dir_kept_on_success"))->isVisible());
    QLineEdit* move_to = child<QLineEdit>(QStringLiteral("watch_dir_field_3"));
    ASSERT_TRUE(move_to->isVisible());
    move_to->setFocus();
    // Each of the five keys sends a message and syncs the window. The text arrives whole only if
    // those syncs leave the field's focus and cursor alone.
    QTest::keyClicks(move_to, "/done");
    EXPECT_EQ(watch_dir_field_text(app.settings.watch_dirs[0], WatchDirField::MoveTo), "/done");
    EXPECT_TRUE(move_to->hasFocus());

    QLineEdit* path = child<QLineEdit>(QStringLiteral("watch_dir_field_0"));
    path->setFocus();
    // With the old text selected, the first key replaces "/w" instead of adding to it.
    path->selectAll();
    QTest::keyClicks(path, "/v");  // matches the other row's status once trimmed
    EXPECT_EQ(text_of(QStringLiteral("watch_dir_status_0")), "2 added \u00b7 1 invalid");
    testing::save_shot(window, "settings_watch_dirs");

    // Removing row 0 moves " /v " up to index 0. The selection stays at 0, so the editor now shows
    // that row, with its spaces kept.
    click(child(QStringLiteral("remove_watch_dir")));
    ASSERT_EQ(app.settings.watch_dirs.size(), 1u);
    EXPECT_EQ(app.settings.selected_watch_dir, 0u);
    EXPECT_EQ(visible_child(QStringLiteral("watch_dir_row_1")), nullptr);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("watch_dir_field_0"))->text(), " /v ");
    // A disabled row without a status record reads "disabled".
    app.settings.auto_add_status.clear();
    window.sync(app);
    EXPECT_EQ(text_of(QStringLiteral("watch_dir_status_0")), "disabled");

    app.settings.work.busy = true;
    window.sync(app);
    // One busy flag marks the three buttons alike.
    for (const char* name : {"add_watch_dir", "remove_watch_dir", "scan_watch_dirs"}) {
        EXPECT_TRUE(is_busy(child<QPushButton>(QString::fromLatin1(name)))) << name;
    }
}

TEST_F(SettingsListsTest, AValueOfAnotherTypeShowsAsTomlBesideTheChipsWithNoneChosen) {
    // A number where a string belongs does not fail the load; the value is kept so that it can be
    // shown and replaced.
    ASSERT_TRUE(load_settings_form(app.settings,
                                   "[[autoadd]]\npath = \"/w\"\non_success = 1\n"
                                   "[[hook]]\nevent = { on = \"x\" }\ncommand = \"/bin/a\"\n",
                                   4, {})
                    .ok());
    window.sync(app);
    // Reads the choice from the chip's style sheet, where a "1px solid" border marks the chosen
    // one.
    const auto chosen = [this](const QString& name) {
        return child(name)->styleSheet().contains(QStringLiteral("1px solid"));
    };
    click(child(QStringLiteral("settings_tab_2")));
    click(child(QStringLiteral("watch_dir_row_0")));
    EXPECT_EQ(text_of(QStringLiteral("watch_dir_kept_on_success")), "1");
    EXPECT_TRUE(child(QStringLiteral("watch_dir_kept_on_success"))->isVisible());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(chosen(QStringLiteral("watch_dir_chip_%1").arg(i))) << i;
    }
    click(child(QStringLiteral("settings_tab_3")));
    click(child(QStringLiteral("hook_row_0")));
    EXPECT_EQ(text_of(QStringLiteral("hook_kept_event")), "{ on = \"x\" }");
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(chosen(QStringLiteral("hook_event_%1").arg(i))) << i;
    }
    click(child(QStringLiteral("hook_event_1")));
    // Also shows that the border test can succeed, so the checks for no chosen chip above mean
    // something.
    EXPECT_TRUE(chosen(QStringLiteral("hook_event_1")));
    EXPECT_FALSE(child(QStringLiteral("hook_kept_event"))->isVisible());
}

// Columns start at x = 36 and repeat every 16, with 15 of cell and 1 of gap; rows repeat every 19,
// with 18 of cell and 1 of gap. A GridCell is the row, then the column: x = 36 + 23 * 16 + 14 =
// 418 and y = 6 * 19 + 17 = 131 give {6, 23}.
TEST(SchedulerGridHit, CellsGapsAndEdges) {
    EXPECT_EQ(scheduler_cell_at(36, 0), (GridCell{0, 0}));
    EXPECT_EQ(scheduler_cell_at(50.9, 17.9), (GridCell{0, 0}));
    EXPECT_EQ(scheduler_cell_at(51, 5), std::nullopt);    // the gap after the first cell
    EXPECT_EQ(scheduler_cell_at(5, 18.5), std::nullopt);  // the gap between rows
    EXPECT_EQ(scheduler_cell_at(52, 19), (GridCell{1, 1}));
    EXPECT_EQ(scheduler_cell_at(36 + 23 * 16 + 14, 6 * 19 + 17), (GridCell{6, 23}));
    // One step past the last of the 24 columns; the next check does the same for the 7 rows.
    EXPECT_EQ(scheduler_cell_at(36 + 24 * 16, 0), std::nullopt);
    EXPECT_EQ(scheduler_cell_at(36, 7 * 19), std::nullopt);
    EXPECT_EQ(scheduler_cell_at(20, 5), std::nullopt);  // the day name
}

TEST_F(SettingsListsTest, TheStatusBarIndicatorOpensTheGridAndClicksCycleCells) {
    // The fixture opened the dialog, so it is closed first to let the click on the status bar open
    // it.
    app.dialog.reset();
    window.sync(app);
    click(child(QStringLiteral("scheduler")));
    ASSERT_EQ(app.settings.section, SettingsSection::Scheduler);
    ASSERT_EQ(app.dialog, std::optional(DialogKind::Settings));
    // Without a daemon the load reports it; the form keeps the loaded values.
    auto* grid = child<SchedulerGrid>(QStringLiteral("scheduler_grid"));
    ASSERT_TRUE(grid->isVisible());
    const GridCell cell{2, 5};
    const QPoint at = SchedulerGrid::cell_centre(cell);
    // In the order the clicks reach them, starting from a green cell.
    const QColor colours[] = {scheduler_cell_colour(SchedulerCell::Yellow),
                              scheduler_cell_colour(SchedulerCell::Red),
                              scheduler_cell_colour(SchedulerCell::Green)};
    const char* summaries[] = {"1 non-green", "1 non-green", "0 non-green"};
    for (int click_number = 0; click_number < 3; ++click_number) {
        QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, at);
        // The values run 1, 2, 0: yellow, red and back to green.
        EXPECT_EQ(static_cast<int>(app.settings.scheduler.week[2][5]), (click_number + 1) % 3);
        EXPECT_TRUE(
            text_of(QStringLiteral("scheduler_summary")).startsWith(summaries[click_number]));
        // The pixel drawn at the cell's centre (away from the pointer's hover).
        QTest::mouseMove(grid, QPoint(2, 2));
        const QImage picture = grid->grab().toImage();
        // The grabbed image is in device pixels, so the point is scaled: at a ratio of 2, (10, 10)
        // is read at (20, 20).
        EXPECT_EQ(picture.pixelColor(at * picture.devicePixelRatio()).rgb(),
                  colours[click_number].rgb())
            << click_number;
    }
    // x = 51 is the first point after the first cell. The three clicks above left the week green,
    // so a count of 0 means this click changed nothing.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, QPoint(36 + 15, 5));  // a gap
    EXPECT_EQ(non_green_hours(app.settings.scheduler), 0u);

    // A cell held down shows its new colour at full strength; once let go it reads lighter, as
    // under the pointer.
    const QPoint held = SchedulerGrid::cell_centre({4, 9});
    const auto pixel = [&] {
        const QImage picture = grid->grab().toImage();
        return picture.pixelColor(held * picture.devicePixelRatio()).rgb();
    };
    QTest::mouseMove(grid, held);
    QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, held);
    // The cell changes on the press, before the button is released.
    ASSERT_EQ(app.settings.scheduler.week[4][9], SchedulerCell::Yellow);
    EXPECT_EQ(pixel(), scheduler_cell_colour(SchedulerCell::Yellow).rgb());
    QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, held);
    EXPECT_NE(pixel(), scheduler_cell_colour(SchedulerCell::Yellow).rgb());
}

TEST_F(SettingsListsTest, AHookRunsDaemonTextsCannotBreakTheLineOrMirrorTheClientsOwn) {
    // A right-to-left override in the torrent name would draw "exit 0 · 135 ms" mirrored, and a
    // line separator in the output would split the run over two lines.
    const char* controls[] = {"\u202E", "\u2028", "\u2029", "\u061C", "\u2067",
                              "\u200F", "\r",     "\t",     "\x1B"};
    click(child(QStringLiteral("settings_tab_3")));
    ASSERT_EQ(app.settings.section, SettingsSection::Hooks);
    // One character at a time, so a failure names the one that got through.
    for (const char* control : controls) {
        const std::string c(control);
        // The first of the two flags is false, which gives "exit 0" where a run with it set reads
        // "ok". The text before the empty output is left empty too, so the output line comes from
        // the fifth value.
        HookRunRow run{"fin" + c + "ished",
                       "a" + c + "b.iso",
                       "",
                       "",
                       "out" + c + "put",
                       135,
                       0,
                       0,
                       false,
                       false};
        app.settings.hook_runs = {run};
        window.sync(app);
        // Each control becomes one U+FFFD, so the reader can see that something stood there.
        EXPECT_EQ(
            text_of(QStringLiteral("hook_run_0")),
            QString::fromUtf8("fin\uFFFDished \u00b7 a\uFFFDb.iso \u00b7 exit 0 \u00b7 135 ms"))
            << "control " << c;
        EXPECT_EQ(text_of(QStringLiteral("hook_run_output_0")), QString::fromUtf8("out\uFFFDput"))
            << "control " << c;
    }
}

TEST_F(SettingsListsTest, HooksListTheirRunsAndKeepAnUnknownEventUntilOneIsPicked) {
    app.settings.hook_pending = 3;
    HookRunRow ok{"added", "a.iso", "", "done\nmore", "", 5, 0, 0, true, false};
    // The last flag is set here, and the run is drawn in the danger colour although the flag
    // before it is true as well.
    HookRunRow late{"added", "b.iso", "", "", "", 9, 0, 0, true, true};
    app.settings.hook_runs = {ok, late};
    click(child(QStringLiteral("settings_tab_3")));
    ASSERT_EQ(app.settings.section, SettingsSection::Hooks);
    // The title is the file name of the command: "/usr/bin/notify" gives "notify".
    EXPECT_EQ(text_of(QStringLiteral("hook_title_0")), "notify");
    EXPECT_EQ(text_of(QStringLiteral("hook_subtitle_0")), "Done \u00b7 disabled");
    EXPECT_EQ(text_of(QStringLiteral("hook_pending")), "3 pending");
    EXPECT_EQ(text_of(QStringLiteral("hook_run_0")), "added \u00b7 a.iso \u00b7 ok \u00b7 5 ms");
    // Only the first line of "done\nmore" is shown; a run without output hides its output label.
    EXPECT_EQ(text_of(QStringLiteral("hook_run_output_0")), "done");
    EXPECT_FALSE(child(QStringLiteral("hook_run_output_1"))->isVisible());
    EXPECT_EQ(child(QStringLiteral("hook_run_1"))->palette().color(QPalette::WindowText),
              to_qcolor(theme::danger()));

    click(child(QStringLiteral("hook_row_0")));
    EXPECT_EQ(text_of(QStringLiteral("hook_kept_event")), "Done");
    click(child(QStringLiteral("hook_event_4")));
    EXPECT_EQ(app.settings.hooks[0].event, HookEvent::DiskLow);
    EXPECT_EQ(app.settings.hooks[0].kept_event, std::nullopt);
    EXPECT_EQ(text_of(QStringLiteral("hook_subtitle_0")), "disk_low \u00b7 disabled");
    QLineEdit* command = child<QLineEdit>(QStringLiteral("hook_field_0"));
    command->setFocus();
    command->selectAll();
    QTest::keyClicks(command, "/opt/run/");
    // Nothing follows the last slash of "/opt/run/", so there is no file name to use as the title.
    EXPECT_EQ(text_of(QStringLiteral("hook_title_0")), "(no command)");
    app.settings.work.busy = true;
    window.sync(app);
    for (const char* name : {"add_hook", "remove_hook", "refresh_hook_status"}) {
        EXPECT_TRUE(is_busy(child<QPushButton>(QString::fromLatin1(name)))) << name;
    }
}

}  // namespace
}  // namespace quillet::view
