// Labels against the test daemon: assigning to the selection, saving, deleting, reloading, and
// the label and disk lists that arrive with a connection.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/handlers.hpp"
#include "app/set_label.hpp"
#include "app/settings_handlers.hpp"
#include "core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/document_sections.hpp"
#include "settings/label_editor.hpp"
#include "settings/page_frame.hpp"

namespace quillet::testing {
namespace {

quillet::v1::Label daemon_label(std::string name, std::string color = "") {
    quillet::v1::Label label;
    label.set_name(std::move(name));
    label.set_color(std::move(color));
    return label;
}

struct LabelsTest : CoreFixture, ::testing::Test {
    TestDaemon daemon;

    std::vector<std::string> methods_since(std::size_t first) const {
        std::vector<std::string> methods = daemon.call_methods();
        return {methods.begin() + static_cast<std::ptrdiff_t>(first), methods.end()};
    }
    std::vector<quillet::v1::ListTorrentsRequest> page_requests() const {
        return page_requests_of(daemon);
    }
    std::vector<std::string> label_names() const {
        std::vector<std::string> names;
        for (const LabelRow& row : app.settings.labels) {
            names.push_back(row.label.name);
        }
        return names;
    }
    void select(std::set<std::uint64_t> ids) {
        app.selected_ids = std::move(ids);
        for (const std::uint64_t id : app.selected_ids) {
            app.selected_rows[id] = Torrent{};
        }
    }
    // Label saves and deletes go out only under the connection the document was read under.
    void load_document() {
        set_language(Language::English);  // the start-up follows the machine's locale
        send(Message::OpenSettings{});
        settle();
        close_dialog(app);
    }
    void type_label(const std::string& name, const std::string& colour = "") {
        app.settings.label_form = LabelForm{};
        app.settings.label_form.texts[static_cast<int>(LabelField::Name)] = name;
        app.settings.label_form.texts[static_cast<int>(LabelField::Colour)] = colour;
    }
};

// The set-label dialog marks the label every selected torrent carries, the "None" row (an empty
// text) for unlabelled ones, and nothing when their labels differ, however few of them differ.
TEST(MarkedLabel, IsTheSharedLabelOrNoneWhenTheyDiffer) {
    struct Case {
        std::vector<std::string> labels;  // of the selected torrents, by id
        std::optional<std::string> marked;
    };
    const Case cases[] = {
        {{}, ""},
        {{""}, ""},
        {{"", ""}, ""},
        {{"linux"}, "linux"},
        {{"linux", "linux", "linux"}, "linux"},
        {{"linux", "linux2"}, std::nullopt},
        {{"linux", "", "linux"}, std::nullopt},
        {{"", "linux"}, std::nullopt},
        {{"linux", "linux", "Linux"}, std::nullopt},
    };
    TestPlatform platform;
    for (const Case& c : cases) {
        App app{platform};
        for (std::size_t i = 0; i < c.labels.size(); ++i) {
            Torrent row;
            row.id = 10 + i;
            row.label = c.labels[i];
            app.selected_rows.emplace(row.id, row);
            app.selected_ids.insert(row.id);
        }
        EXPECT_EQ(marked_label(app), c.marked) << ::testing::PrintToString(c.labels);
    }
}

TEST_F(LabelsTest, LabelsAndDisksArriveWithTheConnection) {
    daemon.add_label(daemon_label("tv", "#0090ff"));
    daemon.add_label(daemon_label("movies"));
    auto labelled = demo_torrent("show", 3);
    labelled.set_label("tv");
    daemon.add_torrent(labelled);
    quillet::v1::GetDisksResponse disks;
    auto* disk = disks.add_disks();
    disk->set_mount("/srv");
    disk->set_free_bytes(5 << 20);
    disk->set_low(true);
    disk->add_zones()->set_path("/srv/tv");
    daemon.set_canned("GetDisks", disks);

    connect(daemon);
    ASSERT_EQ(label_names(), (std::vector<std::string>{"tv", "movies"})) << "the daemon's order";
    EXPECT_EQ(app.settings.labels[0].torrent_count, 1u);
    EXPECT_EQ(app.settings.labels[0].label.color, "#0090ff");
    ASSERT_EQ(app.disks.size(), 1u);
    EXPECT_EQ(app.disks[0].mount, "/srv");
    EXPECT_TRUE(app.disks[0].low);
    ASSERT_EQ(app.disks[0].zones.size(), 1u);
    EXPECT_EQ(app.settings.disks, app.disks);

    // A failed reload reports in the main status line and keeps the list.
    daemon.next_reply("ListLabels", Reply::status(grpc::StatusCode::UNAVAILABLE, "busy"));
    runtime.spawn(reload_labels(app));
    settle();
    EXPECT_EQ(shown_status(app), "Cannot load labels: Unavailable: busy");
    EXPECT_EQ(label_names().size(), 2u);
    EXPECT_FALSE(app.settings.error.has_value());

    // The list sent again unchanged keeps its version, so no view looks at its entries again; a
    // changed one takes a new version.
    const std::uint64_t version = app.settings.labels.version();
    runtime.spawn(reload_labels(app));
    settle();
    EXPECT_EQ(app.settings.labels.version(), version);
    daemon.add_label(daemon_label("news"));
    runtime.spawn(reload_labels(app));
    settle();
    EXPECT_NE(app.settings.labels.version(), version);
    EXPECT_EQ(label_names(), (std::vector<std::string>{"tv", "movies", "news"}));
}

TEST_F(LabelsTest, AFailedDiskListKeepsAnEarlierError) {
    app.settings.error = "labels: broken";
    send(Message::DisksLoaded{app.connection_epoch, fail("UNAVAILABLE: down")});
    EXPECT_EQ(app.settings.error, "labels: broken");
    app.settings.error.reset();
    app.disks.emplace_back().mount = "/kept";
    send(Message::DisksLoaded{app.connection_epoch, fail("UNAVAILABLE: down")});
    EXPECT_EQ(app.settings.error, "storage: UNAVAILABLE: down");
    EXPECT_EQ(app.disks.size(), 1u) << "the earlier rows stay";
}

// The error line goes with what put it up: the label list's next answer ends the error its failed
// load left, and no other error, whatever that one reads.
TEST_F(LabelsTest, ALabelListEndsOnlyTheErrorItsOwnFailedLoadLeft) {
    daemon.add_label(daemon_label("tv"));
    connect(daemon);
    set_language(Language::English);
    daemon.next_reply("ListLabels", Reply::status(grpc::StatusCode::INTERNAL, "labels down"));
    send(Message::OpenSettings{});
    settle();
    ASSERT_EQ(app.settings.error, "labels: Internal: labels down");
    send(Message::DisksLoaded{app.connection_epoch, std::vector<DiskRow>{}});
    EXPECT_EQ(app.settings.error, "labels: Internal: labels down") << "another status's answer";
    runtime.spawn(reload_labels(app));
    settle();
    EXPECT_FALSE(app.settings.error.has_value()) << *app.settings.error;

    set_settings_error(app.settings, "labels: the daemon refused the list");
    runtime.spawn(reload_labels(app));
    settle();
    EXPECT_EQ(app.settings.error, "labels: the daemon refused the list");
    EXPECT_EQ(label_names(), (std::vector<std::string>{"tv"}));
}

TEST_F(LabelsTest, AssigningToThreeTorrentsReportsOnlyTheFailure) {
    for (const char* name : {"a", "b"}) {
        daemon.add_torrent(demo_torrent(name, 3));
    }
    daemon.add_label(daemon_label("linux"));
    connect(daemon);
    select({99, 2, 1});  // 99 is not on the daemon
    app.dialog = DialogKind::SetLabel;
    const std::size_t before = daemon.call_methods().size();

    send(Message::AssignLabelClicked{std::string("linux")});
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_EQ(shown_status(app), "Assigning label to 3 torrent(s)...");
    runtime.run_next();
    EXPECT_EQ(shown_status(app), "Label update failed: 99: NotFound: torrent 99 not found");
    settle();

    std::vector<std::uint64_t> ids;
    for (const RecordedCall& call : daemon.calls()) {
        if (call.method == "SetTorrentLabel") {
            ids.push_back(call.as<quillet::v1::SetTorrentLabelRequest>().id());
            EXPECT_EQ(call.as<quillet::v1::SetTorrentLabelRequest>().label(), "linux");
        }
    }
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 99})) << "ascending, going on after failures";
    for (const auto& torrent : daemon.torrents()) {
        EXPECT_EQ(torrent.label(), "linux");
    }
    EXPECT_EQ(methods_since(before),
              (std::vector<std::string>{"GetStats", "SetTorrentLabel", "SetTorrentLabel",
                                        "SetTorrentLabel", "ListTorrents", "ListLabels"}));
    EXPECT_EQ(app.settings.labels[0].torrent_count, 2u);

    // "No label" sends the empty name; success reports the count.
    select({1, 2});
    send(Message::AssignLabelClicked{std::nullopt});
    runtime.run_next();
    EXPECT_EQ(shown_status(app), "Label applied to 2 torrent(s)");
    settle();
    for (const auto& torrent : daemon.torrents()) {
        EXPECT_EQ(torrent.label(), "");
    }

    // An empty selection only closes the dialog.
    app.selected_ids.clear();
    app.dialog = DialogKind::SetLabel;
    app.status = "kept";
    app.notice.reset();
    send(Message::AssignLabelClicked{std::string("linux")});
    EXPECT_FALSE(app.dialog.has_value());
    EXPECT_EQ(shown_status(app), "kept");
    EXPECT_TRUE(runtime.queued_work().empty());
}

