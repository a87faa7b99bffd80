// The Labels and Import tabs of the Settings dialog through real widgets, with the client
// connected to the test daemon: every click goes through the update step, the work it starts
// runs against the daemon, and the window syncs from the result, as in the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/main_window.hpp"
#include "screens/settings/import_view.hpp"
#include "screens/settings/labels_view.hpp"
#include "screens/sidebar.hpp"
#include "view_fixture.hpp"
#include "widgets/styles.hpp"
#include "widgets/torrent_table.hpp"
#include "widgets/wrapping_text.hpp"

namespace quillet::view {
namespace {

// Whether any pixel the widget draws is within `tolerance` of the colour on every channel.
bool draws(QWidget* widget, const QColor& wanted, int tolerance) {
    QApplication::processEvents();
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - wanted.red()) <= tolerance &&
                std::abs(qGreen(p) - wanted.green()) <= tolerance &&
                std::abs(qBlue(p) - wanted.blue()) <= tolerance) {
                return true;
            }
        }
    }
    return false;
}

class SettingsDaemonTest : public ::testing::Test,
                           public quillet::testing::CoreFixture,
                           public quillet::view::testing::FindsWidgets {
  protected:
    SettingsDaemonTest() {
        testing::ensure_application();
        window = std::make_unique<MainWindow>([this](Message message) {
            send(std::move(message));
            window->sync(app);
        });
        window->resize(1440, 900);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Connects, opens the dialog on a tab and shows the result.
    void open_on(SettingsSection section) {
        connect(daemon);
        set_language(Language::English);  // the start-up follows the machine's locale
        send(Message::OpenSettings{});
        settle();
        // Choosing the tab clears the load's notice, which would hide the unsaved-changes line.
        send(Message::SettingsSectionSelected{section});
        sync();
    }
    void sync() {
        settle();
        window->sync(app);
        QApplication::processEvents();
    }
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton);
        sync();
    }
    void type(QLineEdit* input, const char* text) {
        ASSERT_NE(input, nullptr);
        input->setFocus();
        input->selectAll();
        QTest::keyClicks(input, text);
        sync();
    }
    const QObject& widget_root() const override { return *window; }
    QLineEdit* label_field(LabelField field) {
        return child<QLineEdit>(QStringLiteral("label_field_%1").arg(static_cast<int>(field)));
    }
    QPushButton* footer(int i) {
        return child<QPushButton>(QStringLiteral("settings_footer_%1").arg(i));
    }
    QString status() { return child<QLabel>(QStringLiteral("settings_status"))->text(); }
    // A footer line as drawn: its text while it is shown, else empty.
    QString shown_line(const char* name) {
        auto* line = child<QLabel>(QString::fromUtf8(name));
        return line->isVisible() ? line->text() : QString();
    }
    QString notice_line() { return shown_line("settings_status_notice"); }
    QString unsaveable_line() { return shown_line("settings_status_unsaveable"); }
    // Every footer line and button shows its whole text inside the window.
    void expect_footer_fits() {
        for (const char* name :
             {"settings_status", "settings_status_notice", "settings_status_unsaveable"}) {
            auto* line = child<QLabel>(QString::fromUtf8(name));
            if (line->isVisible()) {
                EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width())
                    << line->text().toStdString();
                const QRect drawn(line->mapTo(window.get(), QPoint(0, 0)), line->size());
                EXPECT_TRUE(window->rect().contains(drawn)) << name;
            }
        }
        for (int i : {0, 1}) {
            QPushButton* button = footer(i);
            // A button narrower than its label shows the label cut.
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
    }
    QLineEdit* core_field(CoreField field) {
        return child<QLineEdit>(QStringLiteral("core_field_%1").arg(static_cast<int>(field)));
    }
    // The connection drops; the reconnect a second later reaches the daemon again, restarted
    // with another document.
    void reconnect_to_restarted_daemon(const std::string& document) {
        daemon.set_config(document, 41);
        // A window that does not know its daemon's start makes a new connection.
        app.daemon_start.reset();
        daemon.next_reply("ListTorrents",
                          quillet::testing::Reply::status(grpc::StatusCode::UNAVAILABLE, "gone"));
        send(Message::RefreshClicked{});
        sync();
        ASSERT_EQ(app.connection_state, ConnectionState::Reconnecting);
        runtime.advance(std::chrono::seconds(1));
        sync();
        ASSERT_EQ(app.connection_state, ConnectionState::Connected) << app.status;
    }
    bool calls_of_set_config_empty() const { return count_of("SetConfig") == 0; }
    std::size_t count_of(const std::string& method) const {
        return quillet::testing::calls_of(daemon, method).size();
    }
    std::vector<std::string> sidebar_labels() {
        std::vector<std::string> names;
        for (SidebarLabelRow* row : window->findChildren<SidebarLabelRow*>()) {
            if (testing::on_screen(row)) {
                names.push_back(row->name());
            }
        }
        return names;
    }
    std::vector<LabelListRow*> editor_rows() {
        std::vector<LabelListRow*> rows;
        for (QPushButton* row : window->findChildren<QPushButton*>(QStringLiteral("label_row"))) {
            if (testing::on_screen(row)) {
                rows.push_back(static_cast<LabelListRow*>(row));
            }
        }
        return rows;
    }
    std::vector<std::string> methods_since(std::size_t first) const {
        std::vector<std::string> methods = daemon.call_methods();
        return {methods.begin() + static_cast<std::ptrdiff_t>(first), methods.end()};
    }

    quillet::testing::TestDaemon daemon;
    std::unique_ptr<MainWindow> window;
};

