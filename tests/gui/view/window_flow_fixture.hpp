// The real window at its real size, active, driven against the test daemon through the core: the
// fixture the keyboard and focus flow tests share.
#pragma once

#include <QApplication>
#include <QTest>

#include <cstddef>
#include <memory>

#include "../app/core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/main_window.hpp"
#include "theme/palette.hpp"
#include "view_fixture.hpp"
#include "widgets/styles.hpp"

namespace quillet::view::testing {

struct WindowFlowFixture : quillet::testing::CoreFixture, ::testing::Test, FindsWidgets {
    quillet::testing::TestDaemon daemon;
    std::unique_ptr<MainWindow> window;

    WindowFlowFixture() { ensure_application(); }
    ~WindowFlowFixture() override {
        set_language(Language::English);
        theme::set_palette(dark_palette());
        apply_theme();
    }

    // The window at its real size, active, on the daemon with that many torrents.
    void open_window(std::size_t torrents) {
        daemon.add_demo_torrents(torrents);
        connect(daemon);
        window = std::make_unique<MainWindow>([this](Message m) { runtime.send(std::move(m)); });
        window->resize(1440, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        show();
    }
    // Lets the daemon answer and draws the state, as the runtime does after each turn; focus
    // requests are carried out as the program's runtime does after its sync.
    void show() {
        settle();
        window->sync(app);
        for (std::size_t i = focus_done_; i < runtime.focus_requests().size(); ++i) {
            window->focus_input(runtime.focus_requests()[i]);
        }
        focus_done_ = runtime.focus_requests().size();
        QApplication::processEvents();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window->windowHandle(), key, modifiers);
        show();
    }
    // `count` labels on the daemon, "label-1000" on.
    void add_labels(int count) {
        for (int i = 0; i < count; ++i) {
            quillet::v1::Label label;
            label.set_name("label-" + std::to_string(1000 + i));
            daemon.add_label(label);
        }
    }
    const QObject& widget_root() const override { return *window; }

    std::size_t focus_done_ = 0;
};

}  // namespace quillet::view::testing
