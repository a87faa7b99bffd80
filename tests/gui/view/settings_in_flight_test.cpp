// The Settings dialog while its calls are on their way: the window's own Qt runtime against the
// test daemon, whose GetConfig and SetConfig are held until the test lets them answer, while the
// user types. Nothing typed is lost or overwritten, and the footer says where each edit stands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <string>

#include "app/handlers.hpp"
#include "quillet/i18n/i18n.hpp"
#include "runtime/window_runtime.hpp"
#include "settings/document_sections.hpp"
#include "test_daemon.hpp"
#include "view_fixture.hpp"
#include "widgets/virtual_row_list.hpp"

namespace quillet::view {
namespace {

using quillet::testing::Reply;
using quillet::testing::TestDaemon;

constexpr const char* kDocument =
    "# daemon\n[session]\nactive_downloads = 24\nactive_seeds = 3\n\n[[autoadd]]\npath = "
    "\"/watch/a\"\n";

class SettingsInFlightTest : public ::testing::Test {
  protected:
    SettingsInFlightTest() {
        testing::ensure_application();
        set_language(Language::English);
        daemon.set_config(kDocument, 1);
        shell.emplace(app, connect_to(app, daemon.target(), false));
        window().resize(1440, 900);
        window().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window()));
        EXPECT_TRUE(run_until([&] { return app.connection_state == ConnectionState::Connected; }))
            << app.status;
    }
    ~SettingsInFlightTest() override {
        daemon.release_stalled();
        shell.reset();
        set_language(Language::English);
    }

    MainWindow& window() { return shell->window(); }

    // Runs the event loop until `done` holds (or 10 s passed); whether it holds.
    template <class Done>
    bool run_until(Done done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QApplication::processEvents();
        return done();
    }
    // A few event-loop turns: what the user's input started has been applied and drawn.
    void settle_view() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    void open_on(SettingsSection section) {
        shell->runtime().send(Message::OpenSettings{});
        ASSERT_TRUE(run_until([&] {
            return !app.settings.work.busy && app.settings.revision != 0;
        })) << (app.settings.error ? *app.settings.error : "");
        shell->runtime().send(Message::SettingsSectionSelected{section});
        settle_view();
    }

