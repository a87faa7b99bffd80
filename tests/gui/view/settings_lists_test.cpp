// The list tabs of the Settings dialog through real widgets: watch directories and hooks, and the
// scheduler's painted grid clicked with real mouse events.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/headless_runtime.hpp"
#include "settings/document_sections.hpp"
#include "settings/watch_dirs_section.hpp"
#include "view/main_window.hpp"
#include "view_fixture.hpp"

namespace quillet::view {
namespace {

constexpr const char* kConfig =
    "[[autoadd]]\npath = \"/w\"\nlabel = \"tv\"\non_success = \"Keep\"\n"
    "[[autoadd]]\npath = \" /v \"\nenabled = false\n";

class SettingsListsTest : public testing::ViewTest {
  protected:
    SettingsListsTest()
        : runtime(app, platform), window([this](Message message) {
              runtime.send(std::move(message));
              window.sync(app);
          }) {
        app.config_path = "/nonexistent/gui.toml";
        EXPECT_TRUE(load_settings_form(app.settings, kConfig, 3, {}).ok());
        WatchDirStatusRow status;
        status.path = "/v";
        status.added = 2;
        status.invalid = 1;
        WatchDirStatusRow broken;
        broken.path = "/w";
        broken.last_error = "permission denied";
        app.settings.auto_add_status = {status, broken};
        app.dialog = DialogKind::Settings;
        window.resize(1440, 900);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.sync(app);
    }
    template <class W = QWidget>
    W* child(const QString& name) {
        auto* found = window.findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    QString text_of(const QString& name) { return child<QLabel>(name)->text(); }

    HeadlessRuntime runtime;
    MainWindow window;
};

TEST_F(SettingsListsTest, WatchDirectoriesListStatusAndEditTheSelectedRow) {
    click(child(QStringLiteral("settings_tab_2")));
    ASSERT_EQ(app.settings.section, SettingsSection::AutoAdd);
    EXPECT_EQ(text_of(QStringLiteral("watch_dir_status_0")), "permission denied");
    EXPECT_EQ(text_of(QStringLiteral("watch_dir_status_1")), "2 added \u00b7 1 invalid");
    EXPECT_EQ(text_of(QStringLiteral("watch_dir_totals")),
              "2 added \u00b7 0 pending \u00b7 1 invalid \u00b7 0 deferred");
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("remove_watch_dir"))->isEnabled());

    click(child(QStringLiteral("watch_dir_row_0")));
    EXPECT_EQ(app.settings.selected_watch_dir, 0u);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("watch_dir_field_0"))->text(), "/w");
    // The unknown value shows as it stands, with no chip chosen and no destination field.
    EXPECT_EQ(text_of(QStringLiteral("watch_dir_kept_on_success")), "Keep");
    EXPECT_TRUE(child(QStringLiteral("watch_dir_kept_on_success"))->isVisible());
    EXPECT_FALSE(child(QStringLiteral("watch_dir_field_3"))->isVisible());

    click(child(QStringLiteral("watch_dir_chip_2")));
    EXPECT_EQ(app.settings.watch_dirs[0].on_success, OnSuccess::Move);
    EXPECT_EQ(app.settings.watch_dirs[0].kept_on_success, std::nullopt);
    EXPECT_FALSE(child(QStringLiteral("watch_dir_kept_on_success"))->isVisible());
    QLineEdit* move_to = child<QLineEdit>(QStringLiteral("watch_dir_field_3"));
    ASSERT_TRUE(move_to->isVisible());
    move_to->setFocus();
    QTest::keyClicks(move_to, "/done");
    EXPECT_EQ(watch_dir_field_text(app.settings.watch_dirs[0], WatchDirField::MoveTo), "/done");
    EXPECT_TRUE(move_to->hasFocus());

    QLineEdit* path = child<QLineEdit>(QStringLiteral("watch_dir_field_0"));
    path->setFocus();
    path->selectAll();
    QTest::keyClicks(path, "/v");  // matches the other row's status once trimmed
    EXPECT_EQ(text_of(QStringLiteral("watch_dir_status_0")), "2 added \u00b7 1 invalid");
    testing::save_shot(window, "settings_watch_dirs");

    click(child(QStringLiteral("remove_watch_dir")));
    ASSERT_EQ(app.settings.watch_dirs.size(), 1u);
    EXPECT_EQ(app.settings.selected_watch_dir, 0u);
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("watch_dir_row_1")), nullptr);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("watch_dir_field_0"))->text(), " /v ");
    // A disabled row without a status record reads "disabled".
    app.settings.auto_add_status.clear();
    window.sync(app);
    EXPECT_EQ(text_of(QStringLiteral("watch_dir_status_0")), "disabled");

    app.settings.busy = true;
    window.sync(app);
    for (const char* name : {"add_watch_dir", "remove_watch_dir", "scan_watch_dirs"}) {
        EXPECT_FALSE(child<QPushButton>(QString::fromLatin1(name))->isEnabled()) << name;
    }
}

}  // namespace
}  // namespace quillet::view
