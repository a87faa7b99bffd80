// The Settings dialog at its fixed size in both languages: every control of every tab lies inside
// the width it is shown in, no list or form scrolls sideways, and names too long for their place
// are elided rather than cut.
#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "screens/settings/scheduler_grid.hpp"
#include "settings_page_fixture.hpp"
#include "widgets/elided_label.hpp"

namespace quillet::view {
namespace {

class SettingsLayoutTest : public SettingsPageTest {
  protected:
    // Shows a tab as the user does, by its tab button.
    void open(SettingsSection section) {
        click(child<QPushButton>(QStringLiteral("settings_tab_%1").arg(static_cast<int>(section))));
        ASSERT_EQ(app.settings.section, section);
        QApplication::processEvents();
    }
    void press(const char* name) {
        auto* button = child<QPushButton>(QString::fromUtf8(name));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << name;
        click(button);
        QApplication::processEvents();
    }

    // What a user cannot reach in the page as shown: a control that lies outside any area it is
    // shown in (inside a scrolling view only its width counts: scrolling brings it into view
    // from above or below), a button narrower than its label, and every area whose content is
    // wider than its view.
    std::vector<std::string> unreachable() {
        std::vector<std::string> faults;
        QWidget* page = child(QStringLiteral("settings_page"));
        const auto describe = [](QWidget* widget) {
            QString text;
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                text = button->text();
            } else if (auto* input = qobject_cast<QLineEdit*>(widget)) {
                text = input->placeholderText();
            }
            return std::string(widget->metaObject()->className()) + " " +
                   widget->objectName().toStdString() + " \"" + text.toStdString() + "\"";
        };
        for (QWidget* widget : page->findChildren<QWidget*>()) {
            if (!widget->isVisible()) {
                continue;
            }
            if (auto* area = qobject_cast<QScrollArea*>(widget)) {
                if (area->horizontalScrollBar()->isVisible()) {
                    faults.push_back("sideways scroll bar: " + describe(area));
                }
                if (area->widget() && area->widget()->width() > area->viewport()->width()) {
                    faults.push_back("content wider than its view: " + describe(area->widget()));
                }
                continue;
            }
            const bool control =
                qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                qobject_cast<QComboBox*>(widget) || dynamic_cast<SchedulerGrid*>(widget) != nullptr;
            if (!control) {
                continue;
            }
            // A button narrower than its label shows the label cut.
            if (auto* button = qobject_cast<QPushButton*>(widget);
                button != nullptr && !button->text().isEmpty() &&
                button->width() < button->sizeHint().width()) {
                faults.push_back(describe(widget) + " narrower than its label");
            }
            bool scrolled = false;
            for (QWidget* parent = widget->parentWidget(); parent != nullptr && parent != page;
                 parent = parent->parentWidget()) {
                const QRect at(widget->mapTo(parent, QPoint(0, 0)), widget->size());
                auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget());
                scrolled = scrolled || (area != nullptr && area->viewport() == parent);
                const bool inside = scrolled ? at.left() >= 0 && at.right() < parent->width()
                                             : parent->rect().contains(at);
                if (!inside) {
                    faults.push_back(describe(widget) + " outside " + describe(parent));
                    break;
                }
            }
        }
        return faults;
    }
};