    template <class W = QWidget>
    W* child(const QString& name) {
        auto* found = window().findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QLineEdit* core_field(CoreField field) {
        return child<QLineEdit>(QStringLiteral("core_field_%1").arg(static_cast<int>(field)));
    }
    QPushButton* footer(int i) {
        return child<QPushButton>(QStringLiteral("settings_footer_%1").arg(i));
    }
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton);
        settle_view();
    }
    // Replaces the input's text by typing, as the user does.
    void type(QLineEdit* input, const char* text) {
        ASSERT_NE(input, nullptr);
        input->setFocus();
        input->selectAll();
        QTest::keyClicks(input, text);
        settle_view();
    }
    QString status() { return child<QLabel>(QStringLiteral("settings_status"))->text(); }
    QString shown_line(const char* name) {
        auto* line = child<QLabel>(QString::fromUtf8(name));
        return line->isVisible() ? line->text() : QString();
    }
    std::string daemon_document() {
        return daemon.with_state([](quillet::testing::DaemonState& s) { return s.config_toml; });
    }
    std::size_t set_configs() {
        std::size_t count = 0;
        for (const std::string& method : daemon.call_methods()) {
            count += method == "SetConfig" ? 1 : 0;
        }
        return count;
    }
    // Shows the window in the other language and back; what `check` reads is then checked in
    // Hungarian too.
    template <class Check>
    void in_hungarian(Check check) {
        set_language(Language::Hungarian);
        shell->runtime().send(Message::Ignore{});
        settle_view();
        check();
        set_language(Language::English);
        shell->runtime().send(Message::Ignore{});
        settle_view();
    }

    // A save goes out in that language and the connection is reset before its answer; returns
    // once the page has taken the outcome. The edit stays the user's.
    void cut_save(Language language) {
        set_language(language);
        open_on(SettingsSection::Session);
        type(core_field(CoreField::ActiveSeeds), "5");
        daemon.next_reply("SetConfig", Reply::stall());
        click(footer(1));
        ASSERT_TRUE(run_until([&] { return daemon.stalled() == 1; }));
        daemon.drop_connections();
        ASSERT_TRUE(run_until([&] { return !app.settings.work.busy && app.settings.error; }));
        settle_view();
        EXPECT_EQ(shown_line("settings_status_notice"), "");
        EXPECT_EQ(core_field(CoreField::ActiveSeeds)->text(), "5");
        EXPECT_TRUE(has_unsaved_edits(app.settings));
    }

    QLineEdit* label_field(LabelField field) {
        return child<QLineEdit>(QStringLiteral("label_field_%1").arg(static_cast<int>(field)));
    }
    // The row of the label list that shows that label.
    QWidget* label_row(const std::string& name) {
        auto* list = child<VirtualRowList>(QStringLiteral("label_list"));
        for (std::size_t i = 0; i < app.settings.labels.size(); ++i) {
            if (app.settings.labels[i].label.name == name) {
                return list->widget_of(i);
            }
        }
        return nullptr;
    }
    quillet::v1::Label stored_label(const std::string& name) {
        return daemon.with_state([&](quillet::testing::DaemonState& s) {
            for (const quillet::v1::Label& label : s.labels) {
                if (label.name() == name) {
                    return label;
                }
            }
            return quillet::v1::Label{};
        });
    }

    TestDaemon daemon;
    TestPlatform platform;
    App app{platform};
    std::optional<WindowRuntime> shell;
};

TEST_F(SettingsInFlightTest, EditsTypedWhileASaveIsOnItsWayStayUnsavedUntilTheNextSave) {
    open_on(SettingsSection::Session);
    type(core_field(CoreField::ActiveDownloads), "25");

    // The daemon holds the save; the user types on meanwhile.
    daemon.next_reply("SetConfig", Reply::stall());
    click(footer(1));
    ASSERT_TRUE(run_until([&] { return daemon.stalled() == 1; }));
    EXPECT_TRUE(is_busy(footer(1))) << "Save is busy while its save is on its way";
    type(core_field(CoreField::ActiveDownloads), "26");
    EXPECT_EQ(core_field(CoreField::ActiveDownloads)->text(), "26");
    EXPECT_EQ(status(), "Saving; edits made since Save was pressed are not in this save");
    in_hungarian([&] {
        EXPECT_EQ(status().toStdString(),
                  "Mentés folyamatban; a Save megnyomása óta tett változtatások nincsenek benne "
                  "ebben a mentésben");
    });

    // The answer marks saved what was sent, not what was typed since.
    daemon.release_stalled();
    ASSERT_TRUE(run_until([&] { return !app.settings.work.busy; }));
    EXPECT_EQ(status(), "Saved revision 2");
    EXPECT_EQ(shown_line("settings_status_notice"),
              "Unsaved changes; Reload asks before discarding them");
    EXPECT_NE(daemon_document().find("active_downloads = 25\n"), std::string::npos)
        << daemon_document();
    EXPECT_EQ(core_field(CoreField::ActiveDownloads)->text(), "26");

    // Close asks for them; keeping them, Save sends them.
    click(child(QStringLiteral("dialog_close")));
    EXPECT_EQ(app.dialog, std::optional(DialogKind::Settings));
    EXPECT_EQ(status(), "Discard unsaved changes?");
    click(footer(1));  // Keep editing
    click(footer(1));  // Save
    ASSERT_TRUE(run_until([&] { return !app.settings.work.busy; }));
    EXPECT_EQ(status(), "Saved revision 3");
    EXPECT_EQ(shown_line("settings_status_notice"), "");
    EXPECT_NE(daemon_document().find("active_downloads = 26\n"), std::string::npos)
        << daemon_document();
    click(child(QStringLiteral("dialog_close")));
    EXPECT_EQ(app.dialog, std::nullopt) << "nothing left to ask for";
}

