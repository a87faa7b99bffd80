// How the keyboard's place reads, in the real window at 1440 × 900 against the test daemon, for
// every accent in both themes: every pixel of every focus mark (the table, buttons, tabs, inputs,
// check boxes with and without text, list rows, a list holding the focus), its corners included,
// changes by 3:1; an input's selection stands out from its fill and the selected text from the
// selection; text on the accent reads at 4.5:1 as it is drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <string>
#include <vector>

#include "../app/core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/main_window.hpp"
#include "screens/settings/appearance_view.hpp"
#include "theme/palette.hpp"
#include "view_fixture.hpp"
#include "widgets/styles.hpp"
#include "widgets/tab_order.hpp"
#include "widgets/torrent_table.hpp"
#include "widgets/virtual_row_list.hpp"
#include "window_flow_fixture.hpp"

namespace quillet::view {
namespace {

struct FocusMarksFlowTest : testing::WindowFlowFixture {
    QWidget* focused() const { return QApplication::focusWidget(); }
    void select_first_torrent() {
        QTest::mouseClick(window->table(), Qt::LeftButton, {}, QPoint(400, 30 + 12));
        show();
    }
};

// The weakest change among the pixels of the mark: within `band` pixels of the edges of the box
// that holds every pixel the focus changed, each pixel's focused colour against its plain one,
// the corners over rounded outlines included. 0 when the mark does not enclose at least `least`
// of the control.
double weakest_mark_pixel(const QImage& with, const QImage& without, QSize least, int band = 2) {
    QRect changed;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) != without.pixel(x, y)) {
                changed |= QRect(x, y, 1, 1);
            }
        }
    }
    if (changed.width() < least.width() || changed.height() < least.height()) {
        return 0.0;
    }
    double weakest = 21.0;
    for (int y = changed.top(); y <= changed.bottom(); ++y) {
        for (int x = changed.left(); x <= changed.right(); ++x) {
            const int dx = std::min(x - changed.left(), changed.right() - x);
            const int dy = std::min(y - changed.top(), changed.bottom() - y);
            if (dx >= band && dy >= band) {
                continue;
            }
            weakest =
                std::min(weakest, contrast_ratio(with.pixelColor(x, y), without.pixelColor(x, y)));
        }
    }
    return weakest;
}

// The strongest contrast against `fill` of any pixel inside the rectangle.
double strongest_contrast(const QImage& image, const QRect& area, const QColor& fill) {
    double best = 1.0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            best = std::max(best, contrast_ratio(image.pixelColor(x, y), fill));
        }
    }
    return best;
}

// The widget as its window draws it, with what shows around its face (a grab of the widget alone
// fills it with its own background first).
QImage drawn(QWidget* widget) {
    QApplication::processEvents();
    QWidget* top = widget->window();
    return top->grab(QRect(widget->mapTo(top, QPoint(0, 0)), widget->size())).toImage();
}

