// A click that closes what it pressed is the end of that click, in the real window at 1440 × 900
// against the test daemon: the rest of a double click (its second press, the double click the
// platform makes of it and its release) reaches nothing behind a dialog, a question or a menu
// that its first click closed, while a later click, or one farther away, does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../app/core_fixture.hpp"
#include "screens/main_window.hpp"
#include "view_fixture.hpp"
#include "widgets/torrent_table.hpp"
#include "widgets/virtual_row_list.hpp"
#include "window_flow_fixture.hpp"

namespace quillet::view {
namespace {

// Every press, release and double click a widget or the window is handed.
class MouseLog final : public QObject {
  public:
    // The filter sits on the application object, so it sees these events for every object of the
    // GUI thread before the object does. It lasts as long as the log does: a log made after the
    // first click holds only what the second one caused.
    MouseLog() { qApp->installEventFilter(this); }
    ~MouseLog() override { qApp->removeEventFilter(this); }
    std::vector<QString> widgets;       // "Class name" of each widget that got one
    std::vector<QEvent::Type> windows;  // what the window was handed

  protected:
    // Returning false in both places lets each event go on as if no log were there. Qt hands a
    // mouse event to the QWindow first and to a widget after that, so an event stopped in between
    // shows up in `windows` and not in `widgets`.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick) {
            return false;
        }
        if (watched->isWidgetType()) {
            widgets.push_back(QString::fromLatin1(watched->metaObject()->className()) + " " +
                              watched->objectName());
        } else if (qobject_cast<QWindow*>(watched) != nullptr) {
            windows.push_back(type);
        }
        return false;
    }
};

// The clicks under test go to the QWindow and not to a widget. Only that way does Qt pair two
// presses into a double click and choose the widget under the pointer itself, whereas QTest's
// widget overloads hand the event straight to the widget they are given.
struct ClosingClickFlowTest : testing::WindowFlowFixture {
    QWindow* handle() const { return window->windowHandle(); }
    // In the coordinates of the top-level window, which are also those the QWindow overloads of
    // QTest take.
    QPoint centre_of(const QWidget* widget) const {
        return widget->mapTo(window.get(), widget->rect().center());
    }
    bool over_table(QPoint at) const {
        const TorrentTable* table = window->table();
        return table->rect().contains(table->mapFrom(window.get(), at));
    }
    // The header takes 30 px and a row 24 px, so the middle of row 0 is at 30 + 12 = 42, and rows
    // 1 and 2 are hit at 66 and 90. The first click has no modifier and starts a new selection, so
    // the count is three whatever was selected before.
    void select_three() {
        QTest::mouseClick(window->table(), Qt::LeftButton, {}, QPoint(400, 30 + 12));
        for (int row : {1, 2}) {
            QTest::mouseClick(window->table(), Qt::LeftButton, Qt::ControlModifier,
                              QPoint(400, 30 + 24 * row + 12));
        }
        show();
        ASSERT_EQ(app.selected_ids.size(), 3u);
    }
    QPushButton* shown_button(const QString& text) const {
        for (QPushButton* b : window->findChildren<QPushButton*>()) {
            if (b->isVisible() && b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }
    // The visible children of that name in the widget, top to bottom.
    template <typename W>
    static std::vector<W*> shown_in(const QWidget* parent, const QString& name) {
        // findChildren gives the widgets in tree order, which need not be the order on the screen.
        // Sorting by global y makes `.at(1)` the second from the top, and `.at()` throws when
        // there are too few instead of reading past the end.
        std::vector<W*> out;
        for (W* w : parent->findChildren<W*>(name)) {
            if (w->isVisible()) {
                out.push_back(w);
            }
        }
        std::sort(out.begin(), out.end(), [](W* a, W* b) {
            return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
        });
        return out;
    }
    // The first press and release, as a hand makes them, with the window drawn after each.
    void click_through_the_window(QPoint at) {
        // Drawing after the press and again after the release lets the window take away what the
        // click closed before the second press comes, so that press really has the table behind
        // it.
        QTest::mousePress(handle(), Qt::LeftButton, {}, at);
        show();
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, at);
        show();
    }
    // The second press `after_ms` after the first (QTest puts the double-click interval
    // between two clicks of its own), and its release.
    void second_click(QPoint at, int after_ms) {
        // A QTest release moves its mouse clock on by mouseDoubleClickInterval. Taking off that
        // interval less `after_ms` leaves the next press about `after_ms` after the release: 120
        // leaves 120 ms. An `after_ms` above the interval makes the difference negative and moves
        // the clock further on. This holds only directly after a release, so call it right after
        // click_through_the_window().
        QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - after_ms;
        QTest::mousePress(handle(), Qt::LeftButton, {}, at);
        show();
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, at);
        show();
    }
    // What a stray click on the table or its header could change. The menu and the chooser count
    // only as open or not, and the defaulted comparison takes in any field added here.
    struct Seen {
        std::set<std::uint64_t> selected;
        SortField sort;
        bool descending;
        std::optional<DialogKind> dialog;
        bool menu;
        bool chooser;
        bool operator==(const Seen&) const = default;
    };
    Seen seen() const {
        return Seen{app.selected_ids, app.sort_field,           app.sort_descending,
                    app.dialog,       app.row_menu.has_value(), app.column_chooser.has_value()};
    }
};