TEST_F(SettingsInFlightTest, ClosingDuringASaveAsksForWhatWasTypedSinceAndKeepsWhatWasSent) {
    open_on(SettingsSection::Session);
    for (const bool typed_since : {false, true}) {
        SCOPED_TRACE(typed_since ? "typed since" : "nothing typed since");
        type(core_field(CoreField::ActiveDownloads), typed_since ? "31" : "30");
        daemon.next_reply("SetConfig", Reply::stall());
        click(footer(1));
        ASSERT_TRUE(run_until([&] { return daemon.stalled() == 1; }));
        if (typed_since) {
            type(core_field(CoreField::ActiveDownloads), "32");
        }
        click(child(QStringLiteral("dialog_close")));
        EXPECT_EQ(status().toStdString(), typed_since
                                              ? "Discard unsaved changes?"
                                              : "A save is on its way; go on without its answer?");
        click(footer(0));  // Discard, or Go on
        EXPECT_EQ(app.dialog, std::nullopt);

        daemon.release_stalled();
        ASSERT_TRUE(run_until([&] { return !app.settings.work.busy; }));
        const std::string sent = typed_since ? "31" : "30";
        EXPECT_NE(daemon_document().find("active_downloads = " + sent + "\n"), std::string::npos)
            << daemon_document();
        EXPECT_EQ(core_field_text(app.settings.core, CoreField::ActiveDownloads), sent);
        EXPECT_FALSE(has_unsaved_edits(app.settings)) << "only what was discarded is gone";

        // The next opening asks nothing and shows what the daemon holds.
        shell->runtime().send(Message::OpenSettings{});
        ASSERT_TRUE(run_until([&] { return !app.settings.work.busy; }));
        EXPECT_EQ(core_field(CoreField::ActiveDownloads)->text().toStdString(), sent);
    }
}

TEST_F(SettingsInFlightTest, RowsEditedDuringASaveKeepTheirPlaceInTheDocument) {
    open_on(SettingsSection::AutoAdd);
    // A row added before the save, sent with it.
    click(child(QStringLiteral("add_watch_dir")));
    type(child<QLineEdit>(QStringLiteral("watch_dir_field_0")), "/watch/b");

    daemon.next_reply("SetConfig", Reply::stall());
    click(footer(1));
    ASSERT_TRUE(run_until([&] { return daemon.stalled() == 1; }));
    // During the save rows are not added or removed, but edited: the sent row gets a label, and
    // the document's own row another path.
    EXPECT_TRUE(is_busy(child(QStringLiteral("add_watch_dir"))));
    type(child<QLineEdit>(QStringLiteral("watch_dir_field_1")), "films");
    click(child(QStringLiteral("watch_dir_row_0")));
    type(child<QLineEdit>(QStringLiteral("watch_dir_field_0")), "/watch/z");
    daemon.release_stalled();
    ASSERT_TRUE(run_until([&] { return !app.settings.work.busy; }));
    ASSERT_EQ(status(), "Saved revision 2") << status().toStdString();
    const std::string first = daemon_document();
    EXPECT_NE(first.find("path = \"/watch/a\"\n"), std::string::npos) << first;
    EXPECT_NE(first.find("path = \"/watch/b\""), std::string::npos) << first;
    EXPECT_EQ(first.find("films"), std::string::npos) << first;
    EXPECT_EQ(first.find("/watch/z"), std::string::npos) << first;
    EXPECT_TRUE(has_unsaved_edits(app.settings));

    // The next save edits both rows where the first one left them, adding none.
    click(footer(1));
    ASSERT_TRUE(run_until([&] { return !app.settings.work.busy; }));
    ASSERT_EQ(status(), "Saved revision 3") << status().toStdString();
    const std::string second = daemon_document();
    const auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (auto at = second.find(what); at != std::string::npos; at = second.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("[[autoadd]]"), 2u) << second;
    EXPECT_EQ(count("/watch/b"), 1u) << second;
    EXPECT_EQ(count("/watch/a"), 0u) << second;
    EXPECT_LT(second.find("/watch/z"), second.find("/watch/b")) << second;
    EXPECT_LT(second.find("/watch/b"), second.find("films")) << second;
    EXPECT_FALSE(has_unsaved_edits(app.settings));
}