TEST_F(SettingsDaemonTest, LabelsAreCreatedEditedAndDeletedWithTheSidebarAndTableFollowing) {
    quillet::v1::Label tv;
    tv.set_name("tv");
    tv.set_color("#0090ff");
    daemon.add_label(tv);
    auto show = quillet::testing::demo_torrent("show", 3);
    show.set_label("tv");
    daemon.add_torrent(show);
    open_on(SettingsSection::Labels);
    ASSERT_EQ(sidebar_labels(), (std::vector<std::string>{"tv"}));
    EXPECT_TRUE(child(QStringLiteral("label_editor_empty"))->isVisible());
    EXPECT_FALSE(footer(1)->isEnabled()) << "nothing to save before a label is chosen";

    // New: the name is typed with blanks and capitals, the colour comes from a preset.
    click(child(QStringLiteral("new_label")));
    ASSERT_TRUE(label_field(LabelField::Name)->isVisible());
    EXPECT_FALSE(child(QStringLiteral("label_fixed_name"))->isVisible());
    type(label_field(LabelField::Name), "  Movies ");
    click(child(QStringLiteral("label_preset_4")));
    EXPECT_EQ(label_field(LabelField::Colour)->text(), "#12a594");
    EXPECT_EQ(status(), "Unsaved changes; Reload asks before discarding them");
    type(label_field(LabelField::MatchTrackers), " a.example, ,b.example ");
    std::size_t before = daemon.call_methods().size();
    click(footer(1));
    // The daemon's start is confirmed right before the write.
    ASSERT_EQ(methods_since(before),
              (std::vector<std::string>{"GetStats", "CreateLabel", "ListLabels", "ListTorrents"}));
    const auto created = daemon.calls()[before + 1].as<quillet::v1::CreateLabelRequest>().label();
    EXPECT_EQ(created.name(), "movies");
    EXPECT_EQ(created.color(), "#12a594");
    EXPECT_EQ(created.match_trackers_size(), 2);
    EXPECT_EQ(status(), "Saved label movies");
    EXPECT_EQ(sidebar_labels(), (std::vector<std::string>{"tv", "movies"}));
    ASSERT_EQ(editor_rows().size(), 2u);
    EXPECT_TRUE(editor_rows()[1]->property("selected").toBool());
    EXPECT_TRUE(draws(editor_rows()[1]->findChild<QWidget*>(QStringLiteral("label_dot")),
                      QColor(0x12, 0xa5, 0x94), 2));
    // Editing now: the name is fixed.
    EXPECT_TRUE(child(QStringLiteral("label_fixed_name"))->isVisible());
    EXPECT_EQ(child<QLabel>(QStringLiteral("label_fixed_value"))->text(), "movies");
    testing::save_shot(*window, "settings_labels");

    // Creating TV again is refused before anything is sent.
    click(child(QStringLiteral("new_label")));
    type(label_field(LabelField::Name), "TV");
    before = daemon.call_methods().size();
    click(footer(1));
    EXPECT_EQ(status(), "A label named tv already exists");
    EXPECT_EQ(daemon.call_methods().size(), before);

    // Editing tv's colour updates the daemon and repaints its LABEL cells in the table; the
    // refused new label's typing is discarded first.
    click(editor_rows()[0]);
    EXPECT_EQ(status(), "Discard unsaved changes?");
    click(footer(0));
    EXPECT_EQ(label_field(LabelField::Colour)->text(), "#0090ff");
    click(child(QStringLiteral("label_preset_0")));
    before = daemon.call_methods().size();
    click(footer(1));
    ASSERT_GT(daemon.call_methods().size(), before + 1);
    EXPECT_EQ(daemon.call_methods()[before + 1], "UpdateLabel");
    EXPECT_EQ(daemon.calls()[before + 1].as<quillet::v1::UpdateLabelRequest>().label().color(),
              "#e5484d");
    EXPECT_TRUE(draws(window->table(), QColor(0xe5, 0x48, 0x4d), 24));
    EXPECT_FALSE(draws(window->table(), QColor(0x00, 0x90, 0xff), 24));

    // Delete asks first, with the label's torrent count; Cancel withdraws the question.
    click(child(QStringLiteral("delete_label")));
    EXPECT_EQ(child<QLabel>(QStringLiteral("delete_label_question"))->text(),
              "Delete and clear 1 assignment(s)?");
    testing::save_shot(*window, "settings_labels_confirm");
    before = daemon.call_methods().size();
    click(child(QStringLiteral("cancel_delete_label")));
    EXPECT_TRUE(child(QStringLiteral("delete_label"))->isVisible());
    EXPECT_EQ(daemon.call_methods().size(), before);

    // Confirming deletes it: the sidebar, the editor and the table's row lose it at once.
    send(Message::LabelFilterSelected{"tv"});
    sync();
    click(child(QStringLiteral("delete_label")));
    click(child(QStringLiteral("confirm_delete_label")));
    EXPECT_EQ(status(), "Deleted label tv; cleared 1 assignment(s)");
    EXPECT_EQ(sidebar_labels(), (std::vector<std::string>{"movies"}));
    EXPECT_EQ(editor_rows().size(), 1u);
    EXPECT_TRUE(child(QStringLiteral("label_editor_empty"))->isVisible());
    EXPECT_EQ(app.label_filter, "");
    ASSERT_EQ(window->table()->frame().rows.size(), 1u);
    EXPECT_EQ(window->table()->frame().rows[0].label, "");
}