TEST_F(FocusMarksFlowTest, EveryPixelOfEveryFocusMarkChangesByThreeToOne) {
    add_labels(300);
    open_window(5);
    select_first_torrent();
    QTest::mouseClick(window->table(), Qt::RightButton, {}, QPoint(400, 30 + 12));
    show();
    send(Message::ContextMenuAction{RowAction::SetLabel});
    show();
    auto* list = child<VirtualRowList>(QStringLiteral("set_label_list"));
    QWidget* row = list->focus_entry();
    ASSERT_NE(row, nullptr);
    key(Qt::Key_Escape);

    struct Control {
        const char* name;
        QWidget* widget;
        QSize least;  // how much of it the mark must enclose
    };
    for (const bool light : {false, true}) {
        for (std::string_view accent : kAccentPresets) {
            SCOPED_TRACE(std::string(light ? "light " : "dark ") + std::string(accent));
            GuiConfig config;
            config.theme = light ? "light" : "dark";
            config.accent = std::string(accent);
            theme::set_palette(palette_for_config(config));
            show();
            // The window's: the table, a toolbar button, a detail tab, a sidebar entry.
            const auto measure = [&](const Control& c, QWidget* away) {
                SCOPED_TRACE(c.name);
                c.widget->setFocus(Qt::TabFocusReason);
                const QImage with = drawn(c.widget);
                away->setFocus(Qt::TabFocusReason);
                const QImage without = drawn(c.widget);
                EXPECT_GE(weakest_mark_pixel(with, without, c.least), 3.0);
            };
            QWidget* away = child(QStringLiteral("Refresh"));
            for (const Control& c : {
                     Control{"table", window->table(), window->table()->size() - QSize(2, 2)},
                     Control{"toolbar button", child(QStringLiteral("Add torrent")),
                             child(QStringLiteral("Add torrent"))->size() - QSize(2, 2)},
                     Control{"detail tab", child(QStringLiteral("detail_tab_1")),
                             child(QStringLiteral("detail_tab_1"))->size() - QSize(2, 2)},
                     Control{"sidebar entry", child(QStringLiteral("filter_all")),
                             child(QStringLiteral("filter_all"))->size() - QSize(2, 2)},
                     Control{"scheduler", child(QStringLiteral("scheduler")),
                             child(QStringLiteral("scheduler"))->size() - QSize(2, 2)},
                 }) {
                measure(c, away);
            }
            // The dialogs': an input, buttons, a check box with text and one without, a tab, a
            // list's row and the list holding the focus itself.
            send(Message::OpenServers{});
            show();
            away = child(QStringLiteral("close_servers"));
            auto* input = child<QLineEdit>(QStringLiteral("server_field_1"));
            measure({"input", input, input->size() - QSize(2, 2)}, away);
            // The selection against the input's fill, and the selected text against it.
            input->setText(QStringLiteral("W         W"));
            const QImage plain_input = drawn(input);
            const QColor input_fill =
                plain_input.pixelColor(plain_input.width() - 4, plain_input.height() / 2);
            input->setFocus(Qt::TabFocusReason);
            input->setCursorPosition(5);
            const QPoint among_spaces =
                input->inputMethodQuery(Qt::ImCursorRectangle).toRect().center() + QPoint(3, 0);
            input->selectAll();
            const QImage selected = drawn(input);
            const QColor selection = selected.pixelColor(among_spaces);
            EXPECT_GE(contrast_ratio(selection, input_fill), 3.0) << "selection";
            EXPECT_GE(strongest_contrast(selected, input->contentsRect().adjusted(4, 6, -4, -6),
                                         selection),
                      4.5)
                << "selected text";
            input->clear();
            auto* test = child(QStringLiteral("test_and_save"));
            measure({"button", test, test->size() - QSize(2, 2)}, away);
            key(Qt::Key_Escape);
            key(Qt::Key_Delete);
            auto* with_data = child<QCheckBox>(QStringLiteral("remove_with_data"));
            away = child(QStringLiteral("remove_confirm"));
            for (const bool ticked : {false, true}) {
                with_data->setChecked(ticked);
                measure({"check box", with_data, QSize(18, 18)}, away);
                const QString text = with_data->text();
                with_data->setText(QString());
                measure({"check box without text", with_data, QSize(18, 18)}, away);
                with_data->setText(text);
            }
            key(Qt::Key_Escape);
            send(Message::OpenSettings{});
            send(Message::SettingsSectionSelected{SettingsSection::Appearance});
            show();
            away = child(QStringLiteral("settings_tab_0"));
            std::vector<std::string> names = {"settings_tab_3", "settings_tab_10", "theme_dark",
                                              "theme_light",    "language_hu",     "language_en"};
            for (std::size_t i = 0; i < kAccentPresets.size(); ++i) {
                names.push_back("accent_" + std::to_string(i));
            }
            // The theme and language choices and the swatches are filled with a colour of their
            // own, chosen or not, with rounded corners.
            for (const std::string& name : names) {
                QWidget* w = child(QString::fromStdString(name));
                measure({name.c_str(), w, w->size() - QSize(2, 2)}, away);
            }
            key(Qt::Key_Escape);
            QTest::mouseClick(window->table(), Qt::RightButton, {}, QPoint(400, 30 + 12));
            show();
            send(Message::ContextMenuAction{RowAction::SetLabel});
            show();
            row = list->focus_entry();
            away = child(QStringLiteral("set_label_cancel"));
            measure({"list row", row, row->size() - QSize(2, 2)}, away);
            // A list holding the focus itself (its row scrolled away) rings its rows, drawn as
            // the window draws it, over them.
            const QRect area(list->viewport()->mapTo(window.get(), QPoint(0, 0)),
                             list->viewport()->size());
            list->setFocus(Qt::OtherFocusReason);
            QApplication::processEvents();
            const QImage held = window->grab(area).toImage();
            away->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            const QImage plain = window->grab(area).toImage();
            // Its sides, which lie on the rows' padding and the gaps between them (its top and
            // bottom cross whatever the rows cut there show, texts included).
            double weakest = 21.0;
            for (int y = 6; y < held.height() - 6; ++y) {
                for (const int x : {0, 1, held.width() - 2, held.width() - 1}) {
                    weakest = std::min(
                        weakest, contrast_ratio(held.pixelColor(x, y), plain.pixelColor(x, y)));
                }
            }
            EXPECT_GE(weakest, 3.0) << "a list holding the focus";
            key(Qt::Key_Escape);
        }
    }
}