TEST_F(LabelsTest, SavingChecksNamesLocallyAndKeepsTheListSorted) {
    daemon.add_label(daemon_label("tv"));
    daemon.add_label(daemon_label("movies"));
    connect(daemon);
    load_document();
    const std::size_t before = daemon.call_methods().size();

    // A new label named like an existing one is refused without a call.
    app.settings.creating_label = true;
    type_label("  TV ");
    send(Message::SaveLabelClicked{});
    EXPECT_EQ(app.settings.error, "A label named tv already exists");
    EXPECT_FALSE(app.settings.work.busy);
    EXPECT_TRUE(runtime.queued_work().empty());

    // An invalid form gives the first check's message.
    type_label("tv shows");
    send(Message::SaveLabelClicked{});
    EXPECT_EQ(app.settings.error, "Label name may contain letters, digits, '.', '_' and '-'");
    EXPECT_TRUE(runtime.queued_work().empty());

    // A new name is created and sorted in; the page and the list are reloaded.
    type_label("Anime", "#12a594");
    send(Message::SaveLabelClicked{});
    EXPECT_TRUE(app.settings.work.busy);
    EXPECT_FALSE(app.settings.error.has_value());
    send(Message::SaveLabelClicked{});  // a second save while the first runs does nothing
    ASSERT_EQ(runtime.queued_work().size(), 1u);
    runtime.run_next();
    EXPECT_FALSE(app.settings.work.busy);
    EXPECT_EQ(app.settings.notice, "Saved label anime");
    EXPECT_EQ(label_names(), (std::vector<std::string>{"anime", "movies", "tv"}));
    settle();
    EXPECT_EQ(label_names(), (std::vector<std::string>{"tv", "movies", "anime"}))
        << "the reload brings the daemon's order back";
    EXPECT_EQ(app.settings.selected_label, "anime");
    EXPECT_FALSE(app.settings.creating_label);
    // The daemon (met in its first second: uptime 0) is confirmed right before the write.
    EXPECT_EQ(methods_since(before),
              (std::vector<std::string>{"GetStats", "CreateLabel", "ListLabels", "ListTorrents"}));
    const std::vector<RecordedCall> created = calls_of(daemon, "CreateLabel");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created.back().as<quillet::v1::CreateLabelRequest>().label().color(), "#12a594");

    // Editing an existing label updates it even when the name is taken.
    type_label("anime", "#e5484d");
    send(Message::SaveLabelClicked{});
    settle();
    const std::vector<std::string> sent = daemon.call_methods();
    ASSERT_GT(sent.size(), before + 5);
    EXPECT_EQ(sent[before + 5], "UpdateLabel");
    EXPECT_EQ(app.settings.notice, "Saved label anime");

    // A refusal of the daemon lands in the error line and keeps the form.
    app.settings.selected_label = "gone";
    type_label("gone");
    send(Message::SaveLabelClicked{});
    settle();
    EXPECT_EQ(app.settings.error, tr_fmt("{}; your typing is kept as a new label: Save creates it",
                                         {"NotFound: label gone not found"}));
    EXPECT_EQ(app.settings.label_form.texts[0], "gone");

    // Without a daemon nothing is sent.
    app.client.reset();
    app.settings.creating_label = true;
    type_label("new");
    send(Message::SaveLabelClicked{});
    EXPECT_TRUE(app.settings.not_connected);
    EXPECT_FALSE(app.settings.work.busy);
}