TEST_F(SettingsDaemonTest, WhileASaveRunsNewSaveAndDeleteAreDisabled) {
    quillet::v1::Label tv;
    tv.set_name("tv");
    daemon.add_label(tv);
    open_on(SettingsSection::Labels);
    click(editor_rows()[0]);
    // The save's call waits in the runtime's queue until sync() runs it.
    QTest::mouseClick(footer(1), Qt::LeftButton);
    window->sync(app);
    EXPECT_TRUE(app.settings.work.busy);
    EXPECT_TRUE(is_busy(footer(1)));
    EXPECT_TRUE(is_busy(child(QStringLiteral("new_label"))));
    EXPECT_TRUE(is_busy(child(QStringLiteral("delete_label"))));
    // Pressing the disabled Delete still draws it and sends nothing.
    QTest::mouseClick(child(QStringLiteral("delete_label")), Qt::LeftButton);
    EXPECT_FALSE(app.settings.confirm_delete_label);
    sync();
    EXPECT_FALSE(app.settings.work.busy);
    EXPECT_TRUE(child(QStringLiteral("delete_label"))->isEnabled());
}

TEST_F(SettingsDaemonTest, ARefusedSaveShowsTheErrorAndTheWayOut) {
    daemon.set_config("[session]\nactive_seeds = 8\n", 41);
    for (const Language language : {Language::English, Language::Hungarian}) {
        SCOPED_TRACE(language == Language::English ? "en" : "hu");
        if (!app.client) {
            open_on(SettingsSection::Session);
        } else {
            click(footer(0));  // Reload asks first: the refused edit is still there
            click(footer(0));  // Discard
            send(Message::SettingsSectionSelected{SettingsSection::Session});
            sync();
        }
        set_language(language);
        sync();
        type(child<QLineEdit>(
                 QStringLiteral("core_field_%1").arg(static_cast<int>(CoreField::ActiveSeeds))),
             "16");
        daemon.set_config("[session]\nactive_seeds = 2\n", 50);  // saved elsewhere meanwhile
        click(footer(1));                                        // Save
        auto* error = child<QLabel>(QStringLiteral("settings_status"));
        auto* notice = child<QLabel>(QStringLiteral("settings_status_notice"));
        EXPECT_TRUE(error->text().startsWith("FailedPrecondition: config revision mismatch"))
            << error->text().toStdString();
        EXPECT_EQ(notice->text(), "Save failed; Reload re-reads the live document");
        // Both lines are drawn in full inside the dialog, the notice below the error.
        for (QLabel* line : {error, notice}) {
            EXPECT_TRUE(line->isVisible());
            EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
            const QRect drawn(line->mapTo(window.get(), QPoint(0, 0)), line->size());
            EXPECT_TRUE(window->rect().contains(drawn));
        }
        EXPECT_GT(notice->mapTo(window.get(), QPoint(0, 0)).y(),
                  error->mapTo(window.get(), QPoint(0, 0)).y());
        EXPECT_EQ(notice->palette().color(QPalette::WindowText), to_qcolor(theme::text_muted()));
        EXPECT_EQ(error->palette().color(QPalette::WindowText), to_qcolor(theme::danger()));
        daemon.set_config("[session]\nactive_seeds = 8\n", 41);
    }
    // Reload (once the edit is discarded) clears both.
    click(footer(0));
    click(footer(0));
    EXPECT_FALSE(child(QStringLiteral("settings_status_notice"))->isVisible());
}

TEST_F(SettingsDaemonTest, AnErrorShowsOnlyTheNoticeThatCameWithIt) {
    daemon.set_config("# mine\n", 41);
    open_on(SettingsSection::Notifications);
    click(child(QStringLiteral("add_telegram")));
    type(child<QLineEdit>(QStringLiteral("telegram_field_0")), "1:A");
    type(child<QLineEdit>(QStringLiteral("telegram_field_1")), "-100");
    click(footer(1));  // Save
    ASSERT_EQ(status(), "Saved revision 42");
    const std::string saved =
        daemon.with_state([](quillet::testing::DaemonState& s) { return s.config_toml; });

    // The forms refuse the next save: the earlier success does not read as its outcome.
    type(child<QLineEdit>(QStringLiteral("telegram_field_5")), "http://api.example");
    click(footer(1));
    EXPECT_EQ(status().toStdString(), tr_fmt("Telegram {}: api_base must use https", {"1"}));
    EXPECT_EQ(notice_line(), "");
    EXPECT_EQ(daemon.with_state([](quillet::testing::DaemonState& s) { return s.config_toml; }),
              saved);

    // A test delivery: its "Queueing" notice goes when its failure comes.
    daemon.next_reply("SendTestNotification",
                      quillet::testing::Reply::status(grpc::StatusCode::INTERNAL, "no channel"));
    QTest::mouseClick(child(QStringLiteral("test_notification")), Qt::LeftButton);
    window->sync(app);
    EXPECT_EQ(status(), "Queueing a test delivery...");
    sync();
    EXPECT_EQ(status(), "Notification test: Internal: no channel");
    EXPECT_EQ(notice_line(), "");

    // A load's notice does not stay under a refused save after a reconnect.
    type(child<QLineEdit>(QStringLiteral("telegram_field_5")), "https://api.example");
    click(footer(0));  // Reload asks first
    click(footer(0));  // Discard
    ASSERT_EQ(status(), "Loaded revision 42");
    reconnect_to_restarted_daemon("# restarted\n");
    const std::size_t sets = count_of("SetConfig");
    click(footer(1));
    EXPECT_EQ(status().toStdString(), tr("Load the configuration first"));
    EXPECT_EQ(notice_line(), "");
    EXPECT_EQ(count_of("SetConfig"), sets);
}

