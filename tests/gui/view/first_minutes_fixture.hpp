// The window of a new user's first minutes: a core against the test daemon, the main window on
// it at its real size, in the language of the test's parameter.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../app/core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/main_window.hpp"
#include "screens/servers_dialog.hpp"
#include "view_fixture.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/styles.hpp"
#include "widgets/torrent_table.hpp"

namespace quillet::testing {

namespace pb = quillet::v1;
using view::MainWindow;
using view::TorrentTable;

inline const char* language_name(const ::testing::TestParamInfo<Language>& info) {
    return info.param == Language::English ? "English" : "Hungarian";
}

struct FirstMinutesTest : CoreFixture,
                          ::testing::TestWithParam<Language>,
                          quillet::view::testing::FindsWidgets {
    std::unique_ptr<MainWindow> window;

    FirstMinutesTest() { view::testing::ensure_application(); }
    ~FirstMinutesTest() override { set_language(Language::English); }

    // Opens the window at its real size in the test's language, as the program shows it.
    void open_window() {
        set_language(GetParam());
        window = std::make_unique<MainWindow>([this](Message m) { send(std::move(m)); });
        window->resize(1440, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        refresh();
    }
    // Lets the daemons answer, then shows the state, as the program does after each message.
    void refresh() {
        settle();
        window->sync(app);
        QApplication::processEvents();
        window->sync(app);
    }
    // Seconds of the program running: each tick's work is answered before the next.
    void run_seconds(int seconds) {
        for (int second = 0; second < seconds; ++second) {
            runtime.advance(std::chrono::seconds(1));
            refresh();
        }
    }
    const QObject& widget_root() const override { return *window; }
    void click(const char* name) {
        auto* button = child<QPushButton>(name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        refresh();
    }
    // Clicks the one shown button of that name (rows that were rebuilt may linger hidden).
    void click_shown(const char* name) {
        for (QPushButton* button : window->findChildren<QPushButton*>(name)) {
            if (button->isVisible()) {
                QTest::mouseClick(button, Qt::LeftButton);
                refresh();
                return;
            }
        }
        ADD_FAILURE() << "no " << name << " shown";
    }
    // Types the four texts into the Servers dialog's editor, each replacing what was there.
    void fill_server_form(const std::string& name, const TestDaemon& daemon) {
        const std::string texts[] = {name, daemon.url(), daemon.ca_file(), daemon.token()};
        for (int field = 0; field < 4; ++field) {
            auto* edit = child<QLineEdit>(QStringLiteral("server_field_%1").arg(field));
            ASSERT_NE(edit, nullptr);
            ASSERT_TRUE(edit->isVisible());
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromStdString(texts[field]));
        }
        window->sync(app);
    }

    // Types the four texts as given.
    void fill_server_texts(const std::string& name, const std::string& url, const std::string& ca,
                           const std::string& token) {
        const std::string texts[] = {name, url, ca, token};
        for (int field = 0; field < 4; ++field) {
            auto* edit = child<QLineEdit>(QStringLiteral("server_field_%1").arg(field));
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromStdString(texts[field]));
        }
        window->sync(app);
    }
    // Each row of the Servers dialog as "name:connect" or "name:reconnect" (the current server),
    // with a "-" for a button that cannot be pressed.
    std::vector<std::string> connect_buttons() {
        std::vector<std::string> rows;
        for (auto* row : window->findChildren<view::ServerRowView*>()) {
            if (!row->isVisible()) {
                continue;
            }
            std::string entry =
                row->findChild<view::ElidedLabel*>("server_name")->full_text().toStdString();
            for (const char* name : {"connect", "reconnect"}) {
                if (auto* button = row->findChild<QPushButton*>(name)) {
                    entry += std::string(":") + name +
                             (button->isEnabled() && !view::is_busy(button) ? "" : "-");
                }
            }
            rows.push_back(entry);
        }
        return rows;
    }
    QColor text_colour(const QWidget* widget) {
        return widget->palette().color(QPalette::WindowText);
    }

    TorrentTable& table() { return *window->table(); }
    std::vector<std::string> table_names() {
        std::vector<std::string> names;
        for (const Torrent& row : table().frame().rows) {
            names.push_back(row.name);
        }
        return names;
    }
    std::string hint() { return table().frame().empty_hint; }
    // Whether the table draws anything in the band where the empty list's hint stands.
    bool hint_drawn() {
        const QImage image = table().grab().toImage();
        const QRgb background = view::to_qcolor(theme::palette().background).rgb();
        for (int y = 80; y < 100; ++y) {
            for (int x = image.width() / 2 - 60; x < image.width() / 2 + 60; ++x) {
                if ((image.pixel(x, y) | 0xff000000u) != background) {
                    return true;
                }
            }
        }
        return false;
    }
    std::string status_line() {
        return child<view::ElidedLabel>("status_line")->full_text().toStdString();
    }
    void daemon_goes_down(int torrents);
};

}  // namespace quillet::testing
