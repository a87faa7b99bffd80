// The Storage tab's disk guard section: loading, the checks in their order, the written table,
// and a save against the test daemon that changes only the diskguard table.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../app/core_fixture.hpp"
#include "settings/document_sections.hpp"
#include "settings/storage_section.hpp"

namespace quillet::testing {
namespace {

// Folds a load into one string so a test can compare it directly: a text that loads when it should
// be refused shows up as "loaded" in the failure message.
std::string load_error(std::string_view text) {
    Result<StorageForm> form = load_storage_form(text);
    return form.ok() ? "loaded" : form.error();
}

// A failed load is recorded as a test failure with its message, and the test goes on with a
// default form instead of reading a value the result does not hold.
StorageForm loaded(std::string_view text) {
    Result<StorageForm> form = load_storage_form(text);
    EXPECT_TRUE(form.ok()) << form.error();
    return form.ok() ? *form : StorageForm{};
}

// The document after writing the form, or "error: ..." (the document must then be unchanged).
std::string written(const StorageForm& form, std::string_view text) {
    // Parsed afresh on each call, so writing the same form several times in one test does not
    // build on an earlier write.
    Result<TomlDocument> document = TomlDocument::parse(text);
    EXPECT_TRUE(document.ok());
    Result<void> result = write_diskguard(form, *document);
    if (!result.ok()) {
        EXPECT_EQ(document->print(), text);
        return "error: " + result.error();
    }
    return document->print();
}

TEST(StorageSection, LoadsDefaultsMistypedKeysAndRefusesWhatASaveWouldDestroy) {
    // A document without a diskguard table is no error: it loads as the default form.
    EXPECT_EQ(loaded("[other]\nx = 1\n"), StorageForm{});
    const StorageForm defaults = loaded("");
    EXPECT_EQ(defaults.texts, (std::array<std::string, 3>{"0", "0", "30"}));
    EXPECT_FALSE(defaults.enabled || defaults.allow_low_add || defaults.require_room);

    // A value of the wrong type falls back to its default and does not fail the load: the strings
    // "yes" and "60" and the float 1.5 are all passed over. A value of the right type is taken
    // even when negative, as with -5.
    const StorageForm odd = loaded(
        "[diskguard]\nenabled = \"yes\"\npoll_secs = \"60\"\nmargin_bytes = 1.5\n"
        "min_free_bytes = -5\non_low = \"notify\"\nrequire_space_for_torrent = true\n"
        "[[diskguard.zone]]\npath = \"/a\"\nlabel = \"Movies\"\nenabled = false\n"
        "[[diskguard.zone]]\npath = 7\nstaging = true\n");
    EXPECT_FALSE(odd.enabled);
    EXPECT_EQ(odd.texts, (std::array<std::string, 3>{"-5", "0", "30"}));
    EXPECT_TRUE(odd.allow_low_add);
    EXPECT_TRUE(odd.require_room);
    // The last member of a row is the zone's index in the document. The mistyped path 7 leaves an
    // empty path but keeps the row, and a zone without an `enabled` key counts as enabled.
    EXPECT_EQ(odd.zones,
              (std::vector<ZoneRow>{{"/a", "Movies", false, false, 0}, {"", "", true, true, 1}}));

    EXPECT_EQ(load_error("diskguard = { enabled = true }\n"), "diskguard must be a table");
    EXPECT_EQ(load_error("diskguard = 3\n"), "diskguard must be a table");
    // Every element has to be a table: in the last case the integer 1 after a proper zone refuses
    // the whole list.
    for (const char* zone : {"zone = { path = \"/a\" }", "zone = \"/a\"", "zone = [\"/a\"]",
                             "zone = [{ path = \"/a\" }, 1]"}) {
        EXPECT_EQ(load_error(std::string("[diskguard]\n") + zone + "\n"),
                  "diskguard.zone must be an array of tables")
            << zone;
    }
    // An inline array of tables still holds zones: they load, stay as they are while unedited,
    // and become entries when a zone is edited.
    const std::string inline_zones = "[diskguard]\nzone = [{ path = \"/a\", staging = true }]\n";
    EXPECT_EQ(loaded(inline_zones).zones, (std::vector<ZoneRow>{{"/a", "", true, true, 0}}));
    EXPECT_EQ(written(loaded(inline_zones), inline_zones), inline_zones);
    StorageForm edited = loaded(inline_zones);
    edited.zones.edit(0).enabled = false;
    // Only the zones changed, so the table header gains none of the scalar keys. The zone keeps
    // its two keys in place and `enabled` is added after them.
    EXPECT_EQ(written(edited, inline_zones),
              "[diskguard]\n\n[[diskguard.zone]]\npath = \"/a\"\nstaging = true\n"
              "enabled = false\n");
    // An empty inline array has no element to refuse, so it loads as no zones. The autoadd loader
    // is stricter and refuses `autoadd = []`.
    EXPECT_TRUE(loaded("[diskguard]\nzone = []\n").zones.empty());
}

TEST(StorageSection, AnUnknownOnLowIsKeptUntilTheUserChooses) {
    const std::string text = "[diskguard]\non_low = \"Notify\"\n";
    StorageForm form = loaded(text);
    // The match is case-sensitive: "Notify" is not "notify", so the flag stays false while the
    // original text is held for the next write.
    EXPECT_FALSE(form.allow_low_add);
    EXPECT_NE(written(form, text).find("on_low = \"Notify\"\n"), std::string::npos);
    // Switching on and off again brings the flag back to its loaded value, yet it counts as a
    // choice. The setter has to drop the kept "Notify" even then, or the write below would not say
    // "reject".
    set_allow_low_add(form, true);
    set_allow_low_add(form, false);
    EXPECT_NE(written(form, text).find("on_low = \"reject\"\n"), std::string::npos);
    set_allow_low_add(form, true);
    EXPECT_NE(written(form, text).find("on_low = \"notify\"\n"), std::string::npos);
}

TEST(StorageSection, ChecksComeInTheirOrder) {
    // The empty last member marks a row that came from no document.
    const auto zone = [](std::string path, std::string label, bool staging = false,
                         bool enabled = true) {
        return ZoneRow{path, label, staging, enabled, {}};
    };
    // The poll text is trimmed and may carry a plus sign, and both limits are inclusive. Text that
    // is no whole number, or too large for one, gets the same message as a number out of range.
    struct Case {
        std::string poll;
        std::vector<ZoneRow> zones;
        std::string expected;  // empty: passes
    };
    const std::string poll_error = "Storage poll must be between 1 and 3600 seconds";
    // Zones are numbered from 1, and a clash is reported on the later one. Paths are trimmed but
    // not normalized, so "/data" and "/data/" differ. Labels are compared trimmed and without
    // regard to case, beyond ASCII too, and a disabled zone still occupies its label. Staging
    // zones take no part in the label check, so two of them may stand side by side.
    const std::vector<Case> cases = {
        {" 45 ", {}, ""},
        {"+45", {}, ""},
        {"3600", {}, ""},
        {"1", {}, ""},
        {"0", {}, poll_error},
        {"3601", {}, poll_error},
        {"-1", {}, poll_error},
        {"+", {}, poll_error},
        {"", {}, poll_error},
        {"1e3", {}, poll_error},
        {"99999999999999999999", {}, poll_error},
        // The poll check comes before every zone check.
        {"0", {zone("", "")}, poll_error},
        {"30", {zone("", "")}, "Zone 1: path must not be empty"},
        {"30", {zone("/s", "", true), zone("data", "x")}, "Zone 2: path must be absolute"},
        {"30", {zone("/data", "a"), zone(" /data ", "b")}, "Zone 2: duplicate path /data"},
        {"30", {zone("/data", "a"), zone("/data/", "b")}, ""},
        {"30", {zone("/s", "old", true)}, "Zone 1: a staging zone has no label"},
        {"30", {zone("/a", " ")}, "Zone 1: a library zone needs a label"},
        {"30",
         {zone("/a", "Movies"), zone("/b", " movies ")},
         "Zone 2: label movies already has a library zone"},
        {"30",
         {zone("/a", "ÉLET", false, false), zone("/b", "élet")},
         "Zone 2: label élet already has a library zone"},
        {"30", {zone("/a", "", true), zone("/b", "", true), zone("/c", "staging")}, ""},
    };
    for (const Case& c : cases) {
        StorageForm form;
        set_storage_field(form, StorageField::PollSecs, c.poll);
        form.zones = c.zones;
        const Result<void> checked = check_storage_form(form);
        EXPECT_EQ(checked.ok() ? "" : checked.error(), c.expected) << "poll: " << c.poll;
    }
}

TEST(StorageSection, WritesTheChangedKeysAndZonesAndKeepsTheRestOfTheDocument) {
    const std::string text =
        "# top\n[diskguard] # guard\n# inside\nenabled = true\nfuture = 1\n"
        "[[diskguard.zone]]\npath = \"/old\"\nlabel = \"Old\"\n\n[other]\nx = 1 # kept\n";
    StorageForm form = loaded(text);
    // Numbers are written in plain form: " -5 " becomes -5 and "+1024" becomes 1024. Only the poll
    // has a range, so a negative minimum passes.
    set_storage_field(form, StorageField::MinFreeBytes, " -5 ");
    set_storage_field(form, StorageField::MarginBytes, "+1024");
    set_storage_field(form, StorageField::PollSecs, "+45");
    // None of these rows has an origin, so the "/old" entry belongs to no row and is removed.
    // Paths and labels are trimmed on writing, `staging` is written only when true and a zone's
    // `enabled` only when false.
    form.zones = {{" /lib ", " Movies ", false, false, {}}, {"/stage", "", true, true, {}}};
    // The table keeps its comments and unknown key; the edited table gains the keys it always
    // writes after its last key; the replaced zone goes, the new ones follow.
    EXPECT_EQ(written(form, text),
              "# top\n[diskguard] # guard\n# inside\nenabled = true\nfuture = 1\n"
              "min_free_bytes = -5\nmargin_bytes = 1024\npoll_secs = 45\non_low = \"reject\"\n"
              "require_space_for_torrent = false\n\n"
              "[[diskguard.zone]]\npath = \"/lib\"\nlabel = \"Movies\"\nenabled = false\n\n"
              "[[diskguard.zone]]\npath = \"/stage\"\nstaging = true\n\n"
              "[other]\nx = 1 # kept\n");

    form.zones.clear();
    EXPECT_EQ(written(form, text).find("diskguard.zone"), std::string::npos);

    struct Case {
        StorageField field;
        std::string text;
        std::string expected;
    };
    // 9223372036854775808 is one more than a signed 64-bit integer holds and is refused, while
    // -9223372036854775808 is the smallest such value and passes. The poll stays at its default of
    // 30, so its check does not get in the way.
    for (const Case& c : std::vector<Case>{
             {StorageField::MinFreeBytes, "", "error: Storage minimum free must be a whole number"},
             {StorageField::MinFreeBytes, "1.5",
              "error: Storage minimum free must be a whole number"},
             {StorageField::MinFreeBytes, "9223372036854775808",
              "error: Storage minimum free must be a whole number"},
             {StorageField::MarginBytes, "-+1", "error: Storage margin must be a whole number"},
             {StorageField::MarginBytes, "-9223372036854775808", "ok"},
         }) {
        StorageForm f;
        set_storage_field(f, c.field, c.text);
        const std::string out = written(f, "");
        // A successful write returns the whole document, which is reduced to "ok" here because
        // only acceptance matters.
        EXPECT_EQ(out.rfind("error: ", 0) == 0 ? out : "ok", c.expected) << c.text;
    }
}

// GoogleTest builds a new fixture for each test, so each one starts with its own daemon and
// application state.
struct StorageFlowTest : CoreFixture, ::testing::Test {
    TestDaemon daemon;
};

TEST_F(StorageFlowTest, EditingZonesSavesOnlyTheDiskGuardTable) {
    const std::string config =
        "bind = \"127.0.0.1:50051\"\n[session]\nactive_seeds = 8 # mine\n\n"
        "[diskguard]\nenabled = true\npoll_secs = 30\n";
    // The daemon needs its document before the settings are opened, because that is when the
    // section loads it.
    daemon.set_config(config, 7);
    connect(daemon);
    send(Message::OpenStorageSettings{});
    settle();
    ASSERT_TRUE(app.settings.storage.enabled);
    EXPECT_FALSE(section_dirty(app.settings, SettingsSection::Storage));

    send(Message::AddZoneClicked{});
    send(Message::AddZoneClicked{});
    // Adding a zone selects it: after two additions to an empty list the selection is row 1.
    EXPECT_EQ(app.settings.selected_zone, std::optional<std::uint64_t>(1));
    // Zone messages name their row, so row 0 can be edited while row 1 is selected.
    send(Message::ZonePathChanged{0, "/mnt/a"});
    send(Message::ZoneLabelChanged{0, "Filmek"});
    send(Message::ZonePathChanged{5, "/stale"});  // a stale row changes nothing
    send(Message::SaveConfigClicked{});
    settle();
    // The second zone still has no path, so the save is refused. The section stays dirty and keeps
    // the edits, which the next steps complete.
    EXPECT_EQ(app.settings.error, std::optional<std::string>("Zone 2: path must not be empty"));
    EXPECT_TRUE(section_dirty(app.settings, SettingsSection::Storage));

    send(Message::ZonePathChanged{1, "/mnt/stage"});
    send(Message::ZoneStagingToggled{1, true});
    send(Message::ZoneEnabledToggled{1, false});
    send(Message::DiskGuardAllowLowAddToggled{true});
    send(Message::StorageFieldChanged{StorageField::PollSecs, "60"});
    send(Message::SaveConfigClicked{});
    settle();
    // The lambda returns the string by value, so the comparison works on a copy and not on the
    // daemon's live state.
    const std::string stored = daemon.with_state([](DaemonState& s) { return s.config_toml; });
    EXPECT_EQ(stored,
              "bind = \"127.0.0.1:50051\"\n[session]\nactive_seeds = 8 # mine\n\n"
              "[diskguard]\nenabled = true\npoll_secs = 60\nmin_free_bytes = 0\nmargin_bytes = 0\n"
              "on_low = \"notify\"\nrequire_space_for_torrent = false\n\n"
              "[[diskguard.zone]]\npath = \"/mnt/a\"\nlabel = \"Filmek\"\n\n"
              "[[diskguard.zone]]\npath = \"/mnt/stage\"\nstaging = true\nenabled = false\n");
    // A successful save makes the written form the new baseline for the dirty check.
    EXPECT_FALSE(section_dirty(app.settings, SettingsSection::Storage));

    send(Message::RemoveZoneClicked{5});  // a stale row: nothing goes
    EXPECT_EQ(app.settings.storage.zones.size(), 2u);
    // The remaining zone moves from index 1 to index 0. The selection is cleared, where the watch
    // directory list would select a neighbouring row.
    send(Message::RemoveZoneClicked{0});
    EXPECT_EQ(app.settings.selected_zone, std::nullopt);
    EXPECT_EQ(app.settings.storage.zones.size(), 1u);
    EXPECT_EQ(app.settings.storage.zones[0].path, "/mnt/stage");
}

}  // namespace
}  // namespace quillet::testing