TEST_F(SettingsDaemonTest, AReconnectSaysAtOnceThatTheDocumentCannotBeSavedAndReloadAsksFirst) {
    const std::string mine = "[session]\nactive_seeds = 8\n";
    const std::string restarted = "[session]\nactive_seeds = 2\n\n[future]\nknob = 1\n";
    daemon.set_config(mine, 41);
    for (const Language language : {Language::English, Language::Hungarian}) {
        SCOPED_TRACE(language == Language::English ? "en" : "hu");
        if (!app.client) {
            open_on(SettingsSection::Session);
        } else {
            daemon.set_config(mine, 41);
            click(footer(0));  // Reload: nothing typed, so nothing to ask
            send(Message::SettingsSectionSelected{SettingsSection::Session});
            sync();
        }
        set_language(language);
        sync();
        ASSERT_EQ(core_field(CoreField::ActiveSeeds)->text(), "8");
        type(core_field(CoreField::ActiveSeeds), "16");
        EXPECT_EQ(unsaveable_line(), "");

        // The reconnect alone, before any Save, puts the line beside the unsaved-changes one.
        reconnect_to_restarted_daemon(restarted);
        EXPECT_EQ(status().toStdString(),
                  tr("Unsaved changes; Reload asks before discarding them"));
        EXPECT_EQ(unsaveable_line().toStdString(),
                  tr("Not saveable any more: Reload reads the server's current document"));
        EXPECT_EQ(unsaveable_line().isEmpty(), false);
        EXPECT_EQ(child<QLabel>(QStringLiteral("settings_status_unsaveable"))
                      ->palette()
                      .color(QPalette::WindowText),
                  to_qcolor(theme::warning()));
        expect_footer_fits();

        // Reload asks; keeping on editing reads nothing and keeps what was typed.
        const std::size_t loads = count_of("GetConfig");
        click(footer(0));
        EXPECT_EQ(status().toStdString(), tr("Discard unsaved changes?"));
        EXPECT_EQ(footer(0)->text().toStdString(), tr("Discard"));
        EXPECT_EQ(footer(1)->text().toStdString(), tr("Keep editing"));
        EXPECT_TRUE(footer(0)->isEnabled());
        EXPECT_TRUE(footer(1)->isEnabled());
        expect_footer_fits();
        testing::save_shot(
            *window, language == Language::English ? "settings_discard_en" : "settings_discard_hu");
        click(footer(1));  // Keep editing
        EXPECT_EQ(count_of("GetConfig"), loads);
        EXPECT_EQ(core_field(CoreField::ActiveSeeds)->text(), "16");
        EXPECT_EQ(footer(1)->text(), "Save");
        EXPECT_FALSE(unsaveable_line().isEmpty());

        // Discarding reads the restarted daemon's document, which Save may then send.
        click(footer(0));
        click(footer(0));  // Discard
        EXPECT_EQ(count_of("GetConfig"), loads + 1);
        EXPECT_EQ(core_field(CoreField::ActiveSeeds)->text(), "2");
        EXPECT_EQ(unsaveable_line(), "");
        EXPECT_EQ(status(), "Loaded revision 41");
        type(core_field(CoreField::ActiveSeeds), "3");
        click(footer(1));
        EXPECT_EQ(status(), "Saved revision 42");
        const std::string stored =
            daemon.with_state([](quillet::testing::DaemonState& s) { return s.config_toml; });
        EXPECT_NE(stored.find("active_seeds = 3\n"), std::string::npos) << stored;
        EXPECT_NE(stored.find("[future]\nknob = 1\n"), std::string::npos) << stored;
    }
}

TEST_F(SettingsDaemonTest, ClosingOrSwitchingServersWithUnsavedEditsAsksFirst) {
    quillet::testing::TestDaemon other;
    daemon.set_config("[session]\nactive_seeds = 8\n", 41);
    other.set_config("[session]\nactive_seeds = 1\n", 41);
    GuiConfig config;
    config.profiles = {quillet::testing::profile_for(daemon, "home", true),
                       quillet::testing::profile_for(other, "away", true)};
    config.active = "home";
    start(config);
    sync();
    set_language(Language::English);
    send(Message::OpenSettings{});
    send(Message::SettingsSectionSelected{SettingsSection::Session});
    sync();
    type(core_field(CoreField::ActiveSeeds), "16");

    // Escape in the field asks; Escape again withdraws the question.
    QTest::keyClick(core_field(CoreField::ActiveSeeds), Qt::Key_Escape);
    sync();
    ASSERT_EQ(app.dialog, std::optional(DialogKind::Settings));
    EXPECT_EQ(status(), "Discard unsaved changes?");
    QTest::keyClick(core_field(CoreField::ActiveSeeds), Qt::Key_Escape);
    sync();
    EXPECT_EQ(app.dialog, std::optional(DialogKind::Settings));
    EXPECT_EQ(footer(1)->text(), "Save");
    EXPECT_EQ(core_field(CoreField::ActiveSeeds)->text(), "16");

    // The close control asks too; Discard closes, and the next opening shows the daemon's value.
    click(child(QStringLiteral("dialog_close")));
    EXPECT_EQ(status(), "Discard unsaved changes?");
    click(footer(0));
    EXPECT_EQ(app.dialog, std::nullopt);
    EXPECT_TRUE(calls_of_set_config_empty());
    send(Message::OpenSettings{});
    sync();
    EXPECT_EQ(core_field(CoreField::ActiveSeeds)->text(), "8");

    // No other dialog takes the place of Settings while edits wait: it asks first.
    type(core_field(CoreField::ActiveSeeds), "16");
    send(Message::OpenServers{});
    sync();
    ASSERT_EQ(app.dialog, std::optional(DialogKind::Settings));
    EXPECT_EQ(status(), "Discard unsaved changes?");
    click(footer(1));  // Keep editing
    EXPECT_EQ(core_field(CoreField::ActiveSeeds)->text(), "16");

    // A switch to the other server while edits wait asks where the edits are.
    send(Message::ConnectServerClicked{"away"});
    sync();
    ASSERT_EQ(app.dialog, std::optional(DialogKind::Settings));
    EXPECT_EQ(status(), "Discard unsaved changes?");
    EXPECT_EQ(app.connection_target->server, daemon.url());
    click(footer(1));  // Keep editing: still on the first server, the edit on screen
    EXPECT_EQ(app.connection_target->server, daemon.url());
    EXPECT_EQ(core_field(CoreField::ActiveSeeds)->text(), "16");
    send(Message::ConnectServerClicked{"away"});
    sync();
    click(footer(0));  // Discard
    EXPECT_EQ(app.connection_target->server, other.url());
    EXPECT_EQ(app.dialog, std::nullopt);
    send(Message::OpenSettings{});
    sync();
    EXPECT_EQ(core_field(CoreField::ActiveSeeds)->text(), "1");
    EXPECT_TRUE(calls_of_set_config_empty());
    EXPECT_TRUE(quillet::testing::calls_of(other, "SetConfig").empty());
}

