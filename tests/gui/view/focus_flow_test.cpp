// Where the keyboard is, as the user sees it, in the real window at 1440 × 900 against the test
// daemon: buttons that a click leaves without the focus, questions that open on their safe answer,
// dialog controls reached and worked from the keyboard, a list that keeps the focus when its
// focused row scrolls away, rows drawn alike however often they are bound, texts that fit or say
// they do not, the logo's proportions and disabled buttons that look so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../app/core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/main_window.hpp"
#include "screens/settings/appearance_view.hpp"
#include "theme/palette.hpp"
#include "view_fixture.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/styles.hpp"
#include "widgets/tab_order.hpp"
#include "widgets/torrent_table.hpp"
#include "widgets/virtual_row_list.hpp"
#include "window_flow_fixture.hpp"

namespace quillet::view {
namespace {

using quillet::testing::calls_of;

// Shared helpers for the focus tests, on top of the window fixture that supplies the window, app,
// daemon, send(), show() and key(). The tests compare widget pointers or object names with
// focused(), so most of them check where the keyboard is rather than which handler ran.
struct FocusFlowTest : testing::WindowFlowFixture {
    // Clicks the centre in the widget's own coordinates, then calls show(), so callers can check
    // the result at once. Tests that call QTest::mouseClick on the table directly have to call
    // show() themselves.
    void click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        show();
    }
    // Null when no widget of the application has the focus.
    QWidget* focused() const { return QApplication::focusWidget(); }
    // The row widgets of that name in view, in row order.
    std::vector<QPushButton*> shown_rows(const QString& name) {
        // Callers take front() or index into the result, so they need enough rows in view;
        // scrolled-out rows are left out.
        std::vector<QPushButton*> rows;
        for (QPushButton* row : window->findChildren<QPushButton*>(name)) {
            // Buttons whose name starts with "label" count only once they carry a row_index;
            // buttons of other names, such as "edit" or "reconnect", count by being on screen
            // alone.
            if (testing::on_screen(row) && (row->property("row_index").isValid() ||
                                            !name.startsWith(QStringLiteral("label")))) {
                rows.push_back(row);
            }
        }
        // findChildren follows the object tree, which need not match the order on screen, hence
        // the sort by row_index. A button without that property reads as 0.
        std::sort(rows.begin(), rows.end(), [](QPushButton* a, QPushButton* b) {
            return a->property("row_index").toULongLong() < b->property("row_index").toULongLong();
        });
        return rows;
    }
    // Tab until the focus is on `target`; false when a round of the dialog never reaches it.
    bool tab_to(QWidget* target) {
        // The focus is compared before each press, so a target that already has it costs no key.
        // The limit of 60 presses ends the loop when the target is not in the tab order.
        for (int i = 0; i < 60 && focused() != target; ++i) {
            key(Qt::Key_Tab);
        }
        return focused() == target;
    }
};

// Renders the widget itself rather than copying the screen, so other windows cannot cover it.
// Pending events run first so that posted updates are in the picture.
QImage drawn(QWidget* widget) {
    QApplication::processEvents();
    return widget->grab().toImage();
}

// The strongest contrast against `fill` of any pixel inside the rectangle.
double strongest_contrast(const QImage& image, const QRect& area, const QColor& fill) {
    // Starts at 1.0, which is also the result when the area lies outside the image: the
    // intersection is then empty and neither loop runs.
    double best = 1.0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            best = std::max(best, contrast_ratio(image.pixelColor(x, y), fill));
        }
    }
    return best;
}