TEST_F(SettingsInFlightTest, WhileALoadIsOnItsWayTheFormsTakeNoTypingAndSaySo) {
    open_on(SettingsSection::Session);
    daemon.set_config(std::string(kDocument) + "\n[extra]\nx = 1\n", 7);
    for (const bool reload : {true, false}) {
        daemon.next_reply("GetConfig", Reply::stall());
        if (reload) {
            click(footer(0));  // Reload
        } else {
            click(child(QStringLiteral("dialog_close")));
            ASSERT_EQ(app.dialog, std::nullopt);
            shell->runtime().send(Message::OpenSettings{});
            settle_view();
        }
        ASSERT_TRUE(run_until([&] { return daemon.stalled() == 1; }));
        QLineEdit* field = core_field(CoreField::ActiveDownloads);
        EXPECT_FALSE(field->isEnabled()) << reload;
        QTest::keyClicks(field, "9");
        settle_view();
        EXPECT_EQ(field->text(), "24") << reload;
        EXPECT_FALSE(has_unsaved_edits(app.settings));
        EXPECT_EQ(status(), "Loading…");
        in_hungarian([&] { EXPECT_EQ(status().toStdString(), "Betöltés…"); });
        EXPECT_TRUE(is_busy(footer(0)));
        EXPECT_TRUE(is_busy(footer(1)));

        daemon.release_stalled();
        ASSERT_TRUE(run_until([&] { return !app.settings.work.busy; }));
        EXPECT_EQ(status(), "Loaded revision 7");
        EXPECT_TRUE(field->isEnabled());
        type(field, "30");
        EXPECT_EQ(field->text(), "30");
        // Back to the loaded value for the next round.
        type(field, "24");
        ASSERT_FALSE(has_unsaved_edits(app.settings));
    }
}

TEST_F(SettingsInFlightTest, ASaveCutByTheConnectionSaysItsOutcomeIsUnknown) {
    cut_save(Language::English);
    EXPECT_EQ(status().toStdString(),
              "Save not confirmed: the connection to the daemon was lost; Reload shows what the "
              "daemon kept");
}

TEST_F(SettingsInFlightTest, ASaveCutByTheConnectionSaysItsOutcomeIsUnknownInHungarian) {
    cut_save(Language::Hungarian);
    EXPECT_EQ(status().toStdString(),
              "A mentés nincs megerősítve: megszakadt a kapcsolat a daemonnal; az újratöltés "
              "(Reload) megmutatja, mit őrzött meg a daemon");
}