// A feed preview is of the connection it was read on: once the connection is made again (the
// daemon restarted) the page shows none until it is asked for again.
TEST_F(SettingsDaemonTest, AFeedPreviewIsNotKeptAcrossANewConnection) {
    const std::string document = "[rss]\n[[rss.feed]]\nurl = \"https://f.example/a\"\n";
    daemon.set_config(document, 3);
    quillet::v1::PreviewRssFeedResponse preview;
    preview.set_total(4);
    preview.add_items()->set_title("Show S01E01");
    daemon.set_canned("PreviewRssFeed", preview);
    open_on(SettingsSection::Rss);
    click(child(QStringLiteral("rss_feed_row_0")));
    click(child(QStringLiteral("rss_preview")));
    auto* summary = child<QLabel>(QStringLiteral("rss_preview_summary"));
    ASSERT_TRUE(summary->isVisible());
    EXPECT_EQ(summary->text(), "4 items · 0 would be added");
    ASSERT_TRUE(child(QStringLiteral("rss_preview_items"))->isVisible());

    reconnect_to_restarted_daemon(document);
    EXPECT_FALSE(summary->isVisible());
    EXPECT_FALSE(child(QStringLiteral("rss_preview_items"))->isVisible());
}

// A label save follows the document's rule: after a new connection it sends nothing until the
// document has been read again under it.
TEST_F(SettingsDaemonTest, ALabelSaveAfterANewConnectionSendsNothing) {
    quillet::v1::Label tv;
    tv.set_name("tv");
    tv.set_move_completed_path("/srv/tv");
    daemon.add_label(tv);
    open_on(SettingsSection::Labels);
    ASSERT_EQ(editor_rows().size(), 1u);
    click(editor_rows()[0]);
    type(label_field(LabelField::Colour), "#123456");

    reconnect_to_restarted_daemon("[session]\nactive_seeds = 2\n");
    send(Message::SettingsSectionSelected{SettingsSection::Labels});
    sync();
    if (editor_rows().size() == 1u && !footer(1)->isEnabled()) {
        click(editor_rows()[0]);
        type(label_field(LabelField::Colour), "#123456");
    }
    ASSERT_TRUE(footer(1)->isEnabled());
    click(footer(1));
    EXPECT_EQ(status().toStdString(), tr("Load the configuration first"));
    EXPECT_EQ(unsaveable_line().toStdString(),
              tr("Not saveable any more: Reload reads the server's current document"));
    EXPECT_EQ(count_of("UpdateLabel"), 0u);
    EXPECT_EQ(count_of("CreateLabel"), 0u);
    const std::string path = daemon.with_state(
        [](quillet::testing::DaemonState& s) { return s.labels.at(0).move_completed_path(); });
    EXPECT_EQ(path, "/srv/tv");
}