TEST_F(LabelsTest, DeletingTheFilteredLabelClearsTheFilter) {
    daemon.add_label(daemon_label("movies"));
    daemon.add_label(daemon_label("tv"));
    auto film = demo_torrent("film", 4);
    film.set_label("movies");
    daemon.add_torrent(film);
    daemon.add_torrent(demo_torrent("other", 3));
    connect(daemon);
    load_document();
    send(Message::LabelFilterSelected{"movies"});
    settle();
    ASSERT_EQ(app.page.total, 1u);
    app.settings.selected_label = "movies";
    app.settings.confirm_delete_label = true;

    // A refusal keeps the question open.
    daemon.next_reply("DeleteLabel", Reply::status(grpc::StatusCode::INTERNAL, "disk full"));
    send(Message::DeleteLabelConfirmed{});
    EXPECT_TRUE(app.settings.work.busy);
    settle();
    EXPECT_EQ(app.settings.error, "Internal: disk full");
    EXPECT_TRUE(app.settings.confirm_delete_label);
    EXPECT_EQ(app.label_filter, "movies");

    send(Message::DeleteLabelConfirmed{});
    settle();
    EXPECT_FALSE(app.settings.work.busy);
    EXPECT_FALSE(app.settings.error.has_value());
    EXPECT_EQ(app.settings.notice, "Deleted label movies; cleared 1 assignment(s)");
    EXPECT_EQ(app.label_filter, "");
    EXPECT_FALSE(app.settings.selected_label.has_value());
    EXPECT_FALSE(app.settings.confirm_delete_label);
    EXPECT_EQ(label_names(), (std::vector<std::string>{"tv"}));
    EXPECT_EQ(page_requests().back().label(), "");
    EXPECT_EQ(app.page.total, 2u) << "the next page shows every torrent";
}

