// The window as the program runs it (its Qt runtime, real timers) against a daemon with 10,000
// labels and a torrent with 10,000 trackers: the once-a-second page query keeps going out while
// the sidebar and the Settings Labels tab show them, rows are built only for the labels in view
// and act on the label they show, a scroll by part of a row (a thumb drag, a touchpad, the
// tracker list's short page) reuses the same widgets, and a shorter list gives the widgets back
// once it stays short; a status list of rows of two heights.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <set>

#include "../app/core_fixture.hpp"
#include "app/handlers.hpp"
#include "runtime/window_runtime.hpp"
#include "screens/main_window.hpp"
#include "screens/settings/hooks_view.hpp"
#include "screens/settings/labels_view.hpp"
#include "screens/sidebar.hpp"
#include "view_fixture.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/virtual_row_list.hpp"

namespace quillet::view {
namespace {

using quillet::testing::page_requests_of;
using quillet::testing::TestDaemon;

constexpr std::size_t kLabels = 10000;
constexpr int kTrackers = 10000;

std::string label_name(std::size_t i) {
    std::string digits = std::to_string(i);
    return "label-" + std::string(5 - digits.size(), '0') + digits;
}

// Runs the event loop until `done` holds; whether it held within 20 s. A window whose sync
// blocks the loop for seconds lets fewer ticks through than the wait asks for.
template <class Done>
bool run_until(Done done) {
    return testing::eventually(done, testing::run_events, std::chrono::seconds(20));
}

class LongListsFlowTest : public ::testing::Test {
  protected:
    LongListsFlowTest() {
        testing::ensure_application();
        for (std::size_t i = 0; i < kLabels; ++i) {
            quillet::v1::Label label;
            label.set_name(label_name(i));
            label.set_color(i % 2 == 0 ? "#e5484d" : "");
            daemon.add_label(label);
        }
        auto film = quillet::testing::demo_torrent("film", 4);
        film.set_label(label_name(1));
        const std::uint64_t id = daemon.add_torrent(film);
        daemon.with_state([id](quillet::testing::DaemonState& s) {
            for (int i = 0; i < kTrackers; ++i) {
                quillet::v1::TorrentTracker tracker;
                tracker.set_url("udp://t" + std::to_string(i) + ".example:80/announce");
                tracker.set_status(i % 2 == 0 ? "working" : "error");
                s.torrents[id].trackers.push_back(tracker);
            }
        });
        wired = std::make_unique<WindowRuntime>(app, connect_to(app, daemon.target(), false));
        window().resize(1440, 900);
        window().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }

    MainWindow& window() { return wired->window(); }
    void send(Message message) { wired->runtime().send(std::move(message)); }
    std::size_t page_queries() const { return page_requests_of(daemon).size(); }
    // Two more ticks' page queries reach the daemon.
    bool ticks_go_on() {
        const std::size_t before = page_queries();
        return run_until([&] { return page_queries() >= before + 2; });
    }
    VirtualRowList* list(const char* name) {
        auto* found = window().findChild<VirtualRowList*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Row widgets that exist in the window, by their object name.
    std::size_t built(const char* name) {
        QApplication::processEvents();  // rows let go are deleted once their turn is over
        return static_cast<std::size_t>(
            window().findChildren<QPushButton*>(QString::fromUtf8(name)).size());
    }
    // The rows in view, top to bottom, by the names they show.
    std::vector<std::string> shown_names(VirtualRowList* rows, bool sidebar) {
        std::vector<std::pair<int, std::string>> found;
        for (std::size_t i = 0; i < rows->row_count(); ++i) {
            if (QWidget* row = rows->widget_of(i); row && row->isVisible()) {
                const std::string name = sidebar ? static_cast<SidebarLabelRow*>(row)->name()
                                                 : static_cast<LabelListRow*>(row)->name();
                found.emplace_back(row->y(), name);
            }
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> names;
        for (auto& [y, name] : found) {
            names.push_back(name);
        }
        return names;
    }

    // Waits until the lists have let go of the widgets they no longer need.
    void let_spare_widgets_go() { ASSERT_TRUE(testing::let_spare_widgets_go(window())); }

    TestDaemon daemon;
    TestPlatform platform;
    App app{platform};
    std::unique_ptr<WindowRuntime> wired;
};

// The row widgets that exist in a list, in view or not, by their identity.
std::set<const QWidget*> row_widgets(const VirtualRowList* list, const char* name) {
    std::set<const QWidget*> found;
    for (const QWidget* row : list->viewport()->findChildren<QWidget*>(
             QString::fromUtf8(name), Qt::FindDirectChildrenOnly)) {
        found.insert(row);
    }
    return found;
}

// One turn of the wheel over the widget: a notch is 120, a touchpad sends a few pixels at a time.
void wheel(QWidget* widget, int angle, int pixels) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(0, pixels), QPoint(0, angle),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    QApplication::processEvents();
}

TEST_F(LongListsFlowTest, TenThousandTrackersScrolledByPartsOfARowReuseTheSameWidgets) {
    ASSERT_TRUE(run_until([&] {
        return app.connection_state == ConnectionState::Connected && !app.page.torrents.empty();
    })) << app.status;
    send(Message::TableEvent{{TableEvent::Click{{100, 30 + 12}, std::nullopt}}});
    send(Message::DetailTabSelected{DetailTab::Trackers});
    VirtualRowList* trackers = list("tracker_scroll");
    ASSERT_NE(trackers, nullptr);
    ASSERT_TRUE(run_until([&] {
        return trackers->row_count() == static_cast<std::size_t>(kTrackers) &&
               trackers->isVisible() && trackers->widget_of(1) != nullptr;
    }));
    QScrollBar* bar = trackers->verticalScrollBar();
    const int pitch = trackers->widget_of(1)->y() - trackers->widget_of(0)->y();
    ASSERT_GT(pitch, 1);
    const int view = trackers->viewport()->height();
    ASSERT_GT(view, 0);
    // The list's page is shorter than three rows, so a wheel notch stops short of whole rows.
    EXPECT_LT(bar->pageStep(), 3 * pitch);

    // Dragged down through one row a pixel at a time: every offset within a row has been shown,
    // the rows cut at both ends too; from now on the widgets stay these.
    for (int y = 0; y <= pitch; ++y) {
        bar->setValue(y);
        QApplication::processEvents();
    }
    const std::set<const QWidget*> pool = row_widgets(trackers, "tracker_entry");
    EXPECT_LE(pool.size(), static_cast<std::size_t>((view + pitch - 1) / pitch + 1));
    EXPECT_EQ(pool.size(), trackers->built_rows());
    const auto same_widgets = [&] { return row_widgets(trackers, "tracker_entry") == pool; };
    for (int i = 0; i < 20; ++i) {
        bar->setValue(i * pitch + (i % 2 == 0 ? pitch / 2 : 0));
        QApplication::processEvents();
        ASSERT_TRUE(same_widgets()) << "offset " << bar->value();
    }
    // A touchpad: a few pixels per event, down and back; offsets that are no whole row.
    bool part_of_a_row = false;
    for (const int direction : {-1, 1}) {
        for (int i = 0; i < 60; ++i) {
            wheel(trackers->viewport(), direction * 8, direction * 3);
            part_of_a_row = part_of_a_row || bar->value() % pitch != 0;
            ASSERT_TRUE(same_widgets()) << "offset " << bar->value();
        }
    }
    EXPECT_TRUE(part_of_a_row);
    // The row each widget shows is the row it stands on.
    const QWidget* top = trackers->widget_of(static_cast<std::size_t>(bar->value() / pitch));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->findChild<QLabel*>(QStringLiteral("tracker_url"))->text().toStdString(),
              "udp://t" + std::to_string(bar->value() / pitch) + ".example:80/announce");

    // A burst of wheel notches for three seconds: the page query keeps going, and no widget is
    // made or deleted.
    const std::size_t before = page_queries();
    QElapsedTimer burst;
    burst.start();
    int notches = 0;
    while (burst.elapsed() < 3000) {
        wheel(trackers->viewport(), notches % 400 < 200 ? -120 : 120, 0);
        ++notches;
        ASSERT_TRUE(same_widgets()) << "notch " << notches << " offset " << bar->value();
    }
    EXPECT_GE(page_queries(), before + 2) << notches << " notches";
    EXPECT_GT(bar->value(), 0);
}

TEST_F(LongListsFlowTest, TenThousandLabelsKeepTheTickGoingAndBuildOnlyTheRowsInView) {
    ASSERT_TRUE(run_until([&] {
        return app.connection_state == ConnectionState::Connected &&
               app.settings.labels.size() == kLabels;
    })) << app.status;
    EXPECT_TRUE(ticks_go_on()) << "page queries: " << page_queries();

    // The sidebar: the first labels in order, a handful of rows for ten thousand labels; the
    // last label is reached by scrolling, and its row sends its own name.
    VirtualRowList* sidebar_rows = list("sidebar_label_list");
    ASSERT_NE(sidebar_rows, nullptr);
    EXPECT_EQ(sidebar_rows->row_count(), kLabels);
    std::vector<std::string> shown = shown_names(sidebar_rows, true);
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown[0], label_name(0));
    EXPECT_EQ(shown[3], label_name(3));
    const std::size_t in_view = shown.size();
    EXPECT_LE(built("sidebar_label"), in_view + 1);
    sidebar_rows->verticalScrollBar()->setValue(sidebar_rows->verticalScrollBar()->maximum());
    QApplication::processEvents();
    shown = shown_names(sidebar_rows, true);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), label_name(kLabels - 1));
    EXPECT_LE(built("sidebar_label"), in_view + 1);
    QWidget* last = sidebar_rows->widget_of(kLabels - 1);
    ASSERT_NE(last, nullptr);
    QTest::mouseClick(last, Qt::LeftButton);
    ASSERT_TRUE(run_until([&] {
        return !page_requests_of(daemon).empty() &&
               page_requests_of(daemon).back().label() == label_name(kLabels - 1);
    }));
    EXPECT_TRUE(run_until([&] { return last->property("selected").toBool(); }));

    // The Labels tab: its own few rows; a row scrolled into view selects the label it shows.
    send(Message::OpenSettings{});
    send(Message::SettingsSectionSelected{SettingsSection::Labels});
    VirtualRowList* tab_rows = nullptr;
    ASSERT_TRUE(run_until([&] {
        tab_rows = window().findChild<VirtualRowList*>(QStringLiteral("label_list"));
        return !app.settings.work.busy && tab_rows && tab_rows->isVisible() &&
               !shown_names(tab_rows, false).empty();
    }));
    shown = shown_names(tab_rows, false);
    EXPECT_EQ(shown[0], label_name(0));
    EXPECT_LE(built("label_row"), shown.size() + 1);
    EXPECT_GT(shown.size(), 10u) << "the pane is filled";
    tab_rows->scroll_to(5000);
    QApplication::processEvents();
    QWidget* middle = tab_rows->widget_of(5000);
    ASSERT_NE(middle, nullptr);
    QTest::mouseClick(middle, Qt::LeftButton);
    ASSERT_TRUE(run_until([&] { return app.settings.selected_label == label_name(5000); }));
    EXPECT_TRUE(ticks_go_on()) << "page queries: " << page_queries();

    // The daemon's list shrinks to three: three rows remain in each list.
    daemon.with_state([](quillet::testing::DaemonState& s) { s.labels.resize(3); });
    send(Message::ReloadConfigClicked{});
    ASSERT_TRUE(
        run_until([&] { return app.settings.labels.size() == 3 && !app.settings.work.busy; }));
    let_spare_widgets_go();
    EXPECT_EQ(shown_names(tab_rows, false),
              (std::vector<std::string>{label_name(0), label_name(1), label_name(2)}));
    EXPECT_EQ(built("label_row"), 3u);
    EXPECT_EQ(shown_names(sidebar_rows, true),
              (std::vector<std::string>{label_name(0), label_name(1), label_name(2)}));
    EXPECT_EQ(built("sidebar_label"), 3u);

    // Closing the window ends the program's run at once, whatever it holds.
    window().close();
    wired.reset();
}