// Each case opens something, closes it with one click and then sends the second click to the same
// point. The three selected rows are the bait: a plain click that got through to a row would leave
// one selected.
TEST_F(ClosingClickFlowTest, TheRestOfADoubleClickReachesNothingBehindWhatItsFirstClickClosed) {
    quillet::v1::Label films;
    films.set_name("films");
    daemon.add_label(films);
    // The Settings case types 16 over this 8, so the section has an unsaved edit when it is asked
    // to close.
    daemon.set_config("[session]\nactive_seeds = 8\n", 41);
    // At 24 px a row, 200 torrents need 4800 px, far more than the window's 900, so there are rows
    // behind whatever is closed.
    open_window(200);
    const std::string path = dir.write("click.torrent", "d4:infod4:name5:clicke");
    const auto right_click_first_row = [&] {
        QTest::mouseClick(window->table(), Qt::RightButton, {}, QPoint(400, 30 + 12));
        show();
    };
    // The steps are functions because the widgets exist only once `open` has run and the window
    // has been drawn. `closed` asks the app's state and not the widgets.
    struct Case {
        const char* what;
        std::function<void()> open;
        std::function<QWidget*()> target;  // what the first click presses
        std::function<bool()> closed;      // what the first click closed
    };
    const auto no_dialog = [&] { return !app.dialog.has_value(); };
    const std::vector<Case> cases = {
        {"a Set label row",
         [&] {
             right_click_first_row();
             send(Message::ContextMenuAction{RowAction::SetLabel});
         },
         [&] {
             return shown_in<QWidget>(child(QStringLiteral("set_label_list")),
                                      QStringLiteral("check_row"))
                 .at(1);
         },
         no_dialog},
        {"Set label's Cancel",
         [&] {
             right_click_first_row();
             send(Message::ContextMenuAction{RowAction::SetLabel});
         },
         [&] { return child(QStringLiteral("set_label_cancel")); }, no_dialog},
        {"the title's close",
         [&] {
             right_click_first_row();
             send(Message::ContextMenuAction{RowAction::SetLabel});
         },
         [&] { return shown_in<QPushButton>(window.get(), QStringLiteral("dialog_close")).at(0); },
         no_dialog},
        {"Add torrent", [&] { send(Message::FileDropped{path}); },
         [&] { return child(QStringLiteral("add_submit")); }, no_dialog},
        {"the question's Remove", [&] { send(Message::RemoveSelectedClicked{}); },
         [&] { return child(QStringLiteral("remove_confirm")); }, no_dialog},
        {"Rename's Cancel",
         [&] {
             right_click_first_row();
             send(Message::ContextMenuAction{RowAction::RenameFile});
         },
         [&] { return shown_button(QStringLiteral("Cancel")); }, no_dialog},
        {"a row menu entry", right_click_first_row,
         [&] { return child(QStringLiteral("row_menu"))->findChildren<QPushButton*>().at(1); },
         [&] { return !app.row_menu.has_value(); }},
        {"a column chooser entry",
         [&] {
             send(Message::TableEvent{TableEvent{TableEvent::SetColumnChooser{Point{700, 10}}}});
         },
         [&] {
             return child(QStringLiteral("column_chooser"))->findChildren<QPushButton*>().at(3);
         },
         [&] { return !app.column_chooser.has_value(); }},
        {"the Servers dialog's Connect", [&] { send(Message::OpenServers{}); },
         [&] { return shown_in<QPushButton>(window.get(), QStringLiteral("reconnect")).at(0); },
         no_dialog},
        {"Settings' Discard",
         [&] {
             // With the edit in place, CloseDialog leaves the dialog up with its footer buttons,
             // and the first click then presses the one that discards.
             send(Message::OpenSettings{});
             send(Message::SettingsSectionSelected{SettingsSection::Session});
             show();
             const std::string field =
                 "core_field_" + std::to_string(static_cast<int>(CoreField::ActiveSeeds));
             auto* seeds = child<QLineEdit>(field.c_str());
             seeds->setFocus();
             seeds->selectAll();
             QTest::keyClicks(seeds, "16");
             show();
             send(Message::CloseDialog{});
         },
         [&] { return child(QStringLiteral("settings_footer_0")); }, no_dialog},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select_three();
        c.open();
        show();
        QWidget* target = c.target();
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isVisible());
        // Worked out before the click, as the target may be hidden or gone once the click has
        // closed its dialog.
        const QPoint at = centre_of(target);
        click_through_the_window(at);
        ASSERT_TRUE(c.closed()) << "the first click closes it";
        // Taken after the first click, since that click may rightly change the state itself; only
        // what the second one adds counts as a difference.
        const Seen after_first = seen();
        MouseLog log;
        second_click(at, 120);
        // Without this the test could pass for the wrong reason: if no double click had been made,
        // an empty widget log would prove nothing about one.
        EXPECT_TRUE(std::find(log.windows.begin(), log.windows.end(),
                              QEvent::MouseButtonDblClick) != log.windows.end())
            << "the platform made a double click of it";
        // gtest evaluates the streamed message only when the check fails, so `front()` is never
        // called on an empty list.
        EXPECT_TRUE(log.widgets.empty()) << log.widgets.front().toStdString() << " was pressed";
        EXPECT_TRUE(seen() == after_first) << "the selection, the sort and the dialogs stay";
        // Whatever a failed case may have left open is closed here, so that the next one starts
        // from the bare table.
        send(Message::CloseDialog{});
        key(Qt::Key_Escape);
    }
}