TEST_F(LabelsTest, ADeleteTheDaemonDidNotCarryOutReportsNotFoundAndReloads) {
    daemon.add_label(daemon_label("tv"));
    connect(daemon);
    load_document();
    app.label_filter = "tv";
    app.settings.selected_label = "tv";
    app.settings.confirm_delete_label = true;
    // The daemon answers without removing anything.
    daemon.next_reply("DeleteLabel", Reply::raw(""));
    const std::size_t before = daemon.call_methods().size();

    send(Message::DeleteLabelConfirmed{});
    settle();
    EXPECT_EQ(app.settings.error, "Label tv not found");
    EXPECT_EQ(app.settings.notice, "");
    EXPECT_FALSE(app.settings.confirm_delete_label);
    // The daemon is confirmed, and the label's count read, beside each other before the write.
    std::vector<std::string> sent = methods_since(before);
    ASSERT_EQ(sent.size(), 4u);
    std::sort(sent.begin(), sent.begin() + 2);
    EXPECT_EQ(sent,
              (std::vector<std::string>{"GetStats", "ListLabels", "DeleteLabel", "ListLabels"}));
    // The reload shows the daemon's list as it is.
    EXPECT_EQ(label_names(), (std::vector<std::string>{"tv"}));
    EXPECT_EQ(app.settings.selected_label, "tv");
    EXPECT_EQ(app.label_filter, "tv");

    set_language(Language::Hungarian);
    daemon.next_reply("DeleteLabel", Reply::raw(""));
    send(Message::DeleteLabelConfirmed{});
    settle();
    set_language(Language::English);
    EXPECT_EQ(app.settings.error, "A(z) tv címke nem található");
}