TEST_F(FocusFlowTest, AClickedTabTakesTheFocusAndAQuestionOpensOnItsSafeAnswer) {
    quillet::v1::Label films;
    films.set_name("films");
    daemon.add_label(films);
    open_window(5);
    send(Message::OpenSettings{});
    show();
    // The pointer is kept across the click and compared afterwards, so the tab widget has to
    // survive the change of section.
    QWidget* labels_tab = child(QStringLiteral("settings_tab_8"));
    click(labels_tab);
    ASSERT_EQ(app.settings.section, SettingsSection::Labels);
    EXPECT_EQ(focused(), labels_tab) << "a clicked section tab has the focus";
    click(shown_rows(QStringLiteral("label_row")).front());
    ASSERT_EQ(app.settings.selected_label, "films");
    click(child(QStringLiteral("delete_label")));
    ASSERT_TRUE(app.settings.confirm_delete_label);
    EXPECT_EQ(focused(), child(QStringLiteral("cancel_delete_label")))
        << "the question opens on Cancel";
    // Enter answers the question where it is: the label stays, the dialog stays on Labels.
    key(Qt::Key_Return);
    EXPECT_FALSE(app.settings.confirm_delete_label);
    EXPECT_EQ(app.settings.section, SettingsSection::Labels);
    // The daemon's record of calls proves that no request went out, beyond the question merely
    // closing.
    EXPECT_TRUE(calls_of(daemon, "DeleteLabel").empty());
    EXPECT_EQ(focused(), child(QStringLiteral("delete_label"))) << "back on the Delete that asked";

    // The Remove question likewise opens on Cancel, and Enter keeps the torrents.
    key(Qt::Key_Escape);
    // The point is in the table's coordinates, at y = 30 + 12 = 42. The same click in the next
    // test is followed by a check that exactly one torrent is selected.
    QTest::mouseClick(window->table(), Qt::LeftButton, {}, QPoint(400, 30 + 12));
    show();
    key(Qt::Key_Delete);
    ASSERT_EQ(app.dialog, DialogKind::RemoveTorrents);
    // The cast gives null both when nothing has the focus and when something other than a button
    // has it, so one assertion covers both.
    auto* cancel = qobject_cast<QPushButton*>(focused());
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text().toStdString(), tr("Cancel"));
    // Space works the focused button, so the dialog closes through Cancel and no RemoveTorrent
    // call reaches the daemon.
    key(Qt::Key_Space);
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_TRUE(calls_of(daemon, "RemoveTorrent").empty());
}

