// The Settings dialog through real widgets: every message a widget sends goes through the update
// step and the window syncs from the result, as in the program.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <vector>

#include "headless_runtime.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/main_window.hpp"
#include "settings/document_sections.hpp"
#include "settings_page_fixture.hpp"
#include "theme/palette.hpp"
#include "widgets/styles.hpp"
#include "widgets/torrent_table.hpp"

namespace quillet::view {
namespace {

// What a widget was asked to paint.
class PaintedRegions final : public QObject {
  public:
    // The point is in the coordinates of the widget that was painted, so one object should watch
    // one widget only.
    bool covered(QPoint point) const {
        return std::any_of(regions_.begin(), regions_.end(),
                           [point](const QRegion& region) { return region.contains(point); });
    }

  protected:
    // Sees each paint request before the widget does. Returning false passes it on, so the widget
    // still paints as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            regions_.push_back(static_cast<QPaintEvent*>(event)->region());
        }
        return false;
    }

  private:
    // Copies, since a paint event is gone once it is handled. They add up until the object is
    // destroyed.
    std::vector<QRegion> regions_;
};

TEST_F(SettingsPageTest, TypingEditsTheFormWithoutLosingFocusAndMarksBothCoreTabs) {
    QLineEdit* bind = field(CoreField::Bind);
    ASSERT_TRUE(bind->isVisible());
    EXPECT_EQ(child<QLabel>(QStringLiteral("settings_title"))->text(), "Connection");
    bind->setFocus();
    // Backspace removes the "1" and puts the cursor at 8, and typing "2" brings it back to 9. Had
    // the sync set the text anew, the cursor would stand at the end, at 15.
    bind->setCursorPosition(9);  // after "127.0.0.1"
    QTest::keyClick(bind, Qt::Key_Backspace);
    QTest::keyClicks(bind, "2");
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::Bind), "127.0.0.2:50051");
    EXPECT_TRUE(bind->hasFocus());
    EXPECT_EQ(bind->cursorPosition(), 9);
    EXPECT_EQ(bind->text(), "127.0.0.2:50051");
    EXPECT_EQ(status(), "Unsaved changes; Reload asks before discarding them");
    testing::save_shot(window, "settings_connection");

    click(child<QPushButton>(QStringLiteral("settings_tab_1")));
    EXPECT_EQ(app.settings.section, SettingsSection::Session);
    EXPECT_EQ(child<QLabel>(QStringLiteral("settings_title"))->text(), "Session");
    // Both tabs edit the same core form, so a change made on one is reported on the other.
    EXPECT_EQ(status(), "Unsaved changes; Reload asks before discarding them");
    QLineEdit* seeds = field(CoreField::ActiveSeeds);
    ASSERT_TRUE(seeds->isVisible());
    EXPECT_EQ(seeds->text(), "8");
    EXPECT_EQ(seeds->placeholderText(), "0 = unlimited");
    auto* queue = child<QCheckBox>(QStringLiteral("queue_enabled"));
    // A check box reacts only on its box and label, and the widget may be wider than both, so the
    // click aims at the box on the left instead of the centre.
    QTest::mouseClick(queue, Qt::LeftButton, {}, QPoint(8, queue->height() / 2));
    EXPECT_FALSE(app.settings.core.queue_enabled);
    EXPECT_FALSE(queue->isChecked());
}

TEST_F(SettingsPageTest, ALockedFieldShowsItsMarkerAndKeepsItsValue) {
    // The fixture loads the document with "data_dir" in its list of locked keys.
    QLineEdit* data_dir = field(CoreField::DataDir);
    const auto labels = data_dir->parentWidget()->findChildren<QLabel*>();
    const bool marked = std::any_of(labels.begin(), labels.end(),
                                    [](QLabel* l) { return l->text() == "env-locked"; });
    EXPECT_TRUE(marked);
    data_dir->setFocus();
    // The keys must change neither the form nor the text that the field shows.
    QTest::keyClicks(data_dir, "/x");
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::DataDir), "");
    EXPECT_EQ(data_dir->text(), "");
    auto* blocklist = child<QLabel>(QStringLiteral("blocklist_ranges"));
    EXPECT_EQ(blocklist->text(), "Blocklist: 0 ranges");
    // Without a daemon status the label counts 0 ranges; once there is one, it follows its number.
    app.daemon_status = DaemonStatus{};
    app.daemon_status->blocklist_ranges = 5120;
    window.sync(app);
    EXPECT_EQ(blocklist->text(), "Blocklist: 5120 ranges");
    // An unlocked field has no marker beside it, so the marker found above belongs to the locked
    // field and not to a parent that all fields share.
    const auto bind_labels = field(CoreField::Bind)->parentWidget()->findChildren<QLabel*>();
    EXPECT_FALSE(std::any_of(bind_labels.begin(), bind_labels.end(),
                             [](QLabel* l) { return l->text() == "env-locked"; }));
}