TEST_F(FocusMarksFlowTest, TextOnTheAccentReadsAtFourAndAHalfToOneAsDrawn) {
    open_window(0);
    send(Message::OpenSettings{});
    send(Message::SettingsSectionSelected{SettingsSection::Appearance});
    show();
    for (const bool light : {false, true}) {
        for (std::size_t i = 0; i < kAccentPresets.size(); ++i) {
            SCOPED_TRACE(std::string(light ? "light " : "dark ") + std::string(kAccentPresets[i]));
            send(Message::ThemeChanged{light ? "light" : "dark"});
            send(Message::AccentChanged{std::string(kAccentPresets[i])});
            show();
            auto* chosen = child<QPushButton>(light ? QStringLiteral("theme_light")
                                                    : QStringLiteral("theme_dark"));
            child(QStringLiteral("settings_tab_10"))->setFocus(Qt::TabFocusReason);
            const QImage image = drawn(chosen);
            const QColor fill = image.pixelColor(6, image.height() / 2);
            ASSERT_EQ(fill, to_qcolor(theme::accent()));
            double best = 1.0;
            const QRect label = image.rect().adjusted(6, 4, -6, -4);
            for (int y = label.top(); y <= label.bottom(); ++y) {
                for (int x = label.left(); x <= label.right(); ++x) {
                    best = std::max(best, contrast_ratio(image.pixelColor(x, y), fill));
                }
            }
            EXPECT_GE(best, 4.5) << "the label, smoothed as it is drawn";
        }
    }
}

TEST_F(FocusMarksFlowTest, TheMarksOfButtonsFilledWithAColourOfTheirOwnChangeByThreeToOne) {
    add_labels(1);
    open_window(0);
    send(Message::OpenSettings{});
    send(Message::SettingsSectionSelected{SettingsSection::Storage});
    show();
    send(Message::AddZoneClicked{});
    show();
    ASSERT_TRUE(app.settings.selected_zone.has_value());
    const QString remove_zone = QStringLiteral("zone_remove_%1").arg(*app.settings.selected_zone);
    for (const bool light : {false, true}) {
        for (std::string_view accent : kAccentPresets) {
            SCOPED_TRACE(std::string(light ? "light " : "dark ") + std::string(accent));
            send(Message::ThemeChanged{light ? "light" : "dark"});
            send(Message::AccentChanged{std::string(accent)});
            // A chosen zone's remove button, filled with the accent, and a label's Delete,
            // filled with a red of its own.
            for (const auto& [section, name] :
                 {std::pair{SettingsSection::Storage, remove_zone},
                  std::pair{SettingsSection::Labels, QStringLiteral("delete_label")}}) {
                SCOPED_TRACE(name.toStdString());
                send(Message::SettingsSectionSelected{section});
                send(Message::LabelSelected{"label-1000"});
                show();
                QWidget* w = child(name);
                w->setFocus(Qt::TabFocusReason);
                const QImage with = drawn(w);
                child(QStringLiteral("settings_tab_0"))->setFocus(Qt::TabFocusReason);
                const QImage without = drawn(w);
                EXPECT_GE(weakest_mark_pixel(with, without, w->size() - QSize(2, 2)), 3.0);
            }
        }
    }
}

}  // namespace
}  // namespace quillet::view