TEST_F(FocusFlowTest, EveryControlOfTheDialogsIsWorkedFromTheKeyboard) {
    for (const char* name : {"films", "music", "series"}) {
        quillet::v1::Label label;
        label.set_name(name);
        daemon.add_label(label);
    }
    open_window(5);
    QTest::mouseClick(window->table(), Qt::LeftButton, {}, QPoint(400, 30 + 12));
    show();
    ASSERT_EQ(app.selected_ids.size(), 1u);
    // Kept to find the same torrent in the daemon's state when files are added to it further down.
    const std::uint64_t id = *app.selected_ids.begin();

    // Set label: the keyboard starts on the current choice, Down moves, Space chooses.
    QTest::mouseClick(window->table(), Qt::RightButton, {}, QPoint(400, 30 + 12));
    show();
    // The action is sent as a message, so this step does not depend on where the entry sits in the
    // menu.
    send(Message::ContextMenuAction{RowAction::SetLabel});
    show();
    ASSERT_EQ(app.dialog, DialogKind::SetLabel) << app.status;
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(focused()->objectName(), QStringLiteral("check_row")) << "on the choices";
    // Home makes the start independent of the current choice: it goes to row 0, the first Down to
    // row 1, the second to row 2.
    key(Qt::Key_Home);
    key(Qt::Key_Down);
    EXPECT_EQ(focused()->property("row_index").toULongLong(), 1u);
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    // Exactly one call also shows that Home and Down only move the focus and assign nothing. Row 2
    // is expected to assign labels.at(1), so one row stands ahead of the labels in this list.
    const auto assigned = calls_of(daemon, "SetTorrentLabel");
    ASSERT_EQ(assigned.size(), 1u) << app.status;
    EXPECT_EQ(assigned[0].as<quillet::v1::SetTorrentLabelRequest>().label(),
              app.settings.labels.at(1).label.name);

    // Rename: the file list takes the keyboard, Enter picks, then the name and Rename follow.
    daemon.with_state([&](quillet::testing::DaemonState& state) {
        // The files go straight into the daemon's torrent before the Rename dialog is opened, so
        // there is something to list.
        for (const char* path : {"dir/a.mkv", "dir/b.mkv", "dir/c.mkv"}) {
            quillet::v1::TorrentFile file;
            file.set_path(path);
            file.set_size(10);
            state.torrents.at(id).files.push_back(file);
        }
        return 0;
    });
    QTest::mouseClick(window->table(), Qt::RightButton, {}, QPoint(400, 30 + 12));
    show();
    send(Message::ContextMenuAction{RowAction::RenameFile});
    show();
    ASSERT_EQ(app.dialog, DialogKind::RenameFile) << app.status;
    auto* submit = child<QPushButton>(QStringLiteral("rename_submit"));
    // Rename stays disabled until a file is picked; the same button is checked again after Enter.
    EXPECT_FALSE(submit->isEnabled());
    ASSERT_TRUE(app.work.rename_files.has_value());
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(tab_to(window->findChild<QWidget*>(QStringLiteral("rename_file_line"))) ||
                focused()->objectName() == QStringLiteral("rename_file_line"));
    // Down moves from row 0 to row 1 and Enter picks it, which gives file index 1 below.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(app.rename.file, 1u);
    EXPECT_TRUE(submit->isEnabled());
    key(Qt::Key_Escape);

    // Servers: the keyboard starts on the first field; Tab reaches each row's Edit, Space works it.
    send(Message::OpenServers{});
    show();
    EXPECT_EQ(focused(), child(QStringLiteral("server_field_0")));
    auto* edit = shown_rows(QStringLiteral("edit")).front();
    ASSERT_TRUE(tab_to(edit));
    key(Qt::Key_Space);
    // The status names the server, so it shows that Space worked the Edit of that row.
    EXPECT_EQ(app.server_status, "Editing home");
    key(Qt::Key_Escape);

    // Settings: Tab runs from the section tabs through the form to the footer.
    send(Message::OpenSettings{});
    send(Message::SettingsSectionSelected{SettingsSection::Connection});
    show();
    // Tab passes over disabled widgets, so the footer can only appear in the order below if it has
    // an enabled button.
    ASSERT_TRUE(child(QStringLiteral("settings_footer_0"))->isEnabled());
    QWidget* first_tab = child(QStringLiteral("settings_tab_0"));
    first_tab->setFocus(Qt::TabFocusReason);
    std::vector<int> kinds;  // 0 tab, 1 form, 2 footer, in the order Tab reaches them
    // The limit of 120 presses ends the loop if the focus never comes back to the first tab; the
    // check after the loop tells that case from a full round.
    for (int i = 0; i < 120; ++i) {
        key(Qt::Key_Tab);
        if (focused() == first_tab) {
            break;
        }
        const QString name = focused()->objectName();
        const int kind = name.startsWith(QStringLiteral("settings_tab_"))      ? 0
                         : name.startsWith(QStringLiteral("settings_footer_")) ? 2
                                                                               : 1;
        // Only changes of kind are recorded: stops 0, 0, 1, 1, 2 become {0, 1, 2}, while a jump
        // from the footer back into the form would give {0, 1, 2, 1} and fail. The first tab is
        // never recorded, so the leading 0 comes from another section tab.
        if (kinds.empty() || kinds.back() != kind) {
            kinds.push_back(kind);
        }
    }
    EXPECT_EQ(focused(), first_tab) << "one round";
    EXPECT_EQ(kinds, (std::vector<int>{0, 1, 2})) << "the tabs, the form, the footer";
}