TEST_F(SettingsLayoutTest, EveryControlOfEveryTabIsWithinReachInBothLanguages) {
    LabelRow label;
    label.label.name = "movies";
    label.label.color = "#e5484d";
    label.torrent_count = 3;
    app.settings.labels = {label};
    ImportPreviewResponse preview;
    preview.torrents = {
        ImportTorrentEntry{"ubuntu-24.04.1-desktop-amd64.iso", "", 1536, "tv", true}};
    preview.warnings = {"one torrent has no data folder"};
    app.settings.import_state_dir = "/srv/deluge/state";
    app.settings.work.import_preview = preview;
    window.sync(app);

    struct Case {
        SettingsSection section;
        std::vector<const char*> presses;  // what the user opens on the tab first
    };
    const Case cases[] = {
        // Every tab as it first opens, nothing chosen in its lists,
        {SettingsSection::Connection, {}},
        {SettingsSection::Session, {}},
        {SettingsSection::AutoAdd, {}},
        {SettingsSection::Hooks, {}},
        {SettingsSection::Scheduler, {}},
        {SettingsSection::Notifications, {}},
        {SettingsSection::Storage, {}},
        {SettingsSection::Import, {}},
        {SettingsSection::Labels, {}},
        {SettingsSection::Rss, {}},
        {SettingsSection::Appearance, {}},
        // then with a row of each list opened.
        {SettingsSection::AutoAdd, {"add_watch_dir"}},
        {SettingsSection::Hooks, {"add_hook"}},
        {SettingsSection::Notifications, {"add_webhook"}},
        {SettingsSection::Notifications, {"add_telegram"}},
        {SettingsSection::Storage, {"add_zone"}},
        {SettingsSection::Labels, {"new_label"}},
        {SettingsSection::Labels, {"label_row"}},
        {SettingsSection::Rss, {"add_rss_feed"}},
    };
    const SettingsState fresh = app.settings;
    for (const Language language : {Language::Hungarian, Language::English}) {
        set_language(language);
        // Each language starts from the dialog as it first opened: no rows added, none chosen.
        app.settings = fresh;
        window.sync(app);
        for (const Case& c : cases) {
            open(c.section);
            for (const char* name : c.presses) {
                press(name);
            }
            QApplication::processEvents();
            const std::string shot = "settings_" + std::to_string(static_cast<int>(c.section)) +
                                     (c.presses.empty() ? "_first" : "") +
                                     (language == Language::Hungarian ? "_hu" : "_en");
            testing::save_shot(window, shot.c_str());
            const std::vector<std::string> faults = unreachable();
            EXPECT_TRUE(faults.empty())
                << "tab " << static_cast<int>(c.section)
                << (c.presses.empty() ? " as it first opens" : " with a row opened") << " in "
                << (language == Language::Hungarian ? "Hungarian" : "English") << ":\n"
                << ::testing::PrintToString(faults);
        }
    }
}

// Whether the label shows its text whole, or elided with "…" inside its width; never cut.
void expect_elided_to_fit(ElidedLabel* label, const QString& full) {
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), full);
    const QString shown = label->shown_text();
    const int width = label->contentsRect().width();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), width) << shown.toStdString();
    if (label->fontMetrics().horizontalAdvance(full) > width) {
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(full.startsWith(shown.chopped(1))) << shown.toStdString();
    } else {
        EXPECT_EQ(shown, full);
    }
}

TEST_F(SettingsLayoutTest, LongNamesInTheListsAreElided) {
    set_language(Language::Hungarian);
    const QString long_name = QStringLiteral(
        "a label whose name is far longer than the list it is shown in could ever hold");
    LabelRow label;
    label.label.name = long_name.toStdString();
    app.settings.labels = {label};
    ImportPreviewResponse preview;
    const QString torrent = QStringLiteral(
        "Some.Very.Long.Release.Name.2024.2160p.WEB-DL.DDP5.1.Atmos.DV.HDR.H.265-GROUP.mkv");
    preview.torrents = {ImportTorrentEntry{torrent.toStdString(), "", 1536, "tv", false}};
    app.settings.work.import_preview = preview;
    window.sync(app);

    open(SettingsSection::Labels);
    auto* name = child<ElidedLabel>(QStringLiteral("label_name"));
    expect_elided_to_fit(name, long_name);
    EXPECT_TRUE(name->shown_text().endsWith(QChar(0x2026)));

    open(SettingsSection::Import);
    auto* entry = child<ElidedLabel>(QStringLiteral("import_torrent_name"));
    expect_elided_to_fit(entry, torrent);
    EXPECT_TRUE(entry->shown_text().endsWith(QChar(0x2026)));
    // A release name stays readable in the dialog at the window's size: some forty characters.
    EXPECT_GE(entry->shown_text().size(), 40) << entry->shown_text().toStdString();
}

}  // namespace
}  // namespace quillet::view
