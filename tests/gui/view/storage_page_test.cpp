// The Storage tab through real widgets: the filesystem table, the guard's fields and the zone
// rows with their own remove buttons.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "settings_page_fixture.hpp"

namespace quillet::view {
namespace {

// Drives the Storage tab of the settings page with real clicks and keys and compares the widgets
// with the App's state. The constructor opens the tab, so a test body starts on it. Data goes both
// ways: the daemon's disk lists are sent through the runtime and show after window.sync(app),
// while user input is read back from app.settings.storage. Widgets are found by object names that
// end in a row number, so the order of the rows is part of what is checked.
class StoragePageTest : public SettingsPageTest {
  protected:
    StoragePageTest() {
        click(child<QPushButton>(QStringLiteral("settings_tab_6")));
        EXPECT_EQ(app.settings.section, SettingsSection::Storage);
    }
    // Takes the texts in the order findChildren gives the labels, which the expectations read as
    // the order of the columns. Hidden labels count too. The row must already be in the table,
    // since its widget is used at once.
    QStringList disk_row_texts(int row) {
        QStringList texts;
        auto* widget = child<QWidget>(QStringLiteral("disk_row_%1").arg(row));
        for (QLabel* label : widget->findChildren<QLabel*>()) {
            texts << label->text();
        }
        return texts;
    }
};

TEST_F(StoragePageTest, TheFilesystemTableShowsTheDaemonsDisks) {
    // This pointer is read again after the disks arrive, so the hint has to be hidden then, not
    // deleted.
    auto* no_disks = child<QLabel>(QStringLiteral("no_disks"));
    EXPECT_TRUE(no_disks->isVisible());
    EXPECT_EQ(no_disks->text(), "Connect and open this tab to see the filesystems.");
    EXPECT_EQ(child<QLabel>(QStringLiteral("no_zones"))->text(),
              "No zones yet: add the label folders and one staging folder per disk.");

    DiskRow small;
    small.mount = "/mnt/usb";
    small.fs = "ext4";
    // Each number gets its own binary unit: 1536 is 1.5 * 1024 and 1073741824 is 1024 cubed, hence
    // "1.5 KiB / 1.0 GiB".
    small.free_bytes = 1536;
    small.total_bytes = 1073741824;
    small.torrents = 3;
    small.low = true;
    small.zones = {DiskZone{"/mnt/usb/Filmek", "Filmek", false, true}};
    DiskRow big = small;
    big.mount = "/";
    big.low = false;
    big.zones.clear();
    // Rows keep the order of the message: "/mnt/usb" stays row 0 although "/" would sort before
    // it.
    runtime.send(Message::DisksLoaded{app.connection_epoch, std::vector<DiskRow>{small, big}});
    window.sync(app);
    EXPECT_FALSE(no_disks->isVisible());
    EXPECT_EQ(disk_row_texts(0),
              (QStringList{"/mnt/usb", "ext4", "1.5 KiB / 1.0 GiB", "3", "LOW", "1"}));
    EXPECT_EQ(disk_row_texts(1), (QStringList{"/", "ext4", "1.5 KiB / 1.0 GiB", "3", "ok", "0"}));
    const auto colour_of = [&](int row, const QString& text) {
        for (QLabel* label :
             child<QWidget>(QStringLiteral("disk_row_%1").arg(row))->findChildren<QLabel*>()) {
            if (label->text() == text) {
                return label->palette().color(QPalette::WindowText);
            }
        }
        // A text that is not found gives an invalid QColor, which equals no valid theme colour, so
        // the comparison fails instead of passing by chance.
        return QColor();
    };
    EXPECT_EQ(colour_of(0, "LOW"), to_qcolor(theme::danger()));
    EXPECT_EQ(colour_of(1, "ok"), to_qcolor(theme::text_faint()));
    EXPECT_EQ(app.disks.size(), 2u);

    // Names from the daemon stay on one line in their own order: a line break or a
    // right-to-left override is shown as U+FFFD, in the filesystem name as in the mount.
    DiskRow odd = small;
    odd.mount = "/mnt/\u202Eexe.txt";
    // Each character is replaced by itself: "\r\n" gives two marks and the isolate U+2066 a third,
    // so three stand before "zfs".
    odd.fs = "ext4\nfuse\r\n\u2066zfs";
    runtime.send(Message::DisksLoaded{app.connection_epoch, std::vector<DiskRow>{odd}});
    window.sync(app);
    const QStringList texts = disk_row_texts(0);
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts[0], QString::fromUtf8("/mnt/\uFFFDexe.txt"));
    EXPECT_EQ(texts[1], QString::fromUtf8("ext4\uFFFDfuse\uFFFD\uFFFD\uFFFDzfs"));
}

TEST_F(StoragePageTest, ZoneRowsEditTheFormAndRemoveTheirOwnZone) {
    click(child<QPushButton>(QStringLiteral("add_zone")));
    click(child<QPushButton>(QStringLiteral("add_zone")));
    ASSERT_EQ(app.settings.storage.zones.size(), 2u);
    EXPECT_FALSE(child<QLabel>(QStringLiteral("no_zones"))->isVisible());

    QLineEdit* path = child<QLineEdit>(QStringLiteral("zone_path_1"));
    // Six typed keys change the form six times. Focus that survives them shows that the row's
    // field is kept, not rebuilt, while the state changes.
    path->setFocus();
    QTest::keyClicks(path, "/mnt/b");
    EXPECT_TRUE(path->hasFocus());
    EXPECT_EQ(app.settings.storage.zones[1].path, "/mnt/b");
    QTest::keyClicks(child<QLineEdit>(QStringLiteral("zone_label_1")), "Filmek");
    EXPECT_EQ(app.settings.storage.zones[1].label, "Filmek");

    // Switching to staging hides the label input and shows "staging"; the label is kept.
    auto* staging = child<QCheckBox>(QStringLiteral("zone_staging_1"));
    QTest::mouseClick(staging, Qt::LeftButton, {}, QPoint(7, staging->height() / 2));
    EXPECT_TRUE(app.settings.storage.zones[1].staging);
    EXPECT_FALSE(child<QLineEdit>(QStringLiteral("zone_label_1"))->isVisible());
    EXPECT_EQ(app.settings.storage.zones[1].label, "Filmek");

    // The guard's number field sends its text.
    QLineEdit* poll = child<QLineEdit>(QStringLiteral("storage_field_2"));
    EXPECT_EQ(poll->text(), "30");
    // Selecting first makes "45" replace "30"; otherwise the digits would join the old text.
    poll->selectAll();
    QTest::keyClicks(poll, "45");
    EXPECT_EQ(storage_field_text(app.settings.storage, StorageField::PollSecs), "45");
    auto* guard = child<QCheckBox>(QStringLiteral("diskguard_flag_0"));
    QTest::mouseClick(guard, Qt::LeftButton, {}, QPoint(7, guard->height() / 2));
    EXPECT_TRUE(app.settings.storage.enabled);

    // The first row's own button removes the first zone; the second row moves up.
    click(child<QPushButton>(QStringLiteral("zone_remove_0")));
    ASSERT_EQ(app.settings.storage.zones.size(), 1u);
    EXPECT_EQ(app.settings.storage.zones[0].path, "/mnt/b");
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("zone_path_0"))->text(), "/mnt/b");
    // A removed row's widget may stay parked under its old name, so only a visible one would count
    // here.
    EXPECT_EQ(visible_child<QLineEdit>(QStringLiteral("zone_path_1")), nullptr);
    testing::save_shot(window, "settings_storage");
}

}  // namespace
}  // namespace quillet::view