TEST_F(FocusFlowTest, TabAndTheArrowsKeepTheFocusedRowOfALongListInView) {
    add_labels(400);
    open_window(5);
    send(Message::OpenSettings{});
    send(Message::SettingsSectionSelected{SettingsSection::Labels});
    show();
    auto* list = child<VirtualRowList>(QStringLiteral("label_list"));
    QWidget* row = window->findChild<QWidget*>(QStringLiteral("label_row"));
    ASSERT_TRUE(tab_to(row) || focused()->objectName() == QStringLiteral("label_row"));
    // The presses go to the window's handle with a single show() after all of them, so the list
    // has to keep up with a run of keys. From row 0, 150 presses reach row 150 and PageDown must
    // go beyond it.
    for (int i = 0; i < 150; ++i) {
        QTest::keyClick(window->windowHandle(), Qt::Key_Down);
    }
    QTest::keyClick(window->windowHandle(), Qt::Key_PageDown);
    show();
    QWidget* now = focused();
    ASSERT_EQ(now->objectName(), QStringLiteral("label_row"));
    EXPECT_GT(now->property("row_index").toULongLong(), 150u);
    const QRect in_view = list->viewport()->rect();
    // The row's rectangle is moved into viewport coordinates; contains() needs all of it inside,
    // so a row cut at an edge fails.
    EXPECT_TRUE(in_view.contains(QRect(now->mapTo(list->viewport(), QPoint(0, 0)), now->size())))
        << "the focused row is wholly in view";
    // In this list the row index is the label index itself, without the offset of the Set label
    // choices.
    key(Qt::Key_Space);
    EXPECT_EQ(app.settings.selected_label,
              app.settings.labels.at(now->property("row_index").toULongLong()).label.name);

    // Wheel notches move the focused row out of view: the list holds the focus for that row (no
    // other row takes it), and Down goes on from it.
    const std::size_t before = now->property("row_index").toULongLong();
    // Each event is one notch down, an angle delta of -120, delivered to the viewport at once. The
    // selection and the focus are not touched by any key here.
    for (int notch = 0; notch < 6; ++notch) {
        const QPointF at(list->viewport()->width() / 2.0, list->viewport()->height() / 2.0);
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &wheel);
    }
    show();
    ASSERT_EQ(focused(), list) << "the list holds the focus";
    // The row widget that had the focus may now show another row, so the list remembers the index
    // instead.
    EXPECT_EQ(list->held_row(), before);
    key(Qt::Key_Down);
    ASSERT_EQ(row_list_of(focused()), list);
    // Down continues from the held row, not from the first row now in view, and the focus returns
    // from the list to a row.
    EXPECT_EQ(focused()->property("row_index").toULongLong(), before + 1);
}

TEST_F(FocusFlowTest, LabelRowsAreDrawnAlikeOnTheirFirstBindAndEveryLaterOne) {
    for (const char* name : {"films", "music"}) {
        quillet::v1::Label label;
        label.set_name(name);
        daemon.add_label(label);
    }
    open_window(5);
    send(Message::OpenSettings{});
    send(Message::SettingsSectionSelected{SettingsSection::Labels});
    show();
    for (const bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        theme::set_palette(light ? light_palette() : dark_palette());
        show();
        // Fetched again for each palette, after show() has applied it. Two rows are needed, one to
        // select and one to compare.
        const auto rows = shown_rows(QStringLiteral("label_row"));
        ASSERT_GE(rows.size(), 2u);
        // Reads the colour from the label's palette rather than from pixels, so smoothed glyph
        // edges play no part. Pending events run first.
        const auto text_of = [&](QPushButton* row, const char* part) {
            QApplication::processEvents();
            return row->findChild<QLabel*>(QString::fromLatin1(part))
                ->palette()
                .color(QPalette::WindowText)
                .rgb();
        };
        // Names muted unless selected and counts faint, from the first bind on.
        for (QPushButton* row : rows) {
            const std::string& name =
                app.settings.labels.at(row->property("row_index").toULongLong()).label.name;
            // The dark pass ends with the first row selected, so the light pass begins with a
            // selected row and the expected colour must follow the selection.
            const bool selected = app.settings.selected_label == name;
            EXPECT_EQ(text_of(row, "label_name"),
                      to_qcolor(selected ? theme::text() : theme::text_muted()).rgb());
            EXPECT_EQ(text_of(row, "label_count"), to_qcolor(theme::text_faint()).rgb());
        }
        // Taken before any click of this pass. The second row is then selected and unselected
        // again, and the last click leaves the selection on the first row, so the two pictures
        // compare the same state.
        const QImage first = drawn(rows[1]);
        click(rows[0]);
        EXPECT_EQ(text_of(rows[0], "label_name"), to_qcolor(theme::text()).rgb());
        click(rows[1]);
        click(rows[0]);
        EXPECT_EQ(drawn(rows[1]), first) << "the unselected row as on its first bind";
        EXPECT_EQ(text_of(rows[1], "label_count"), to_qcolor(theme::text_faint()).rgb());
    }
}