TEST_F(LabelsTest, TheEditorMovesBetweenEmptyNewEditingAndConfirming) {
    daemon.add_label(daemon_label("tv", "#0090ff"));
    connect(daemon);
    app.settings.error = "old";

    // A name that is not in the list changes nothing.
    send(Message::LabelSelected{"TV"});
    EXPECT_FALSE(app.settings.selected_label.has_value());
    EXPECT_EQ(app.settings.error, "old");

    send(Message::LabelSelected{"tv"});
    EXPECT_EQ(app.settings.selected_label, "tv");
    EXPECT_FALSE(app.settings.error.has_value());
    EXPECT_EQ(app.settings.label_form.texts[static_cast<int>(LabelField::Colour)], "#0090ff");
    EXPECT_FALSE(section_dirty(app.settings, SettingsSection::Labels));
    send(Message::LabelFieldChanged{LabelField::Colour, " #e5484d"});
    EXPECT_EQ(app.settings.label_form.texts[static_cast<int>(LabelField::Colour)], " #e5484d");
    EXPECT_TRUE(section_dirty(app.settings, SettingsSection::Labels));
    // A field byte beyond the nine fields edits the name.
    send(Message::LabelFieldChanged{static_cast<LabelField>(200), "x"});
    EXPECT_EQ(app.settings.label_form.texts[static_cast<int>(LabelField::Name)], "x");

    // The delete question: shown, withdrawn by Cancel and by closing the dialog.
    send(Message::DeleteLabelClicked{});
    EXPECT_TRUE(app.settings.confirm_delete_label);
    send(Message::DeleteLabelCancelled{});
    EXPECT_FALSE(app.settings.confirm_delete_label);
    send(Message::DeleteLabelClicked{});
    send(Message::CloseDialog{});
    EXPECT_FALSE(app.settings.confirm_delete_label);
    EXPECT_EQ(app.settings.selected_label, "tv") << "the editor survives closing the dialog";

    // New asks before it drops the unsaved edits; the typed form survives a reload of the list.
    send(Message::NewLabelClicked{});
    ASSERT_TRUE(app.settings.discard_prompt);
    send(Message::DiscardPromptAnswered{true});
    EXPECT_FALSE(app.settings.selected_label.has_value());
    EXPECT_TRUE(app.settings.creating_label);
    EXPECT_EQ(app.settings.label_form, LabelForm{});
    send(Message::LabelFieldChanged{LabelField::Name, "anime"});
    runtime.spawn(reload_labels(app));
    settle();
    EXPECT_TRUE(app.settings.creating_label);
    EXPECT_EQ(app.settings.label_form.texts[static_cast<int>(LabelField::Name)], "anime");
    EXPECT_TRUE(runtime.queued_work().empty()) << "none of these messages starts a call";
}

std::string& field_of(LabelForm& form, LabelField field) {
    return form.texts[static_cast<int>(field)];
}

