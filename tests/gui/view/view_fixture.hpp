// A Qt application on the offscreen platform, an App in a test platform, and the messages that
// the widgets send.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/app.hpp"
#include "eventually.hpp"
#include "headless_runtime.hpp"
#include "widgets/builders.hpp"
#include "widgets/virtual_row_list.hpp"

namespace quillet::view::testing {

using quillet::testing::eventually;
using quillet::testing::kHangGuard;

// The process's QApplication, created once with the fonts and the theme installed.
void ensure_application();

// n torrents with ids from first_id, varied states, sizes and rates.
std::vector<Torrent> sample_torrents(std::size_t n, std::uint64_t first_id = 1);

// Between two checks of eventually() in a widget test: the event loop's waiting events, which
// bring what the test waits for.
inline void run_events() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Whether the widget is there for the user: shown, and not parked out of its list's view (each
// widget up to the window overlaps its parent; an outer scroll area may still hold it out of
// sight).
inline bool on_screen(const QWidget* widget) {
    if (!widget->isVisible()) {
        return false;
    }
    for (const QWidget* w = widget; !w->isWindow() && w->parentWidget() != nullptr;
         w = w->parentWidget()) {
        if (!w->parentWidget()->rect().intersects(w->geometry())) {
            return false;
        }
    }
    return true;
}

// Waits until no row list under `root` waits to let spare widgets go, then deletes the widgets
// they let go; whether they all did.
inline bool let_spare_widgets_go(const QWidget& root) {
    // First the sync of what the test just did, which is what starts a list's wait.
    QCoreApplication::sendPostedEvents();
    run_events();
    const bool settled = eventually(
        [&root] {
            const auto lists = root.findChildren<const VirtualRowList*>();
            return std::none_of(lists.begin(), lists.end(),
                                [](const VirtualRowList* list) { return list->trim_pending(); });
        },
        run_events);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return settled;
}

// Finds the widgets of a test by their object names, under the widget the fixture names.
class FindsWidgets {
  public:
    virtual ~FindsWidgets() = default;

    // The widget of class W named `name` under widget_root(); the test fails when there is none.
    template <class W = QWidget>
    W* child(const QString& name) const {
        auto* found = widget_root().findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // The widget of class W named `name` that the user sees, else null: a list keeps its spare
    // row widgets parked out of its view under the names of the rows they showed last.
    template <class W = QWidget>
    W* visible_child(const QString& name) const {
        for (W* found : widget_root().findChildren<W*>(name)) {
            if (on_screen(found)) {
                return found;
            }
        }
        return nullptr;
    }
    // Where child() looks: the window, or the one widget the test builds.
    virtual const QObject& widget_root() const = 0;
};

class ViewTest : public ::testing::Test {
  protected:
    ViewTest();

    // Messages the widgets sent, in order.
    std::vector<Message> sent;
    Sink sink() {
        return [this](Message message) { sent.push_back(std::move(message)); };
    }
    template <class T>
    std::vector<T> sent_of() const {
        std::vector<T> found;
        for (const Message& message : sent) {
            if (const T* payload = message_as<T>(message)) {
                found.push_back(*payload);
            }
        }
        return found;
    }

    TestPlatform platform;
    App app;
};

// Saves a picture of the widget when QUILLET_TEST_SHOTS names a folder (for looking at it).
void save_shot(QWidget& widget, const char* name);

}  // namespace quillet::view::testing