TEST_F(FocusFlowTest, TextsFitOrElideWhereTheirOwnPartsStay) {
    open_window(5);
    // Row-menu entries fit whole in both languages.
    for (const Language language : {Language::English, Language::Hungarian}) {
        // Set before the menu opens; Escape at the end of each round closes it, so the next
        // language starts from a fresh right-click.
        set_language(language);
        QTest::mouseClick(window->table(), Qt::RightButton, {}, QPoint(400, 30 + 12));
        show();
        ASSERT_TRUE(app.row_menu.has_value());
        for (bool sequential : {false, true}) {
            // The flags are written straight into the app state and shown again, so the entries
            // are measured with both off and with both on.
            app.row_menu->sequential = sequential;
            app.row_menu->super_seeding = sequential;
            show();
            for (ElidedLabel* text :
                 child(QStringLiteral("row_menu"))
                     ->findChildren<ElidedLabel*>(QStringLiteral("popup_item_text"))) {
                // The two texts differ as soon as anything has been elided.
                EXPECT_EQ(text->shown_text(), text->full_text()) << text->full_text().toStdString();
            }
        }
        key(Qt::Key_Escape);
    }
    // The loop ends in Hungarian, while the hook line below is compared with English words.
    set_language(Language::English);

    // The Add dialog's file path keeps its start and its file name.
    const std::string long_dir(30, 'd');
    std::string path = dir.path().string();
    // Adds six levels of 31 characters each, 186 in all, to make the path too long for its field.
    for (int i = 0; i < 6; ++i) {
        path += "/" + long_dir;
    }
    // Takes the path relative to the temporary directory: for a root of 6 characters, substr(7)
    // drops the root and the slash after it.
    const std::string file =
        dir.write(path.substr(dir.path().string().size() + 1) + "/the-file-name.torrent",
                  "d4:infod4:name1:xee");
    send(Message::FileDropped{file});
    show();
    ASSERT_EQ(app.dialog, DialogKind::AddTorrent) << app.status;
    auto* shown_path =
        child(QStringLiteral("add_file"))->findChild<ElidedLabel*>(QStringLiteral("value"));
    ASSERT_NE(shown_path, nullptr);
    const QString shown = shown_path->shown_text();
    // The three checks together place the cut in the middle: an ellipsis is present, the whole
    // file name ends the text and the first four characters of the path begin it.
    EXPECT_TRUE(shown.contains(QStringLiteral("…"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("the-file-name.torrent"))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(file.substr(0, 4)))) << shown.toStdString();
    key(Qt::Key_Escape);

    // A hook run with a long torrent name keeps its outcome and duration whole.
    quillet::v1::HookRun run;
    run.set_event("finished");
    run.set_torrent_name(std::string(300, 'n') + ".iso");
    run.set_timed_out(true);
    run.set_duration_ms(3000);
    daemon.with_state([&](quillet::testing::DaemonState& state) {
        state.hook_runs.push_back(run);
        return 0;
    });
    send(Message::OpenSettings{});
    send(Message::SettingsSectionSelected{SettingsSection::Hooks});
    show();
    auto* line = child<ElidedLabel>(QStringLiteral("hook_run_0"));
    ASSERT_TRUE(line->isVisible());
    const QString painted = line->shown_text();
    EXPECT_TRUE(painted.startsWith(QStringLiteral("finished \u00b7 nnn"))) << painted.toStdString();
    // The cut falls among the 300 letters of the name, so its ".iso" is gone while the outcome and
    // duration after it remain whole.
    EXPECT_TRUE(painted.endsWith(QStringLiteral("n… \u00b7 timeout \u00b7 3000 ms")))
        << painted.toStdString();
    // Measures the elided text with the label's own font, since a right ending in the string does
    // not prove that it is painted unclipped.
    EXPECT_LE(line->fontMetrics().horizontalAdvance(painted), line->contentsRect().width());
    // The line ends before the list's scroll bar.
    QWidget* viewport = line->parentWidget();
    // Climbs to the ancestor whose parent is the row list, which is its viewport. Without such a
    // list the climb ends at null and the assertion below stops the test.
    while (viewport && !qobject_cast<VirtualRowList*>(viewport->parentWidget())) {
        viewport = viewport->parentWidget();
    }
    ASSERT_NE(viewport, nullptr);
    EXPECT_LE(line->mapTo(viewport, QPoint(line->width(), 0)).x(), viewport->width());
}