// A label save's answer marks stored what the save sent: what was typed while it was on its way
// stays on screen and unsaved, for a label edited and for one created.
TEST_F(LabelsTest, ALabelSaveMarksStoredWhatItSentAndKeepsWhatWasTypedSince) {
    daemon.add_label(daemon_label("tv", "#0090ff"));
    connect(daemon);
    load_document();
    open_dialog(app, DialogKind::Settings);
    app.settings.section = SettingsSection::Labels;
    for (const bool create : {false, true}) {
        SCOPED_TRACE(create ? "CreateLabel" : "UpdateLabel");
        if (create) {
            send(Message::NewLabelClicked{});
            send(Message::LabelFieldChanged{LabelField::Name, " Anime"});
        } else {
            send(Message::LabelSelected{"tv"});
        }
        send(Message::LabelFieldChanged{LabelField::MoveOnComplete, "/media/a"});
        send(Message::LabelFieldChanged{LabelField::Connections, "+0"});
        send(Message::SaveLabelClicked{});
        ASSERT_EQ(runtime.queued_work().size(), 1u);
        EXPECT_NE(settings_status_line(app.settings).text,
                  "Saving; edits made since Save was pressed are not in this save");

        // Typed while the save is on its way; a new label's name stays as sent.
        send(Message::LabelFieldChanged{LabelField::MoveOnComplete, "/media/b"});
        send(Message::LabelFieldChanged{LabelField::Name, "other"});
        EXPECT_EQ(settings_status_line(app.settings).text,
                  "Saving; edits made since Save was pressed are not in this save");
        settle();
        const std::string name = create ? "anime" : "tv";
        EXPECT_EQ(app.settings.notice, "Saved label " + name);
        EXPECT_EQ(app.settings.selected_label, name);
        EXPECT_FALSE(app.settings.creating_label);
        LabelForm& form = app.settings.label_form;
        EXPECT_EQ(field_of(form, LabelField::Name), name);
        EXPECT_EQ(field_of(form, LabelField::MoveOnComplete), "/media/b");
        EXPECT_EQ(field_of(form, LabelField::Connections), "") << "the stored 0";
        EXPECT_EQ(field_of(app.settings.label_form_loaded, LabelField::MoveOnComplete), "/media/a");
        EXPECT_TRUE(section_dirty(app.settings, SettingsSection::Labels));
        const SettingsStatusLine line = settings_status_line(app.settings);
        EXPECT_EQ(line.text, "Saved label " + name);
        EXPECT_EQ(line.notice, "Unsaved changes; Reload asks before discarding them");

        // Close asks for it; the next save sends it.
        send(Message::CloseDialog{});
        ASSERT_TRUE(app.settings.discard_prompt);
        send(Message::DiscardPromptAnswered{false});
        send(Message::SaveLabelClicked{});
        settle();
        const std::vector<RecordedCall> updates = calls_of(daemon, "UpdateLabel");
        ASSERT_FALSE(updates.empty());
        EXPECT_EQ(
            updates.back().as<quillet::v1::UpdateLabelRequest>().label().move_completed_path(),
            "/media/b");
        EXPECT_FALSE(has_unsaved_edits(app.settings));
    }
    const std::vector<RecordedCall> created = calls_of(daemon, "CreateLabel");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].as<quillet::v1::CreateLabelRequest>().label().name(), "anime");
}

// Closing while a label save is on its way: edits typed since are what "Discard" throws away;
// what the save sent is stored and shown.
TEST_F(LabelsTest, DiscardingDuringALabelSaveKeepsWhatItSent) {
    daemon.add_label(daemon_label("tv", "#0090ff"));
    connect(daemon);
    load_document();
    open_dialog(app, DialogKind::Settings);
    send(Message::LabelSelected{"tv"});
    send(Message::LabelFieldChanged{LabelField::Colour, "#12a594"});
    send(Message::SaveLabelClicked{});
    send(Message::LabelFieldChanged{LabelField::Colour, "#e5484d"});
    send(Message::CloseDialog{});
    ASSERT_TRUE(app.settings.discard_prompt);
    EXPECT_FALSE(app.settings.discard_prompt->saving) << "typed since: the user's to discard";
    send(Message::DiscardPromptAnswered{true});
    EXPECT_EQ(app.dialog, std::nullopt);
    EXPECT_EQ(field_of(app.settings.label_form, LabelField::Colour), "#12a594");
    settle();
    EXPECT_EQ(field_of(app.settings.label_form, LabelField::Colour), "#12a594");
    EXPECT_FALSE(has_unsaved_edits(app.settings));
}