// Leaving while a save is on its way never claims that the edits were thrown away: the question
// says that the save is on its way, and going on leaves the edits to the save's answer.
TEST_F(SettingsDaemonTest, LeavingWhileASaveIsOnItsWaySaysSo) {
    quillet::testing::TestDaemon other;
    daemon.set_config("[session]\nactive_seeds = 8\n", 41);
    GuiConfig config;
    config.profiles = {quillet::testing::profile_for(daemon, "home", true),
                       quillet::testing::profile_for(other, "away", true)};
    config.active = "home";
    start(config);
    sync();
    // Types a value and presses Save, whose answer is held.
    const auto save_held = [&](const std::string& seeds) {
        send(Message::OpenSettings{});
        send(Message::SettingsSectionSelected{SettingsSection::Session});
        sync();
        type(core_field(CoreField::ActiveSeeds), seeds.c_str());
        QTest::mouseClick(footer(1), Qt::LeftButton);
        return runtime.take_work();
    };
    const auto stored = [&] {
        return daemon.with_state([](quillet::testing::DaemonState& s) { return s.config_toml; });
    };
    std::string seeds = "16";
    for (const Language language : {Language::English, Language::Hungarian}) {
        SCOPED_TRACE(language == Language::English ? "en" : "hu");
        set_language(language);
        std::vector<quillet::Task::Perform> save = save_held(seeds);
        ASSERT_EQ(save.size(), 1u);

        send(Message::OpenServers{});
        send(Message::ConnectServerClicked{"away"});
        sync();
        ASSERT_EQ(app.dialog, std::optional(DialogKind::Settings));
        EXPECT_EQ(status().toStdString(), tr("A save is on its way; go on without its answer?"));
        EXPECT_EQ(footer(0)->text().toStdString(), tr("Go on"));
        EXPECT_EQ(footer(1)->text().toStdString(), tr("Keep editing"));
        expect_footer_fits();
        click(footer(1));  // Keep editing
        EXPECT_EQ(app.connection_target->server, daemon.url());

        // Closing asks the same; going on closes, and the save's answer still counts.
        click(child(QStringLiteral("dialog_close")));
        EXPECT_EQ(status().toStdString(), tr("A save is on its way; go on without its answer?"));
        click(footer(0));
        EXPECT_EQ(app.dialog, std::nullopt);
        for (const quillet::Task::Perform& perform : save) {
            runtime.run(perform);
        }
        sync();
        EXPECT_NE(stored().find("active_seeds = " + seeds + "\n"), std::string::npos) << stored();
        send(Message::OpenSettings{});
        sync();
        EXPECT_EQ(core_field(CoreField::ActiveSeeds)->text().toStdString(), seeds);
        seeds = "17";
    }

    // Going on with a switch: the window goes to the other server; the edits were not thrown
    // away here, the first daemon may still apply them.
    std::vector<quillet::Task::Perform> save = save_held("18");
    send(Message::OpenServers{});
    send(Message::ConnectServerClicked{"away"});
    sync();
    click(footer(0));
    EXPECT_EQ(app.connection_target->server, other.url());
    EXPECT_TRUE(quillet::testing::calls_of(other, "SetConfig").empty());
}

TEST_F(SettingsDaemonTest, ALabelFilterWhoseLabelIsGoneGoesWhenSettingsReadsTheLabels) {
    for (const char* name : {"tv", "movies"}) {
        quillet::v1::Label label;
        label.set_name(name);
        daemon.add_label(label);
        auto torrent = quillet::testing::demo_torrent(std::string("a ") + name, 3);
        torrent.set_label(name);
        daemon.add_torrent(torrent);
    }
    daemon.add_torrent(quillet::testing::demo_torrent("plain", 3));
    connect(daemon);
    set_language(Language::English);
    sync();
    // Each path that reads the label list again: opening Settings, and the Labels tab's Reload.
    for (const char* gone : {"tv", "movies"}) {
        SCOPED_TRACE(gone);
        send(Message::LabelFilterSelected{gone});
        sync();
        ASSERT_EQ(window->table()->frame().rows.size(), 1u);
        // Deleted on the daemon by someone else; its torrent loses it too.
        daemon.with_state([gone](quillet::testing::DaemonState& s) {
            std::erase_if(s.labels, [gone](const auto& l) { return l.name() == gone; });
            for (auto& [id, record] : s.torrents) {
                if (record.torrent.label() == gone) {
                    record.torrent.set_label("");
                }
            }
        });
        if (std::string(gone) == "tv") {
            send(Message::OpenSettings{});
        } else {
            send(Message::SettingsSectionSelected{SettingsSection::Labels});
            sync();
            click(footer(0));  // Reload
        }
        sync();
        EXPECT_EQ(app.label_filter, "");
        const auto pages = quillet::testing::page_requests_of(daemon);
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(pages.back().label(), "");
        EXPECT_EQ(pages.back().offset(), 0u);
        EXPECT_EQ(window->table()->frame().rows.size(), 3u);
        for (const std::string& name : sidebar_labels()) {
            EXPECT_NE(name, gone);
        }
    }
}

quillet::v1::ImportPreviewResponse import_preview(bool present) {
    quillet::v1::ImportPreviewResponse preview;
    auto* iso = preview.add_torrents();
    iso->set_name("ubuntu.iso");
    iso->set_total_bytes(1536);
    iso->set_already_present(present);
    auto* show = preview.add_torrents();
    show->set_name("show");
    show->set_label("tv");
    show->set_total_bytes(1073741824);
    show->set_already_present(present);
    preview.add_labels("tv");
    preview.add_warnings("skipped broken.torrent");
    preview.set_present(present ? 2 : 0);
    return preview;
}