TEST_F(FocusFlowTest, TheLogoKeepsItsProportionsAndDisabledButtonsLookDisabled) {
    open_window(5);
    auto* logo = child<QLabel>(QStringLiteral("sidebar_logo"));
    const QPixmap pixmap = logo->pixmap();
    ASSERT_FALSE(pixmap.isNull());
    const QImage source(QStringLiteral(":/images/logo.png"));
    // The casts avoid integer division, and the tolerance allows for scaling to whole pixels. The
    // null check above keeps the height from being zero.
    EXPECT_NEAR(double(pixmap.width()) / pixmap.height(), double(source.width()) / source.height(),
                0.05);
    EXPECT_LE(pixmap.width(), logo->width());
    EXPECT_LE(pixmap.height(), logo->height());

    send(Message::OpenServers{});
    show();
    for (const bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        theme::set_palette(light ? light_palette() : dark_palette());
        // Set directly in the app state, so the busy look can be checked without a server test
        // running.
        app.server_test_in_flight = true;
        show();
        auto* connect_button = shown_rows(QStringLiteral("reconnect")).front();
        auto* edit = shown_rows(QStringLiteral("edit")).front();
        ASSERT_TRUE(is_busy(connect_button));
        ASSERT_TRUE(edit->isEnabled());
        // Takes the fill from a pixel near the left edge at half height, then searches the inside
        // for the pixel that stands out most. The inset keeps the border out: an 80 × 28 image is
        // searched from x 4 to 75 and y 3 to 24.
        const auto label_contrast = [](QPushButton* button) {
            const QImage image = drawn(button);
            const QColor fill = image.pixelColor(3, image.height() / 2);
            return strongest_contrast(image, image.rect().adjusted(4, 3, -4, -3), fill);
        };
        EXPECT_GE(label_contrast(edit), 4.5);
        // An upper limit on the strongest pixel, so no part of the busy button's text may stand
        // out more than this.
        EXPECT_LE(label_contrast(connect_button), 2.5) << "a disabled button reads as such";
        app.server_test_in_flight = false;
        show();
        // The button is looked up again after show(). Its contrast must return once the flag is
        // cleared, which ties the faint look to the test in flight and not to the palette.
        EXPECT_GE(label_contrast(shown_rows(QStringLiteral("reconnect")).front()), 4.5);
    }
}

}  // namespace
}  // namespace quillet::view