// Runs of two heights (with an output line and without): ten thousand of them build the few
// in view, stacked without overlap, down to the last one.
TEST(LongStatusListTest, TenThousandHookRunsOfTwoHeightsBuildOnlyTheRunsInView) {
    testing::ensure_application();
    TestPlatform platform;
    App app(platform);
    for (std::size_t i = 0; i < kLabels; ++i) {
        app.settings.hook_runs.push_back(HookRunRow{"added", "t" + std::to_string(i) + ".iso", "",
                                                    i % 3 == 0 ? "done" : "", "", i, 0, 0, true,
                                                    false});
    }
    HooksView view([](Message) {}, nullptr);
    view.resize(1100, 470);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.sync(app);
    QApplication::processEvents();
    auto* runs = view.findChild<VirtualRowList*>();
    ASSERT_NE(runs, nullptr);
    const auto summaries = [&] {
        std::vector<QLabel*> found;
        for (QLabel* label : runs->findChildren<QLabel*>()) {
            if (label->objectName().startsWith(QStringLiteral("hook_run_")) &&
                !label->objectName().startsWith(QStringLiteral("hook_run_output_"))) {
                found.push_back(label);
            }
        }
        return found;
    };
    for (const bool at_end : {false, true}) {
        if (at_end) {
            runs->verticalScrollBar()->setValue(runs->verticalScrollBar()->maximum());
            QApplication::processEvents();
        }
        EXPECT_LE(summaries().size(), 170u / 10u);
        std::vector<std::pair<int, int>> spans;  // top and bottom of each run in view
        for (std::size_t i = 0; i < runs->row_count(); ++i) {
            if (QWidget* row = runs->widget_of(i); row && row->isVisible()) {
                spans.emplace_back(row->y(), row->y() + row->height());
                auto* output = row->findChild<QLabel*>(QStringLiteral("hook_run_output_%1").arg(i));
                ASSERT_NE(output, nullptr) << i;
                EXPECT_EQ(output->isVisible(), i % 3 == 0) << i;
                if (output->isVisible()) {
                    EXPECT_LE(output->geometry().bottom(), row->height()) << "the row holds it";
                }
            }
        }
        ASSERT_FALSE(spans.empty());
        for (std::size_t i = 1; i < spans.size(); ++i) {
            EXPECT_GE(spans[i].first, spans[i - 1].second) << "runs do not overlap";
        }
        if (at_end) {
            QWidget* last = runs->widget_of(kLabels - 1);
            ASSERT_NE(last, nullptr);
            EXPECT_LE(last->geometry().bottom(), runs->viewport()->height());
            EXPECT_EQ(last->findChild<QLabel*>(QStringLiteral("hook_run_9999"))->text(),
                      QString::fromUtf8("added \u00b7 t9999.iso \u00b7 ok \u00b7 9999 ms"));
        }
    }
}

}  // namespace
}  // namespace quillet::view
