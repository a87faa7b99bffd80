// The settings lists with 10,000 rows through real widgets in the Settings dialog at the window's
// size: only the rows in view have widgets, a scroll reuses them, the user reaches, selects and
// adds at the end, and a list that shrinks gives its widgets back.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>

#include "settings/hooks_section.hpp"
#include "settings/notify_form.hpp"
#include "settings/row_fields.hpp"
#include "settings/watch_dirs_section.hpp"
#include "settings_page_fixture.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/virtual_row_list.hpp"

namespace quillet::view {
namespace {

constexpr std::size_t kRows = 10'000;

std::string text_of_row(std::size_t i) {
    return "/srv/row-" + std::to_string(i);
}

// A webhook's entry shows the host of its URL, so the host names the row.
std::string url_of_row(std::size_t i) {
    return "https://row-" + std::to_string(i) + ".example.org/srv";
}

// One list: where it is, how the test fills it with n rows, what its rows are named, and for a
// list with a selection the selection and the editor field that shows the selected row's text;
// `text` is the text the fill gives row i.
struct ListCase {
    SettingsSection section;
    const char* name;
    std::function<void(SettingsState&, std::size_t)> fill;
    std::function<std::optional<std::uint64_t>(const SettingsState&)> selected;
    const char* field;
    std::string (*text)(std::size_t) = text_of_row;
};

const ListCase kCases[] = {
    {SettingsSection::AutoAdd, "watch_dir",
     [](SettingsState& s, std::size_t n) {
         s.watch_dirs.assign(n, WatchDirRow{});
         for (std::size_t i = 0; i < n; ++i) {
             set_watch_dir_field(s.watch_dirs.edit(i), WatchDirField::Path, text_of_row(i));
         }
     },
     [](const SettingsState& s) { return s.selected_watch_dir; }, "watch_dir_field_0"},
    {SettingsSection::Hooks, "hook",
     [](SettingsState& s, std::size_t n) {
         s.hooks.assign(n, HookRow{});
         for (std::size_t i = 0; i < n; ++i) {
             set_hook_field(s.hooks.edit(i), HookField::Command, text_of_row(i));
         }
     },
     [](const SettingsState& s) { return s.selected_hook; }, "hook_field_0"},
    {SettingsSection::Rss, "rss_feed",
     [](SettingsState& s, std::size_t n) {
         s.rss.feeds.assign(n, RssFeedRow{});
         for (std::size_t i = 0; i < n; ++i) {
             set_feed_or_webhook_field(s.rss.feeds.edit(i), RssFeedField::Url, text_of_row(i));
         }
     },
     [](const SettingsState& s) { return s.selected_feed; }, "rss-url"},
    {SettingsSection::Notifications, "webhook",
     [](SettingsState& s, std::size_t n) {
         s.notify.webhooks.assign(n, WebhookRow{});
         for (std::size_t i = 0; i < n; ++i) {
             set_feed_or_webhook_field(s.notify.webhooks.edit(i), WebhookField::Url, url_of_row(i));
         }
     },
     [](const SettingsState& s) { return s.selected_webhook; }, "webhook_field_0", url_of_row},
    {SettingsSection::Notifications, "telegram",
     [](SettingsState& s, std::size_t n) {
         s.notify.telegram.assign(n, TelegramRow{});
         for (std::size_t i = 0; i < n; ++i) {
             set_telegram_field(s.notify.telegram.edit(i), TelegramField::ChatId, text_of_row(i));
         }
     },
     [](const SettingsState& s) { return s.selected_telegram; }, "telegram_field_1"},
    {SettingsSection::Storage, "zone",
     [](SettingsState& s, std::size_t n) {
         s.storage.zones.assign(n, ZoneRow{});
         for (std::size_t i = 0; i < n; ++i) {
             s.storage.zones.edit(i).path = text_of_row(i);
         }
     },
     nullptr, nullptr},
};

class SettingsLongListsTest : public SettingsPageTest {
  protected:
    // The list's row widgets by the row each shows (a zone row by its path input).
    std::map<int, QWidget*> row_widgets(const ListCase& c) {
        const bool zone = c.selected == nullptr;
        const QRegularExpression named(QStringLiteral("^%1_%2_(\\d+)$")
                                           .arg(QLatin1String(c.name))
                                           .arg(zone ? QStringLiteral("path") : "row"));
        std::map<int, QWidget*> rows;
        for (QWidget* widget : window.findChildren<QWidget*>(named)) {
            const int index = named.match(widget->objectName()).captured(1).toInt();
            rows[index] = zone ? widget->parentWidget() : widget;
        }
        return rows;
    }
    // From one row's top to the next one's, as the list placed the first two.
    static int row_pitch(const VirtualRowList* list) {
        const QWidget* first = list->widget_of(0);
        const QWidget* second = list->widget_of(1);
        return first != nullptr && second != nullptr ? second->y() - first->y() : 0;
    }
    std::size_t widgets_that_fit(const VirtualRowList* list, int pitch) {
        return static_cast<std::size_t>(list->viewport()->height() / pitch) + 2;
    }
    // Deletes the widgets that the list let go once it stayed shorter.
    void settle() { ASSERT_TRUE(testing::let_spare_widgets_go(window)); }
};

TEST_F(SettingsLongListsTest, TenThousandRowsBuildOnlyWhatIsInViewAndShrinkingGivesWidgetsBack) {
    for (const ListCase& c : kCases) {
        SCOPED_TRACE(c.name);
        c.fill(app.settings, kRows);
        window.sync(app);
        click(child(QStringLiteral("settings_tab_%1").arg(static_cast<int>(c.section))));
        ASSERT_EQ(app.settings.section, c.section);
        QApplication::processEvents();
        auto* list = child<VirtualRowList>(QStringLiteral("%1_%2").arg(
            QLatin1String(c.name), c.selected ? QStringLiteral("list") : QStringLiteral("rows")));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->isVisible());
        const int pitch = row_pitch(list);
        ASSERT_GT(pitch, 0);
        EXPECT_EQ(list->row_count(), kRows);
        EXPECT_LE(list->built_rows(), widgets_that_fit(list, pitch));
        const std::size_t built = list->built_rows();
        std::map<int, QWidget*> before = row_widgets(c);
        // Made ahead of the rows, one may wait parked for a scroll by part of a row.
        EXPECT_LE(before.size(), built);
        EXPECT_GE(before.size() + 1, built);
        ASSERT_TRUE(before.count(0));

        // One row down: the rows still in view keep their widgets; nothing is built.
        QScrollBar* bar = list->verticalScrollBar();
        bar->setValue(bar->value() + pitch);
        QApplication::processEvents();
        std::map<int, QWidget*> after = row_widgets(c);
        EXPECT_EQ(list->built_rows(), built);
        for (const auto& [index, widget] : after) {
            if (before.count(index) && widget->isVisible()) {
                EXPECT_EQ(widget, before[index]) << "row " << index;
            }
        }

        // The end of the list, reached by its scroll bar, is there to use.
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        const QString last = QString::number(kRows - 1);
        if (c.selected) {
            auto* row = child<QPushButton>(QStringLiteral("%1_row_%2").arg(c.name, last));
            ASSERT_NE(row, nullptr);
            ASSERT_TRUE(row->isVisible());
            click(row);
            EXPECT_EQ(c.selected(app.settings), std::optional<std::uint64_t>(kRows - 1));
            EXPECT_EQ(child<QLineEdit>(QString::fromLatin1(c.field))->text().toStdString(),
                      c.text(kRows - 1));
            // Add goes to the end and brings the new row into view.
            bar->setValue(0);
            click(child<QPushButton>(QStringLiteral("add_%1").arg(c.name)));
            QApplication::processEvents();
            EXPECT_EQ(list->row_count(), kRows + 1);
            auto* added = child<QWidget>(QStringLiteral("%1_row_%2").arg(c.name).arg(kRows));
            ASSERT_NE(added, nullptr);
            EXPECT_TRUE(added->isVisible());
        } else {
            auto* path = child<QLineEdit>(QStringLiteral("zone_path_%1").arg(last));
            ASSERT_NE(path, nullptr);
            EXPECT_EQ(path->text().toStdString(), c.text(kRows - 1));
            click(child<QPushButton>(QStringLiteral("zone_remove_%1").arg(last)));
            QApplication::processEvents();
            EXPECT_EQ(app.settings.storage.zones.size(), kRows - 1);
            EXPECT_EQ(list->row_count(), kRows - 1);
        }
        EXPECT_LE(list->built_rows(), widgets_that_fit(list, pitch));

        // The daemon's list shrinks: the widgets it no longer needs are gone.
        c.fill(app.settings, 3);
        window.sync(app);
        settle();
        EXPECT_EQ(list->built_rows(), 3u);
        EXPECT_EQ(row_widgets(c).size(), 3u);
        c.fill(app.settings, 0);
        window.sync(app);
        settle();
        EXPECT_EQ(list->built_rows(), 0u);
        EXPECT_TRUE(row_widgets(c).empty());
    }
}

TEST_F(SettingsLongListsTest, RowsScrolledIntoViewBeforeTheNextSyncShowWhatTheLastSyncShowed) {
    const QString last = QString::number(kRows - 1);
    for (const ListCase& c : kCases) {
        SCOPED_TRACE(c.name);
        c.fill(app.settings, kRows);
        window.sync(app);
        click(child(QStringLiteral("settings_tab_%1").arg(static_cast<int>(c.section))));
        QApplication::processEvents();
        auto* list = child<VirtualRowList>(QStringLiteral("%1_%2").arg(
            QLatin1String(c.name), c.selected ? QStringLiteral("list") : QStringLiteral("rows")));
        ASSERT_NE(list, nullptr);
        // The state moves on, and the list is scrolled before the window syncs again: the rows
        // that come into view are those of the last sync. Every entry's title names its row
        // (a hook's shows its command's file name, a webhook's its URL's host).
        c.fill(app.settings, 1);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QApplication::processEvents();
        const QString name = c.selected ? QStringLiteral("%1_title_%2").arg(c.name, last)
                                        : QStringLiteral("zone_path_%1").arg(last);
        QWidget* title = visible_child(name);
        ASSERT_NE(title, nullptr) << name.toStdString();
        const QString shown = c.selected ? static_cast<ElidedLabel*>(title)->full_text()
                                         : static_cast<QLineEdit*>(title)->text();
        EXPECT_TRUE(shown.contains(QStringLiteral("row-%1").arg(last))) << shown.toStdString();
        window.sync(app);
        EXPECT_EQ(list->row_count(), 1u);
    }
}

TEST_F(SettingsLongListsTest, ARowScrolledAwayLeavesTheFocusToTheListSoTypingLandsInNoOtherRow) {
    const ListCase& zones = kCases[5];
    zones.fill(app.settings, kRows);
    window.sync(app);
    click(child(QStringLiteral("settings_tab_%1").arg(static_cast<int>(zones.section))));
    QApplication::processEvents();
    auto* list = child<VirtualRowList>(QStringLiteral("zone_rows"));
    ASSERT_NE(list, nullptr);
    auto* path = child<QLineEdit>(QStringLiteral("zone_path_0"));
    ASSERT_NE(path, nullptr);
    path->setFocus();
    ASSERT_TRUE(path->hasFocus());

    // The widget that showed row 0 now shows a row near the end (or is gone).
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QApplication::processEvents();
    // The list keeps the focus itself: none of its rows has it.
    QWidget* focus = QApplication::focusWidget();
    EXPECT_FALSE(focus != nullptr && list->viewport()->isAncestorOf(focus));
    QTest::keyClicks(focus != nullptr ? focus : &window, "typed");
    for (std::size_t i = 0; i < kRows; ++i) {
        ASSERT_EQ(app.settings.storage.zones[i].path, text_of_row(i)) << "row " << i;
    }
}

}  // namespace
}  // namespace quillet::view