TEST_F(SettingsPageTest, TheProxyPasswordIsMaskedAndCannotBeCopied) {
    QLineEdit* password = field(CoreField::ProxyPassword);
    // A known text goes in first, so that a copy of the password would show as a change.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    password->setFocus();
    // The spaces at both ends belong to the password and must reach the form untrimmed.
    QTest::keyClicks(password, " s3cret ");
    EXPECT_EQ(core_field_text(app.settings.core, CoreField::ProxyPassword), " s3cret ");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_NE(password->displayText(), password->text());
    password->selectAll();
    // Tries the shortcut, then the slot directly; the missing context menu closes the third way to
    // copy.
    QTest::keyClick(password, Qt::Key_C, Qt::ControlModifier);
    password->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    EXPECT_EQ(password->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(SettingsPageTest, TheFooterFollowsTheStateAndTheErrorLineWins) {
    auto* reload = child<QPushButton>(QStringLiteral("settings_footer_0"));
    auto* save = child<QPushButton>(QStringLiteral("settings_footer_1"));
    auto* loading = child<QLabel>(QStringLiteral("settings_loading"));
    EXPECT_EQ(reload->text(), "Reload");
    EXPECT_EQ(save->text(), "Save");
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(loading->text().isEmpty());

    // No daemon: Save reports it in the danger colour; a notice does not replace the error.
    click(save);
    EXPECT_EQ(status(), "Not connected");
    EXPECT_EQ(
        child<QLabel>(QStringLiteral("settings_status"))->palette().color(QPalette::WindowText),
        to_qcolor(theme::danger()));
    // The error is still set in the state, so the notice has to wait behind it.
    app.settings.notice = "Loaded revision 3";
    window.sync(app);
    EXPECT_EQ(status(), "Not connected");

    app.settings.work.busy = true;
    window.sync(app);
    EXPECT_EQ(loading->text(), QString::fromUtf8("loading\u2026"));
    EXPECT_TRUE(is_busy(reload));
    EXPECT_TRUE(is_busy(save));
    // The marker sits at the bottom of the tab column.
    EXPECT_GT(
        loading->mapTo(&window, QPoint(0, 0)).y(),
        child<QPushButton>(QStringLiteral("settings_tab_10"))->mapTo(&window, QPoint(0, 0)).y());

    // No sync is needed here, because the click on the next line ends in one.
    app.settings.work.busy = false;
    click(child<QPushButton>(QStringLiteral("settings_tab_10")));
    // Changing the tab clears the notice but not the connection error.
    EXPECT_TRUE(app.settings.notice.empty());
    EXPECT_TRUE(app.settings.not_connected);
    EXPECT_TRUE(reload->isEnabled());
    // Save is off on the Appearance tab, whose choices are applied and saved as they are made;
    // Reload stays available.
    EXPECT_FALSE(save->isEnabled());
}

// A tab shown before a theme change, hidden during it, shows in the new look when it is next
// shown, with what it held, in both themes. Its body is let go while hidden (a restyle of every
// hidden widget is what made a click slow) and built again as it shows.
TEST_F(SettingsPageTest, ATabShownAgainAfterAThemeChangeIsInTheNewLook) {
    // A destructor runs even when an ASSERT leaves the test early, so the palette is put back
    // either way.
    struct RestoreTheme {
        ~RestoreTheme() { theme::set_palette(palette_for_config(GuiConfig{})); }
    } restore;
    click(child<QPushButton>(QStringLiteral("settings_tab_1")));
    ASSERT_TRUE(field(CoreField::ActiveSeeds)->isVisible());
    // Two rounds, so the tab is rebuilt once for each theme, the second time from the light one.
    for (const bool light : {true, false}) {
        SCOPED_TRACE(light ? "light" : "dark");
        click(child<QPushButton>(QStringLiteral("settings_tab_10")));
        click(child<QPushButton>(light ? QStringLiteral("theme_light")
                                       : QStringLiteral("theme_dark")));
        // The field is looked up on the window directly, because here it is right that it does not
        // exist.
        EXPECT_EQ(
            window.findChild<QLineEdit*>(
                QStringLiteral("core_field_%1").arg(static_cast<int>(CoreField::ActiveSeeds))),
            nullptr);
        click(child<QPushButton>(QStringLiteral("settings_tab_1")));
        QApplication::processEvents();
        QLineEdit* seeds = field(CoreField::ActiveSeeds);
        ASSERT_TRUE(seeds->isVisible());
        // The value comes back from the form in app, since the widget that showed it is gone.
        EXPECT_EQ(seeds->text(), "8");
        const QImage drawn = seeds->grab().toImage();
        // The pixel lies 4 from the right edge at half height, away from the "8" at the left, so
        // it shows the field's background.
        EXPECT_EQ(QColor(drawn.pixel(drawn.width() - 4, drawn.height() / 2)).rgb(),
                  to_qcolor(theme::background()).rgb());
        // The check above compares with the current palette and would also pass if the theme had
        // not changed; this one ties that palette to the chosen theme.
        EXPECT_EQ(theme::background(), (light ? light_palette() : dark_palette()).background);
    }
}

TEST_F(SettingsPageTest, AppearanceChoicesRepaintAndTranslateAtOnce) {
    click(child<QPushButton>(QStringLiteral("settings_tab_10")));
    auto* light = child<QPushButton>(QStringLiteral("theme_light"));
    // Takes the pixel 4 in from the left at half height, which shows the button's fill rather than
    // its label.
    const auto fill_of = [](QWidget* button) {
        return button->grab().toImage().pixelColor(4, button->height() / 2).rgb();
    };
    EXPECT_EQ(fill_of(light), to_qcolor(theme::surface_raised()).rgb());
    click(light);
    EXPECT_EQ(app.config.theme, std::optional<std::string>("light"));
    EXPECT_EQ(theme::palette(), palette_for_config(app.config));
    EXPECT_EQ(fill_of(light), to_qcolor(theme::accent()).rgb());
    // The saved file is checked only after the runtime's waiting work has run.
    runtime.run_work();
    ASSERT_FALSE(platform.saved_configs.empty());
    EXPECT_EQ(platform.saved_configs.back().second, "/nonexistent/gui.toml");

    auto* swatch = child<QPushButton>(QStringLiteral("accent_5"));
    click(swatch);
    testing::save_shot(window, "settings_appearance");
    EXPECT_EQ(app.config.accent, std::optional<std::string>("#0090ff"));
    // The accent "#0090ff" is red 0, green 144, blue 255. It fills the chosen theme button as well
    // as the chosen swatch.
    EXPECT_EQ(fill_of(light), qRgb(0x00, 0x90, 0xff));
    EXPECT_EQ(fill_of(swatch), qRgb(0x00, 0x90, 0xff));

    // The same label is read before and after the language change, so it has to be translated in
    // place.
    auto* header = window.findChild<QLabel*>(QStringLiteral("settings_title"));
    EXPECT_EQ(header->text(), "Appearance");
    // The table under the backdrop is painted again in the new language at once, its headers
    // in the corner that no part of the dialog covers included.
    auto* table = child<TorrentTable>(QStringLiteral("torrent_table"));
    app.page.torrents = testing::sample_torrents(20);
    app.page.total = 20;
    window.sync(app);
    // Paints still waiting from the new rows are done before the filter goes in, so what it
    // records comes from the language change.
    QApplication::processEvents();
    PaintedRegions painted;
    table->installEventFilter(&painted);
    click(child<QPushButton>(QStringLiteral("language_hu")));
    QApplication::processEvents();
    // Ends the recording before the checks and before the filter object goes out of scope.
    table->removeEventFilter(&painted);
    EXPECT_TRUE(painted.covered(QPoint(4, 4))) << "the headers in the new language";
    EXPECT_EQ(current_language(), Language::Hungarian);
    EXPECT_EQ(header->text().toStdString(), tr("Appearance"));
    // If the translation were missing, the check above could pass with the English text on both
    // sides, so the text must also differ from it.
    EXPECT_NE(header->text(), "Appearance");
    // A language's own button keeps its name in that language, whichever one is current.
    EXPECT_EQ(child<QPushButton>(QStringLiteral("language_en"))->text(), "English");
    EXPECT_EQ(child<QPushButton>(QStringLiteral("settings_footer_0"))->text(), "Reload");
}

}  // namespace
}  // namespace quillet::view