// Picking another label, or New, while the editor holds unsaved typing asks first, as Reload and
// Close do; only the label editor's typing is discarded.
TEST_F(LabelsTest, PickingAnotherLabelOrNewWithUnsavedEditsAsksFirst) {
    daemon.add_label(daemon_label("tv", "#0090ff"));
    daemon.add_label(daemon_label("movies", "#46a758"));
    connect(daemon);
    load_document();
    open_dialog(app, DialogKind::Settings);
    send(Message::ConnectionFieldChanged{CoreField::ActiveSeeds, "7"});  // another tab's edit

    struct Case {
        const char* name;
        Message (*pick)();
        std::optional<std::string> then_selected;  // none: a new label
    };
    const Case cases[] = {
        {"another label", [] { return Message(Message::LabelSelected{"movies"}); }, "movies"},
        {"the same label", [] { return Message(Message::LabelSelected{"tv"}); }, "tv"},
        {"New", [] { return Message(Message::NewLabelClicked{}); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        send(Message::LabelSelected{"tv"});
        if (app.settings.discard_prompt) {
            send(Message::DiscardPromptAnswered{true});
        }
        ASSERT_EQ(app.settings.selected_label, "tv");
        send(Message::LabelFieldChanged{LabelField::Colour, "#e5484d"});

        send(c.pick());
        ASSERT_TRUE(app.settings.discard_prompt);
        EXPECT_EQ(settings_status_line(app.settings).text, "Discard unsaved changes?");
        send(Message::DiscardPromptAnswered{false});  // Keep editing
        EXPECT_EQ(app.settings.selected_label, "tv");
        EXPECT_EQ(field_of(app.settings.label_form, LabelField::Colour), "#e5484d");

        send(c.pick());
        send(Message::DiscardPromptAnswered{true});
        EXPECT_EQ(app.settings.selected_label, c.then_selected);
        EXPECT_EQ(app.settings.creating_label, !c.then_selected.has_value());
        EXPECT_FALSE(section_dirty(app.settings, SettingsSection::Labels));
        EXPECT_EQ(core_field_text(app.settings.core, CoreField::ActiveSeeds), "7")
            << "the other tabs keep their edits";
        EXPECT_EQ(app.dialog, std::optional(DialogKind::Settings));
    }

    // Without unsaved typing nothing is asked; a label whose save is on its way counts as saved,
    // and its answer leaves the editor on the label picked since.
    send(Message::LabelSelected{"tv"});
    EXPECT_FALSE(app.settings.discard_prompt);
    send(Message::LabelFieldChanged{LabelField::Colour, "#12a594"});
    send(Message::SaveLabelClicked{});
    send(Message::LabelSelected{"movies"});
    EXPECT_FALSE(app.settings.discard_prompt);
    EXPECT_EQ(app.settings.selected_label, "movies");
    settle();
    EXPECT_EQ(app.settings.selected_label, "movies");
    EXPECT_EQ(field_of(app.settings.label_form, LabelField::Colour), "#46a758");
    EXPECT_EQ(selected_label_entry(app.settings)->label.color, "#46a758");
    send(Message::LabelSelected{"tv"});
    EXPECT_EQ(field_of(app.settings.label_form, LabelField::Colour), "#12a594") << "as stored";
}

// A label deleted by another client while its save is on its way: the list follows the daemon's
// as after a failed delete, and what was typed stays in the editor as a new label, which the
// next Save creates.
TEST_F(LabelsTest, ASaveOfALabelDeletedElsewhereReloadsTheListAndKeepsTheTyping) {
    daemon.add_label(daemon_label("archive", "#0090ff"));
    daemon.add_label(daemon_label("tv"));
    connect(daemon);
    load_document();
    for (const Language language : {Language::English, Language::Hungarian}) {
        set_language(language);
        send(Message::LabelSelected{"archive"});
        ASSERT_EQ(app.settings.selected_label, "archive");
        send(Message::LabelFieldChanged{LabelField::Colour, "#e5484d"});
        send(Message::SaveLabelClicked{});
        daemon.with_state([](DaemonState& state) {
            std::erase_if(state.labels,
                          [](const quillet::v1::Label& l) { return l.name() == "archive"; });
        });
        settle();
        EXPECT_EQ(app.settings.error,
                  tr_fmt("{}; your typing is kept as a new label: Save creates it",
                         {"NotFound: label archive not found"}));
        EXPECT_EQ(settings_status_line(app.settings).notice, "") << "no outcome of before";
        EXPECT_EQ(label_names(), (std::vector<std::string>{"tv"})) << "the list was reloaded";
        EXPECT_FALSE(app.settings.selected_label.has_value());
        EXPECT_TRUE(app.settings.creating_label);
        EXPECT_EQ(app.settings.label_form.texts[static_cast<int>(LabelField::Name)], "archive");
        EXPECT_EQ(app.settings.label_form.texts[static_cast<int>(LabelField::Colour)], "#e5484d");
        EXPECT_TRUE(settings_footer(app.settings)[1].enabled) << "Save may create it";

        send(Message::SaveLabelClicked{});
        settle();
        EXPECT_EQ(app.settings.notice, "Saved label archive");
        EXPECT_EQ(app.settings.selected_label, "archive");
        EXPECT_EQ(label_names(), (std::vector<std::string>{"tv", "archive"}));
    }
    set_language(Language::English);
}

}  // namespace
}  // namespace quillet::testing