// A label save held by the daemon while the user types on: its answer marks stored what it sent,
// and what was typed since stays in its field, unsaved, for the footer, Close and the next Save.
TEST_F(SettingsInFlightTest, TypingDuringALabelSaveStaysAndIsSavedNext) {
    quillet::v1::Label tv;
    tv.set_name("tv");
    tv.set_color("#0090ff");
    daemon.add_label(tv);
    open_on(SettingsSection::Labels);
    for (const bool create : {false, true}) {
        SCOPED_TRACE(create ? "CreateLabel" : "UpdateLabel");
        if (create) {
            click(child(QStringLiteral("new_label")));
            type(label_field(LabelField::Name), "archive");
        } else {
            click(label_row("tv"));
        }
        type(label_field(LabelField::MoveOnComplete), "/srv/done");
        daemon.next_reply(create ? "CreateLabel" : "UpdateLabel", Reply::stall());
        click(footer(1));
        ASSERT_TRUE(run_until([&] { return daemon.stalled() == 1; }));
        EXPECT_TRUE(is_busy(footer(1)));
        if (create) {
            EXPECT_FALSE(label_field(LabelField::Name)->isEnabled()) << "the name being created";
        }
        type(label_field(LabelField::MoveOnComplete), "/srv/done/archive");
        EXPECT_EQ(status(), "Saving; edits made since Save was pressed are not in this save");
        in_hungarian([&] {
            EXPECT_EQ(status().toStdString(),
                      "Mentés folyamatban; a Save megnyomása óta tett változtatások nincsenek "
                      "benne ebben a mentésben");
        });

        daemon.release_stalled();
        const std::string name = create ? "archive" : "tv";
        ASSERT_TRUE(run_until([&] { return status().toStdString() == "Saved label " + name; }))
            << status().toStdString();
        EXPECT_EQ(label_field(LabelField::MoveOnComplete)->text(), "/srv/done/archive");
        EXPECT_EQ(child<QLabel>(QStringLiteral("label_fixed_value"))->text().toStdString(), name);
        EXPECT_EQ(stored_label(name).move_completed_path(), "/srv/done");
        EXPECT_EQ(shown_line("settings_status_notice"),
                  "Unsaved changes; Reload asks before discarding them");

        click(child(QStringLiteral("dialog_close")));
        EXPECT_EQ(status(), "Discard unsaved changes?");
        click(footer(1));  // Keep editing
        click(footer(1));  // Save
        ASSERT_TRUE(run_until([&] { return !app.settings.work.busy; }));
        EXPECT_EQ(stored_label(name).move_completed_path(), "/srv/done/archive");
        EXPECT_EQ(shown_line("settings_status_notice"), "");
    }
}

// Picking another label or New while the editor holds typing asks first, in both languages;
// keeping the edits leaves the editor as it was, discarding them opens what was picked.
TEST_F(SettingsInFlightTest, PickingAnotherLabelWithUnsavedTypingAsksFirst) {
    for (const char* name : {"movies", "tv"}) {
        quillet::v1::Label label;
        label.set_name(name);
        daemon.add_label(label);
    }
    open_on(SettingsSection::Labels);
    for (const bool pick_new : {false, true}) {
        SCOPED_TRACE(pick_new ? "New" : "another label");
        click(label_row("tv"));
        type(label_field(LabelField::Colour), "#e5484d");
        const auto pick = [&] {
            click(pick_new ? child(QStringLiteral("new_label")) : label_row("movies"));
        };
        pick();
        EXPECT_EQ(status(), "Discard unsaved changes?");
        in_hungarian(
            [&] { EXPECT_EQ(status().toStdString(), "Elveted a mentetlen változásokat?"); });
        EXPECT_EQ(label_field(LabelField::Colour)->text(), "#e5484d");
        click(footer(1));  // Keep editing
        EXPECT_EQ(app.settings.selected_label, std::optional<std::string>("tv"));
        EXPECT_EQ(label_field(LabelField::Colour)->text(), "#e5484d");

        pick();
        click(footer(0));  // Discard
        EXPECT_EQ(label_field(LabelField::Colour)->text(), "");
        if (pick_new) {
            EXPECT_TRUE(label_field(LabelField::Name)->isVisible());
        } else {
            EXPECT_EQ(child<QLabel>(QStringLiteral("label_fixed_value"))->text(), "movies");
        }
        EXPECT_EQ(status(), "");
    }
}