// The counterpart of the test above: the closing click must not swallow clicks that are not part
// of it. Each case goes one step past a single limit, in time or in distance, and stays within the
// other.
TEST_F(ClosingClickFlowTest, AClickLaterOrFartherAfterAClosingClickReachesTheTable) {
    open_window(200);
    const auto open_set_label = [&] {
        QTest::mouseClick(window->table(), Qt::RightButton, {}, QPoint(400, 30 + 12));
        show();
        send(Message::ContextMenuAction{RowAction::SetLabel});
        show();
        return child(QStringLiteral("set_label_cancel"));
    };
    // Both limits are read from the platform's style hints, so the cases stay just outside them
    // wherever the test runs.
    const int reach = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    struct Case {
        const char* what;
        int after_ms;
        int moved_px;
    };
    for (const Case& c : {Case{"after the double-click interval", interval + 1, 0},
                          Case{"beyond the double-click distance", 100, reach + 1}}) {
        SCOPED_TRACE(c.what);
        const QPoint at = centre_of(open_set_label());
        click_through_the_window(at);
        ASSERT_FALSE(app.dialog.has_value());
        // The row worked out below means something only if the button that was pressed lay over
        // the table.
        ASSERT_TRUE(over_table(at));
        const int table_top = window->table()->mapTo(window.get(), QPoint()).y();
        // Header off, then whole rows: a point 100 px below the table's top gives (100 - 30) / 24
        // = 2, the third row. This counts on a table that is not scrolled. The second click moves
        // sideways only, so it stays in the same row.
        const auto row = static_cast<std::size_t>((at.y() - table_top - 30) / 24);
        second_click(at + QPoint(c.moved_px, 0), c.after_ms);
        ASSERT_EQ(app.selected_ids.size(), 1u) << "the table takes that click";
        EXPECT_EQ(*app.selected_ids.begin(), app.page.torrents.at(row).id);
    }
    // A double click on what stays open is its own: both presses reach it.
    open_set_label();
    const QPoint inside = centre_of(child(QStringLiteral("label_count")));
    click_through_the_window(inside);
    ASSERT_EQ(app.dialog, DialogKind::SetLabel);
    // The same 120 ms as in the first test, but nothing was closed, so widgets must get the
    // events. It also shows that the log does record widgets, which the empty log above relies on.
    MouseLog log;
    second_click(inside, 120);
    EXPECT_FALSE(log.widgets.empty());
}

}  // namespace
}  // namespace quillet::view
