// The Settings dialog through real widgets: a window over a loaded document whose widgets' messages
// go through the update step, as in the program.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "headless_runtime.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/main_window.hpp"
#include "settings/document_sections.hpp"
#include "theme/palette.hpp"
#include "view_fixture.hpp"
#include "widgets/styles.hpp"

namespace quillet::view {

// Shows the Settings dialog in a real main window over a small document, for tests that type and
// click in it. A widget's message updates app through runtime.send, and window.sync then redraws
// from app; a test that edits app directly calls window.sync itself.
inline constexpr const char* kSettingsPageConfig =
    "bind = \"127.0.0.1:50051\"\n[session]\nactive_seeds = 8\n[network]\nupnp = false\n";

class SettingsPageTest : public testing::ViewTest, public quillet::view::testing::FindsWidgets {
  protected:
    SettingsPageTest()
        : runtime(app, platform), window([this](Message message) {
              runtime.send(std::move(message));
              window.sync(app);
          }) {
        app.config_path = "/nonexistent/gui.toml";
        Result<void> loaded =
            load_settings_form(app.settings, kSettingsPageConfig, 3, {"data_dir"});
        EXPECT_TRUE(loaded.ok());
        app.dialog = DialogKind::Settings;
        window.resize(1440, 900);
        window.show();
        window.activateWindow();
        // A widget has the keyboard focus only in an active window, so the tests that type depend
        // on this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        window.sync(app);
    }
    // The palette and the language outlive a test, so both are put back before the theme is
    // applied again for the next one.
    ~SettingsPageTest() override {
        theme::set_palette(dark_palette());
        set_language(Language::English);
        apply_theme();
    }
    const QObject& widget_root() const override { return window; }
    QLineEdit* field(CoreField f) {
        return child<QLineEdit>(QStringLiteral("core_field_%1").arg(static_cast<int>(f)));
    }
    QString status() { return child<QLabel>(QStringLiteral("settings_status"))->text(); }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    HeadlessRuntime runtime;
    MainWindow window;
};

}  // namespace quillet::view