// While the first load runs the document's tabs show no values, not the forms' defaults.
TEST_F(SettingsInFlightTest, TheFirstLoadShowsNoValuesUntilItComes) {
    for (const SettingsSection section : {SettingsSection::Session, SettingsSection::Storage}) {
        app.settings.section = section;
        daemon.next_reply("GetConfig", Reply::stall());
        shell->runtime().send(Message::OpenSettings{});
        ASSERT_TRUE(run_until([&] { return daemon.stalled() == 1; }));
        settle_view();
        const QString field =
            section == SettingsSection::Session
                ? QStringLiteral("core_field_%1").arg(static_cast<int>(CoreField::ActiveDownloads))
                : QStringLiteral("storage_field_0");
        auto* input = child<QLineEdit>(field);
        EXPECT_FALSE(input->isVisible()) << "no default value on show";
        EXPECT_EQ(status(), "Loading…");
        daemon.release_stalled();
        ASSERT_TRUE(run_until([&] { return !app.settings.work.busy; }));
        settle_view();
        EXPECT_TRUE(input->isVisible());
        EXPECT_EQ(input->text(), section == SettingsSection::Session ? "24" : "0");
        // The next load shows the values it replaces, greyed.
        daemon.next_reply("GetConfig", Reply::stall());
        click(footer(0));
        ASSERT_TRUE(run_until([&] { return daemon.stalled() == 1; }));
        EXPECT_TRUE(input->isVisible());
        EXPECT_FALSE(input->isEnabled());
        daemon.release_stalled();
        ASSERT_TRUE(run_until([&] { return !app.settings.work.busy; }));
        // Forget the document for the next round's first load.
        app.settings.document.clear();
        app.settings.revision = 0;
        click(child(QStringLiteral("dialog_close")));
    }
}

// A first load that fails shows no values either: the footer says what failed, and Reload
// brings the daemon's values.
TEST_F(SettingsInFlightTest, AFailedFirstLoadShowsNoValuesAndSaysWhy) {
    app.settings.section = SettingsSection::Session;
    daemon.next_reply("GetConfig",
                      Reply::status(grpc::StatusCode::PERMISSION_DENIED, "config is locked"));
    shell->runtime().send(Message::OpenSettings{});
    ASSERT_TRUE(run_until([&] { return app.settings.error.has_value(); }));
    settle_view();
    auto* input = child<QLineEdit>(
        QStringLiteral("core_field_%1").arg(static_cast<int>(CoreField::ActiveDownloads)));
    EXPECT_FALSE(input->isVisible()) << "no default value after the failure";
    EXPECT_TRUE(status().contains("config is locked")) << status().toStdString();
    in_hungarian([&] {
        EXPECT_FALSE(input->isVisible());
        EXPECT_TRUE(status().contains("config is locked")) << status().toStdString();
    });
    ASSERT_TRUE(footer(0)->isEnabled());
    click(footer(0));  // Reload
    ASSERT_TRUE(run_until([&] { return !app.settings.work.busy && app.settings.revision == 1; }));
    settle_view();
    EXPECT_TRUE(input->isVisible());
    EXPECT_EQ(input->text(), "24");
}

// The zone list, as every list of the dialog, takes no added or removed rows while a save is on
// its way: its rows stay editable and their answer marks them as it marks the others.
TEST_F(SettingsInFlightTest, ZonesAreNotAddedOrRemovedWhileASaveIsOnItsWay) {
    open_on(SettingsSection::Storage);
    click(child(QStringLiteral("add_zone")));
    type(child<QLineEdit>(QStringLiteral("zone_path_0")), "/mnt/a");
    type(child<QLineEdit>(QStringLiteral("zone_label_0")), "films");
    daemon.next_reply("SetConfig", Reply::stall());
    click(footer(1));
    ASSERT_TRUE(run_until([&] { return daemon.stalled() == 1; }));
    EXPECT_TRUE(is_busy(child(QStringLiteral("add_zone"))));
    EXPECT_TRUE(is_busy(child(QStringLiteral("zone_remove_0"))));
    type(child<QLineEdit>(QStringLiteral("zone_label_0")), "shows");
    daemon.release_stalled();
    ASSERT_TRUE(run_until([&] { return !app.settings.work.busy; }));
    EXPECT_TRUE(child(QStringLiteral("add_zone"))->isEnabled());
    EXPECT_TRUE(child(QStringLiteral("zone_remove_0"))->isEnabled());
    EXPECT_NE(daemon_document().find("label = \"films\""), std::string::npos) << daemon_document();
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("zone_label_0"))->text(), "shows");
    EXPECT_TRUE(section_dirty(app.settings, SettingsSection::Storage));
}