TEST_F(SettingsDaemonTest, PreviewAndImportLeaveTheFocusAndTheFieldAlone) {
    daemon.set_canned("ImportPreview", import_preview(false));
    daemon.set_canned("ImportState", quillet::v1::ImportStateResponse{});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    open_on(SettingsSection::Import);
    QLineEdit* state_dir = child<QLineEdit>(QStringLiteral("import_state_dir"));
    type(state_dir, "/srv/deluge/state");
    for (const int button : {0, 1}) {  // Preview, then "Import paused"
        ASSERT_TRUE(footer(button)->isEnabled()) << button;
        // The press runs the work, which disables the footer while it is on its way.
        QTest::mouseClick(footer(button), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(footer(button)->hasFocus()) << button << ": a busy button keeps the keyboard";
        EXPECT_FALSE(state_dir->hasSelectedText()) << button;
        sync();
        EXPECT_FALSE(state_dir->hasSelectedText()) << button;
        EXPECT_EQ(state_dir->text(), "/srv/deluge/state") << button;
    }
}

TEST_F(SettingsDaemonTest, ImportPreviewsThenImportsWhatWasPreviewed) {
    daemon.set_canned("ImportPreview", import_preview(false));
    open_on(SettingsSection::Import);
    const auto shown = [this](const char* name) {
        return child(QString::fromUtf8(name))->isVisible();
    };
    const auto text = [this](const char* name) {
        if (auto* whole = window->findChild<WrappingText*>(QString::fromUtf8(name))) {
            return whole->full_text();
        }
        return child<QLabel>(QString::fromUtf8(name))->text();
    };
    EXPECT_TRUE(shown("import_run_hint"));
    EXPECT_FALSE(footer(0)->isEnabled()) << "no state directory yet";
    EXPECT_FALSE(footer(1)->isEnabled());
    EXPECT_EQ(status(), "") << "the page never counts as changed";

    QLineEdit* state_dir = child<QLineEdit>(QStringLiteral("import_state_dir"));
    type(state_dir, "   ");
    EXPECT_FALSE(footer(0)->isEnabled()) << "blanks only";
    type(state_dir, "  /srv/deluge/state ");
    EXPECT_EQ(state_dir->text(), "  /srv/deluge/state ") << "the input keeps the blanks";
    EXPECT_EQ(status(), "");
    std::size_t before = daemon.call_methods().size();
    click(footer(0));
    ASSERT_EQ(methods_since(before), (std::vector<std::string>{"ImportPreview"}));
    const auto asked = daemon.calls()[before].as<quillet::v1::ImportPreviewRequest>();
    EXPECT_EQ(asked.source(), "deluge");
    EXPECT_EQ(asked.state_dir(), "/srv/deluge/state");
    EXPECT_EQ(asked.plugin_config_dir(), "");
    EXPECT_EQ(text("import_summary"),
              QString::fromUtf8("2 torrents \u00b7 0 already present \u00b7 1 labels"));
    auto rows = window->findChildren<QWidget*>(QStringLiteral("import_torrent_row"));
    ASSERT_EQ(rows.size(), 2);
    const auto row_texts = [](QWidget* row) {
        QStringList texts;
        for (QLabel* label : row->findChildren<QLabel*>()) {
            texts << label->text();
        }
        return texts;
    };
    EXPECT_EQ(row_texts(rows[0]),
              (QStringList{"ubuntu.iso", QString::fromUtf8("\u2014"), "1.5 KiB", ""}));
    EXPECT_EQ(row_texts(rows[1]), (QStringList{"show", "#tv", "1.0 GiB", ""}));
    EXPECT_TRUE(shown("import_warnings_heading"));
    EXPECT_EQ(child(QStringLiteral("import_warnings"))->height(), 80);
    EXPECT_FALSE(shown("import_run_hint"));
    EXPECT_TRUE(footer(1)->isEnabled());

    // While the fields name another source than the preview's, "Import paused" is disabled.
    state_dir->setFocus();
    state_dir->end(false);
    QTest::keyClicks(state_dir, "2");
    sync();
    EXPECT_FALSE(footer(1)->isEnabled());
    QTest::keyClick(state_dir, Qt::Key_Backspace);
    sync();
    EXPECT_TRUE(footer(1)->isEnabled());

    // The import sends the previewed source, paused; the preview is then read again, and so are
    // the labels and the page, since the import added a torrent and created its label.
    quillet::v1::ImportStateResponse imported;
    imported.set_added(1);
    imported.set_failed(2);
    auto* bad = imported.add_outcomes();
    bad->set_name("show");
    bad->set_status("error");
    bad->set_detail("no data");
    auto* other = imported.add_outcomes();
    other->set_name("ubuntu.iso");
    other->set_status("Error");
    other->set_detail("not counted as a line");
    daemon.set_canned("ImportState", imported);
    daemon.set_canned("ImportPreview", import_preview(true));
    before = daemon.call_methods().size();
    const std::uint32_t total_before = app.page.total;
    EXPECT_TRUE(sidebar_labels().empty());
    QTest::mouseClick(footer(1), Qt::LeftButton);
    quillet::v1::Label imported_label;
    imported_label.set_name("imported");
    daemon.add_label(imported_label);
    auto imported_torrent = quillet::testing::demo_torrent("ubuntu.iso", 5);
    imported_torrent.set_label("imported");
    daemon.add_torrent(imported_torrent);
    runtime.run_next();  // the import only
    window->sync(app);
    EXPECT_EQ(text("import_outcome"), "Added 1, skipped 0, failed 2.");
    EXPECT_TRUE(shown("import_previewing")) << "the preview is read again";
    EXPECT_TRUE(shown("import_summary")) << "the old list stays meanwhile";
    sync();
    // The import goes out after a confirmation of the daemon.
    ASSERT_EQ(methods_since(before),
              (std::vector<std::string>{"GetStats", "ImportState", "ImportPreview", "ListLabels",
                                        "ListTorrents"}));
    EXPECT_EQ(sidebar_labels(), (std::vector<std::string>{"imported"}));
    EXPECT_EQ(app.page.total, total_before + 1);
    const auto sent = daemon.calls()[before + 1].as<quillet::v1::ImportStateRequest>();
    EXPECT_EQ(sent.source(), "deluge");
    EXPECT_EQ(sent.state_dir(), "/srv/deluge/state");
    EXPECT_TRUE(sent.add_paused());
    EXPECT_FALSE(shown("import_previewing"));
    rows = window->findChildren<QWidget*>(QStringLiteral("import_torrent_row"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(row_texts(rows[1]).back(), "present");
    QStringList failures;
    for (QLabel* label :
         child(QStringLiteral("import_outcome"))->parentWidget()->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text().contains(": ") && label->objectName().isEmpty()) {
            failures << label->text();
        }
    }
    EXPECT_EQ(failures, (QStringList{"show: no data"}));
    testing::save_shot(*window, "settings_import");

    // A refused source shows its error, drops the list and keeps the fields.
    daemon.next_reply("ImportPreview",
                      quillet::testing::Reply::status(grpc::StatusCode::NOT_FOUND, "no state"));
    click(footer(0));
    EXPECT_EQ(text("import_error"), "Import failed: NotFound: no state");
    EXPECT_FALSE(shown("import_summary"));
    EXPECT_FALSE(shown("import_warnings_heading"));
    EXPECT_TRUE(shown("import_run_hint"));
    EXPECT_EQ(state_dir->text(), "  /srv/deluge/state ");
    EXPECT_FALSE(footer(1)->isEnabled());
    EXPECT_EQ(text("import_outcome"), "Added 1, skipped 0, failed 2.") << "the result stays";

    // Without a daemon the preview says so and sends nothing.
    app.client.reset();
    before = daemon.call_methods().size();
    click(footer(0));
    EXPECT_EQ(status(), "Not connected");
    EXPECT_EQ(daemon.call_methods().size(), before);
}

TEST_F(SettingsDaemonTest, AStatusErrorGoesWithTheNextSuccessfulLoadAndLongTextsWrapWhole) {
    daemon.set_config("[session]\nactive_seeds = 8\n", 41);
    open_on(SettingsSection::Session);
    const std::string outage =
        "failed to connect to all addresses; last error: UNKNOWN: ipv4:127.0.0.1:50051: Failed "
        "to connect to remote host: Connection refused while the daemon was restarting after an "
        "upgrade of its storage layer";
    for (const Language language : {Language::English, Language::Hungarian}) {
        SCOPED_TRACE(language == Language::English ? "en" : "hu");
        set_language(language);
        send(Message::SettingsSectionSelected{SettingsSection::Session});
        sync();
        type(core_field(CoreField::ActiveSeeds), "16");
        ASSERT_EQ(status().toStdString(),
                  tr("Unsaved changes; Reload asks before discarding them"));

        // The storage tab's disks load fails during an outage: its error hides the line.
        daemon.next_reply("GetDisks",
                          quillet::testing::Reply::status(grpc::StatusCode::UNAVAILABLE, outage));
        send(Message::SettingsSectionSelected{SettingsSection::Storage});
        sync();
        EXPECT_EQ(status().toStdString(), "storage: Unavailable: " + outage);
        // The long text breaks between words into lines the footer shows whole.
        auto* line = child<QLabel>(QStringLiteral("settings_status"));
        EXPECT_TRUE(line->wordWrap());
        EXPECT_GE(line->height(), 2 * line->fontMetrics().lineSpacing()) << "wrapped";
        EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "no line cut off";
        EXPECT_TRUE(
            window->rect().contains(QRect(line->mapTo(window.get(), QPoint(0, 0)), line->size())));

        // The next disks load succeeds: the error is gone (a tab switch alone keeps an error),
        // and the edits are told again.
        send(Message::SettingsSectionSelected{SettingsSection::Storage});
        sync();
        EXPECT_EQ(status(), "");
        send(Message::SettingsSectionSelected{SettingsSection::Session});
        sync();
        EXPECT_EQ(status().toStdString(),
                  tr("Unsaved changes; Reload asks before discarding them"));
        EXPECT_EQ(
            child<QLabel>(QStringLiteral("settings_status"))->palette().color(QPalette::WindowText),
            to_qcolor(theme::warning()));
        click(footer(0));  // Reload asks
        click(footer(0));  // Discard
        ASSERT_EQ(status(), "Loaded revision 41");
    }
}

TEST_F(SettingsDaemonTest, ADocumentThatDoesNotParseIsToBeFixedOnTheDaemonAndKeepsItsSigns) {
    daemon.set_config("[diskguard]\nmargin_bytes = -5\n", 41);
    open_on(SettingsSection::Storage);
    for (const Language language : {Language::English, Language::Hungarian}) {
        SCOPED_TRACE(language == Language::English ? "en" : "hu");
        set_language(language);
        daemon.set_config("[diskguard]\nmargin_bytes = -9223372036854775809\n", 42);
        click(footer(0));  // Reload: nothing was typed
        EXPECT_EQ(status().toStdString(),
                  "invalid TOML: Error while parsing decimal integer: '-9223372036854775809' is "
                  "not representable in 64 bits (line 2, column 36)");
        EXPECT_EQ(unsaveable_line().toStdString(),
                  tr("Not saveable: the daemon's document must be fixed on the daemon"));
        click(footer(1));
        EXPECT_EQ(count_of("SetConfig"), 0u);

        // Mended on the daemon, the next Reload reads it and the line goes.
        daemon.set_config("[diskguard]\nmargin_bytes = -6\n", 43);
        click(footer(0));
        EXPECT_EQ(status(), "Loaded revision 43");
        EXPECT_EQ(unsaveable_line(), "");
    }
    // Too large with a plus sign, the plus stays too.
    daemon.set_config("[diskguard]\nmargin_bytes = +9223372036854775808\n", 44);
    click(footer(0));
    EXPECT_NE(status().indexOf("'+9223372036854775808' is not representable"), -1)
        << status().toStdString();
}

}  // namespace
}  // namespace quillet::view