// A hand-written list: removing its first row in the dialog takes that row's own comment with it
// and leaves the list's heading, set apart by a blank line, above the row now first.
TEST_F(SettingsInFlightTest, RemovingTheFirstRowKeepsTheListsHeading) {
    daemon.set_config(
        "# daemon\n\n# Watch directories\n\n# the ISOs\n[[autoadd]]\npath = \"/watch/a\"\n\n"
        "# films\n[[autoadd]]\npath = \"/watch/b\"\n",
        1);
    open_on(SettingsSection::AutoAdd);
    click(child(QStringLiteral("watch_dir_row_0")));
    click(child(QStringLiteral("remove_watch_dir")));
    daemon.next_reply("SetConfig", Reply::stall());
    click(footer(1));
    ASSERT_TRUE(run_until([&] { return daemon.stalled() == 1; }));
    daemon.release_stalled();
    ASSERT_TRUE(run_until([&] { return !app.settings.work.busy; }));
    EXPECT_EQ(daemon_document(),
              "# daemon\n\n# Watch directories\n\n# films\n[[autoadd]]\npath = \"/watch/b\"\n");
}

// With nothing typed since Save, the footer says that the save is on its way, in both languages,
// where it said the edits were unsaved; the outcome of the save before goes as the next starts.
TEST_F(SettingsInFlightTest, TheFooterSaysSavingWhileASaveIsOnItsWay) {
    quillet::v1::Label tv;
    tv.set_name("tv");
    daemon.add_label(tv);
    open_on(SettingsSection::Session);
    type(core_field(CoreField::ActiveDownloads), "25");
    click(footer(1));
    ASSERT_TRUE(run_until([&] { return !app.settings.work.busy; }));
    EXPECT_EQ(status(), "Saved revision 2");

    type(core_field(CoreField::ActiveDownloads), "26");
    daemon.next_reply("SetConfig", Reply::stall());
    click(footer(1));
    ASSERT_TRUE(run_until([&] { return daemon.stalled() == 1; }));
    EXPECT_EQ(status(), QString::fromUtf8("Saving…"));
    EXPECT_EQ(shown_line("settings_status_notice"), "");
    in_hungarian([&] { EXPECT_EQ(status(), QString::fromUtf8("Mentés…")); });
    daemon.release_stalled();
    ASSERT_TRUE(run_until([&] { return !app.settings.work.busy; }));
    EXPECT_EQ(status(), "Saved revision 3");

    // A label save: "Saved label tv" of the one before goes too.
    shell->runtime().send(Message::SettingsSectionSelected{SettingsSection::Labels});
    settle_view();
    click(label_row("tv"));
    type(label_field(LabelField::Colour), "#0090ff");
    click(footer(1));
    ASSERT_TRUE(run_until([&] { return status() == "Saved label tv"; })) << status().toStdString();
    type(label_field(LabelField::Colour), "#e5484d");
    daemon.next_reply("UpdateLabel", Reply::stall());
    click(footer(1));
    ASSERT_TRUE(run_until([&] { return daemon.stalled() == 1; }));
    EXPECT_EQ(status(), QString::fromUtf8("Saving…"));
    in_hungarian([&] { EXPECT_EQ(status(), QString::fromUtf8("Mentés…")); });
    daemon.release_stalled();
    ASSERT_TRUE(run_until([&] { return status() == "Saved label tv"; })) << status().toStdString();
}

}  // namespace
}  // namespace quillet::view
