// The settings document layer: number fields, the Connection and Session loader and writer, and
// the rule that a save rewrites only the sections that changed.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/core_section.hpp"
#include "settings/document_sections.hpp"
#include "settings/page_frame.hpp"
#include "settings/scheduler_section.hpp"
#include "settings/section_table.hpp"
#include "settings/sections.hpp"
#include "settings/selectable_rows.hpp"
#include "settings/settings_numbers.hpp"
#include "settings/storage_form.hpp"
#include "settings/watch_dirs_form.hpp"

namespace quillet {
namespace {

// Each row goes through parse_number_field under the field name "N", and the number or the message
// is compared as text. Blank input counts as 0, one leading plus and leading zeros are accepted,
// and white space is trimmed at the ends but refused inside.
TEST(ParseNumberField, ReadsWholeNumbersWithinTheMaximum) {
    struct Case {
        std::string text;
        std::uint64_t maximum;
        std::string expected;  // the number, or the message
    };
    // The two overflow messages differ by where parsing stops. 18446744073709551616 is 2^64 and
    // fits no 64-bit value, so it is not a whole number here; 65536 parses and only then exceeds
    // kMaxPort, so it is too large.
    const std::vector<Case> cases = {
        {"", 10, "0"},
        {" \t ", 10, "0"},
        {" +42 ", 100, "42"},
        {"007", 100, "7"},
        {"+", 100, "N must be a whole number"},
        {"-", 100, "N must be a whole number"},
        {"-1", 100, "N must be a whole number"},
        {"4 2", 100, "N must be a whole number"},
        {"1e3", 10000, "N must be a whole number"},
        {"++1", 100, "N must be a whole number"},
        {"18446744073709551615", kMaxU64, "18446744073709551615"},
        {"18446744073709551616", kMaxU64, "N must be a whole number"},
        {"65535", kMaxPort, "65535"},
        {"65536", kMaxPort, "N is too large"},
        {"\u00a012\u2003", 100, "12"},  // Unicode white space
    };
    for (const Case& c : cases) {
        // Both outcomes fold into one string so a single column can hold either; a number that
        // comes back where a message was expected shows up as a plain mismatch.
        const Result<std::uint64_t> parsed = parse_number_field(c.text, "N", c.maximum);
        EXPECT_EQ(parsed.ok() ? std::to_string(*parsed) : parsed.error(), c.expected)
            << "text: " << c.text;
    }
}

TEST(SplitTrimmedItems, DropsBlankPieces) {
    EXPECT_EQ(split_trimmed_items("a, ,b,,", ','), (std::vector<std::string>{"a", "b"}));
    // An empty text gives no items at all, not one empty item, so callers need no special case for
    // a blank field.
    EXPECT_TRUE(split_trimmed_items("", ',').empty());
    EXPECT_TRUE(split_trimmed_items(" , ,", ',').empty());
}

// Loads a core form for the tests below. It returns a value, so it can't use ASSERT, which needs a
// void function; a failed load is recorded and the test goes on with a default form.
CoreForm loaded_core(std::string_view text) {
    Result<CoreForm> form = load_core_form(text);
    EXPECT_TRUE(form.ok()) << form.error();
    return form.ok() ? *form : CoreForm{};
}

// Applies the form to the given document text and returns the new text, or the message behind
// "error: ", so a test can compare either outcome with one string.
std::string written(const CoreForm& form, std::string_view text) {
    Result<std::string> out = write_core_section(form, text);
    return out.ok() ? *out : "error: " + out.error();
}

// A key that is absent and a key of the wrong TOML type both load as the form's default, and the
// load itself still succeeds.
TEST(CoreSection, AMissingOrMistypedKeyLoadsItsDefaultAndIsWrittenBackTyped) {
    const CoreForm empty = loaded_core("");
    EXPECT_EQ(empty, CoreForm{});
    EXPECT_TRUE(empty.queue_enabled && empty.upnp && empty.natpmp);
    // Unedited, nothing is written; an edited table gains every key its form writes.
    EXPECT_EQ(written(empty, ""), "");
    CoreForm edited = empty;
    edited.upnp = false;
    // The expected text is the whole output: only upnp was edited, so the network table is written
    // in full while no top-level key and no other table appears.
    EXPECT_EQ(written(edited, ""),
              "[network]\nproxy_type = \"\"\nproxy_host = \"\"\nproxy_port = 0\n"
              "proxy_username = \"\"\nproxy_password = \"\"\nencryption = \"\"\n"
              "proxy_peer_connections = false\nupnp = false\nnatpmp = true\n");

    // Four odd values at once: a number for bind, a negative count, and strings where a boolean
    // and a port belong. The strings are not converted, so "80" loads as port 0 and "no" leaves
    // upnp at true.
    const CoreForm odd = loaded_core(
        "bind = 5\n[session]\nactive_seeds = -1\n[network]\nupnp = \"no\"\nproxy_port = \"80\"\n");
    EXPECT_EQ(core_field_text(odd, CoreField::Bind), "");
    // -1 is an integer, so it has the right type and is shown as it stands. Its range is checked
    // only on writing, which is why the write below fails on this field.
    EXPECT_EQ(core_field_text(odd, CoreField::ActiveSeeds), "-1");
    EXPECT_EQ(core_field_text(odd, CoreField::ProxyPort), "0");
    EXPECT_TRUE(odd.upnp);
    EXPECT_EQ(written(odd, ""), "error: Active seeds must be a whole number");
}

TEST(CoreSection, AnInlineNetworkTableBecomesAStandardTableKeepingUnknownKeys) {
    const std::string text =
        "network = { upnp = false, future_option = \"kept\" }\n[other]\n# note\nx = 1\n";
    CoreForm form = loaded_core(text);
    EXPECT_FALSE(form.upnp);
    form.natpmp = false;
    const std::string out = written(form, text);
    // The keys of the inline table come first and in their old order, the unknown one included;
    // keys the table lacked are appended from proxy_type on.
    EXPECT_NE(out.find("[network]\nupnp = false\nfuture_option = \"kept\"\nproxy_type = \"\""),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("natpmp = false\n"), std::string::npos) << out;
    // The table that follows must keep its comment and its place, though the network table before
    // it changes from one line to many.
    EXPECT_NE(out.find("[other]\n# note\nx = 1\n"), std::string::npos) << out;
}

TEST(CoreSection, ValidationMessagesComeInTheirOrder) {
    struct Case {
        CoreField field;
        std::string text;
        std::string expected;  // empty: passes
    };
    // Around the address white space is trimmed, but "host: 80" fails because the space is inside
    // the port. The port may have a plus or leading zeros, so "+0" is still port 0. The colons
    // within the brackets of "[::1]:50051" don't split the address.
    const std::vector<Case> cases = {
        {CoreField::Bind, "localhost", "Bind address must be host:port"},
        {CoreField::Bind, ":50051", "Bind address must have a host"},
        {CoreField::Bind, "host:", "Bind address has an invalid port"},
        {CoreField::Bind, "host: 80", "Bind address has an invalid port"},
        {CoreField::Bind, "host:65536", "Bind address has an invalid port"},
        {CoreField::Bind, "host:-1", "Bind address has an invalid port"},
        {CoreField::Bind, "host:0", "Bind address must not use port 0"},
        {CoreField::Bind, "host:+0", "Bind address must not use port 0"},
        {CoreField::Bind, "host:+80", ""},
        {CoreField::Bind, "host:0080", ""},
        {CoreField::Bind, "[::1]:50051", ""},
        {CoreField::Bind, "  host:80  ", ""},
        {CoreField::DataDir, " /data", "Data directory must not start or end with whitespace"},
        {CoreField::TokenFile, "/t ", "Token file must not start or end with whitespace"},
        {CoreField::DataDir, "   ", ""},
        {CoreField::ActiveDownloads, "4294967296", "Active downloads is too large"},
        {CoreField::DownloadRateLimit, "18446744073709551616",
         "Download limit must be a whole number"},
        {CoreField::DownloadRateLimit, "9223372036854775808",
         "session.download_rate_limit is larger than TOML can store"},
        {CoreField::ProxyPort, "65536", "Proxy port is too large"},
    };
    for (const Case& c : cases) {
        // A fresh form for each row leaves only the field under test able to fail. It works
        // because a default form, with its bind address blank, passes the checks.
        CoreForm form;
        set_core_field(form, c.field, c.text);
        const Result<std::string> out = write_core_section(form, "");
        EXPECT_EQ(out.ok() ? "" : out.error(), c.expected) << c.text;
    }
    // The bind address is checked before the numbers, the numbers before the paths, and the
    // proxy port last of all.
    CoreForm form;
    // The bad values are set in the reverse of the order in which they are reported, so the
    // messages can't simply follow the order of the edits.
    set_core_field(form, CoreField::ProxyPort, "x");
    set_core_field(form, CoreField::DataDir, " d");
    set_core_field(form, CoreField::ActiveSeeds, "x");
    set_core_field(form, CoreField::Bind, "nohost");
    const std::vector<std::string> order = {"Bind address must be host:port",
                                            "Active seeds must be a whole number",
                                            "Data directory must not start or end with whitespace",
                                            "Proxy port must be a whole number"};
    // Three fixes serve four messages: once the proxy port is the one reported, no later message
    // remains to be uncovered.
    const CoreField fixes[] = {CoreField::Bind, CoreField::ActiveSeeds, CoreField::DataDir};
    // Each round expects the first remaining message, then blanks that field to uncover the next.
    // Round 0 sees the bind message and clears bind, so round 1 sees the one for active seeds.
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(written(form, ""), "error: " + order[i]);
        if (i < 3) {
            set_core_field(form, fixes[i], "");
        }
    }
}

// Saves edits into a document with comments and an unknown key. Text fields and numbers are
// written trimmed, while the password keeps its outer and inner spaces, since a space may be part
// of it.
TEST(CoreSection, WritesTrimmedValuesAndTheSecretAsTyped) {
    const std::string text =
        "# daemon\nbind = \"127.0.0.1:1\" # listen\ndata_dir = \"/old\"\n[network]\n"
        "# proxy block\nfuture = 1\nproxy_port = 1\n";
    CoreForm form = loaded_core(text);
    set_core_field(form, CoreField::Bind, "  0.0.0.0:9000 ");
    // A data directory of spaces alone counts as blank, and a blank one removes its key from the
    // document instead of writing an empty string.
    set_core_field(form, CoreField::DataDir, "  ");
    set_core_field(form, CoreField::DownloadRateLimit, " +100 ");
    set_core_field(form, CoreField::ProxyPort, " 8080 ");
    set_core_field(form, CoreField::ProxyHost, " proxy ");
    set_core_field(form, CoreField::ProxyPassword, " p a ss ");
    const std::string out = written(form, text);
    // The first 44 characters end just inside "[network]". They show that the comment after bind
    // survives its new value and that the removed data_dir leaves no empty line behind.
    EXPECT_EQ(out.substr(0, 44), "# daemon\nbind = \"0.0.0.0:9000\" # listen\n[net") << out;
    EXPECT_EQ(out.find("data_dir"), std::string::npos);
    // The leading line break in each pattern ties it to the start of a line, so a match inside a
    // longer key can't pass. The rate limit must appear although the document had no session
    // table.
    for (const char* line :
         {"\n# proxy block\nfuture = 1\nproxy_port = 8080\n", "\nproxy_host = \"proxy\"\n",
          "\nproxy_password = \" p a ss \"\n", "\ndownload_rate_limit = 100\n"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
    }
}

// DataDir is free because the list doesn't name it. ActiveSeeds is free although the list does
// name it, since a key inside a table is not locked.
TEST(CoreSection, EnvironmentLocksOnlyTheFourTopLevelFields) {
    const std::vector<std::string> locked = {"bind", "session.active_seeds"};
    EXPECT_TRUE(is_env_locked(locked, CoreField::Bind));
    EXPECT_FALSE(is_env_locked(locked, CoreField::DataDir));
    EXPECT_FALSE(is_env_locked(locked, CoreField::ActiveSeeds));
}

// A document with every section, comments, odd values and keys this client does not know.
constexpr std::string_view kDocument =
    "# Quillet\ndata_dir = \"/var/lib/q\"\nnew_top_level = { a = 1 }\n\n"
    "[session] # limits\ndownload_rate_limit = 0\nfuture_limit = 3\n\n"
    "[[autoadd]]\npath = \"/w\" # watched\nmin_free_bytes = \"odd\"\n\n"
    "[scheduler]\nweek = \"gg\"  # not an array\n\n[rss]\npoll_secs = -5\n[[rss.feed]]\nurl = "
    "\"u\"\n";

// Loads the text as revision 7 with bind locked by the environment, values the tests below check
// again. A failed load is recorded and the state is returned as it is.
SettingsState loaded_state(std::string_view text) {
    SettingsState state;
    Result<void> loaded = load_settings_form(state, text, 7, {"bind"});
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    return state;
}

TEST(SettingsDocument, ASaveRewritesOnlyTheChangedSections) {
    SettingsState state = loaded_state(kDocument);
    EXPECT_EQ(state.revision, 7u);
    EXPECT_EQ(state.env_locked, std::vector<std::string>{"bind"});
    // Odd values must not make a section dirty by themselves: the loaded copy holds the same
    // reading of them as the edited one, so the two compare equal.
    for (const SettingsSection section : kSettingsSections) {
        EXPECT_FALSE(section_dirty(state, section)) << static_cast<int>(section);
    }
    // Nothing changed: the document goes back byte for byte.
    Result<std::string> same = build_config_document(state);
    // A failure has to stop the test here, because the next line reads the value out of the
    // result.
    ASSERT_TRUE(same.ok()) << same.error();
    EXPECT_EQ(*same, kDocument);

    // The upload limit belongs to the core form, which the Connection and Session tabs share, so
    // one edit makes both dirty and leaves the other sections alone.
    set_core_field(state.core, CoreField::UploadRateLimit, "5");
    EXPECT_TRUE(section_dirty(state, SettingsSection::Connection));
    EXPECT_TRUE(section_dirty(state, SettingsSection::Session));
    EXPECT_FALSE(section_dirty(state, SettingsSection::AutoAdd));
    Result<std::string> out = build_config_document(state);
    ASSERT_TRUE(out.ok()) << out.error();
    // Everything outside the core keys is as it was, odd values and unknown keys included.
    for (const char* kept :
         {"# Quillet\ndata_dir = \"/var/lib/q\"\nnew_top_level = { a = 1 }\n",
          "[session] # limits\ndownload_rate_limit = 0\nfuture_limit = 3\nupload_rate_limit = 5\n",
          "[[autoadd]]\npath = \"/w\" # watched\nmin_free_bytes = \"odd\"\n\n",
          "[scheduler]\nweek = \"gg\"  # not an array\n\n[rss]\npoll_secs = -5\n[[rss.feed]]\nurl "
          "= "
          "\"u\"\n"}) {
        EXPECT_NE(out->find(kept), std::string::npos) << kept << " in\n" << *out;
    }
    // The stored document is never edited in place.
    EXPECT_EQ(state.document, kDocument);

    // Without a second argument the current forms become the loaded copy, which is what clears the
    // dirty flag.
    mark_sections_saved(state);
    EXPECT_FALSE(section_dirty(state, SettingsSection::Session));
}

// A load must parse the whole text before it touches the state. Otherwise a broken document would
// cost the user the typed edit, or pair the old document with a new revision.
TEST(SettingsDocument, AFailedLoadChangesNothing) {
    SettingsState state = loaded_state(kDocument);
    set_core_field(state.core, CoreField::DataDir, "/typed");
    // An edit and a selection are made first, so that a load which resets either before it fails
    // would be noticed.
    state.selected_feed = 0;
    const Result<void> failed = load_settings_form(state, "[broken", 9, {});
    ASSERT_FALSE(failed.ok());
    // rfind from position 0 matches only at the start, so this tests the prefix and leaves the
    // parser's own wording open.
    EXPECT_EQ(failed.error().rfind("invalid TOML: ", 0), 0u) << failed.error();
    EXPECT_EQ(core_field_text(state.core, CoreField::DataDir), "/typed");
    EXPECT_EQ(state.revision, 7u);
    EXPECT_EQ(state.document, kDocument);
    EXPECT_EQ(state.selected_feed, std::optional<std::uint64_t>(0));
}

TEST(SettingsDocument, SectionsAreFoundByNameInTheirOrder) {
    std::vector<std::string_view> names;
    for (const DocumentSection& section : document_sections()) {
        names.push_back(section.name);
        // The addresses are compared, so the lookup must return the entry of the table itself, not
        // a copy of it.
        EXPECT_EQ(find_document_section(section.name), &section);
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"core", "autoadd", "hook", "scheduler",
                                                    "notify", "diskguard", "rss"}));
    // Labels have a tab but no section in the document, so the lookup gives a null pointer, as
    // callers must expect for an unknown name.
    EXPECT_EQ(find_document_section("labels"), nullptr);
}

// Edits several tabs, then discards them together. Labels are not in the document, yet an edit
// there alone already counts as unsaved.
TEST(SettingsDocument, DiscardingPutsEveryTabBackAsLoaded) {
    SettingsState state = loaded_state(kDocument);
    const SettingsState loaded = state;
    EXPECT_FALSE(has_unsaved_edits(state));
    state.label_form.texts[1] = "#ff0000";
    EXPECT_TRUE(has_unsaved_edits(state));
    state.label_form = loaded.label_form;
    set_core_field(state.core, CoreField::DataDir, "/elsewhere");
    state.watch_dirs.push_back(WatchDirRow{});
    // The document has one watch folder, so the added row has index 1 and is selected. After the
    // discard one row remains and index 1 would be out of range, which is why the selection must
    // be cleared.
    state.selected_watch_dir = state.watch_dirs.size() - 1;
    cycle_scheduler_cell(state.scheduler, 3, 3);
    state.label_form.texts[1] = "#ff0000";
    EXPECT_TRUE(has_unsaved_edits(state));

    discard_edits(state);
    EXPECT_FALSE(has_unsaved_edits(state));
    EXPECT_EQ(state.core, loaded.core);
    EXPECT_EQ(state.watch_dirs, loaded.watch_dirs);
    EXPECT_EQ(state.scheduler, loaded.scheduler);
    EXPECT_EQ(state.label_form, loaded.label_form);
    EXPECT_EQ(state.selected_watch_dir, std::nullopt) << "it pointed past the restored list";
    EXPECT_EQ(state.document, loaded.document);
}

// The edited, loaded and sent copies of a list share their rows: an edit, an add or a remove in
// the edited list while a save is on its way reaches neither what the save sends nor the loaded
// copy, and the answer marks only the sent rows saved.
TEST(SettingsDocument, AnEditToASharedRowStaysInItsOwnCopy) {
    SettingsState state = loaded_state(
        "[[autoadd]]\npath = \"/a\"\n\n[[autoadd]]\npath = \"/b\"\n\n[[autoadd]]\npath = \"/c\"\n\n"
        "[diskguard]\n[[diskguard.zone]]\npath = \"/z\"\nlabel = \"tv\"\n");
    set_watch_dir_field(*SelectableRows(state.watch_dirs, state.selected_watch_dir).at(0),
                        WatchDirField::Path, "/sent");
    key_added_rows(state);
    // The job takes the forms as they are now. Keeping the same forms in state.saving gives
    // edited_since_save something to compare the live state with while the save is out.
    const ConfigPrintJob job = config_print_job(state);
    state.saving = DocumentSave{job.forms, false};
    EXPECT_FALSE(edited_since_save(state));

    // This works on the state's own list and selection, so the edit and the added row below show
    // in state.watch_dirs.
    SelectableRows watch_dirs(state.watch_dirs, state.selected_watch_dir);
    set_watch_dir_field(*watch_dirs.at(1), WatchDirField::Path, "/typed");
    watch_dirs.add();
    SelectableRows zones(state.storage.zones, state.selected_zone);
    zones.at(0)->label = "movies";
    EXPECT_TRUE(edited_since_save(state));

    // Reduces a list to its paths, so one comparison covers the length, the order and the contents
    // of the rows.
    const auto paths = [](const SharedRows<WatchDirRow>& rows) {
        std::vector<std::string> out;
        for (const WatchDirRow& row : rows) {
            out.push_back(watch_dir_field_text(row, WatchDirField::Path));
        }
        return out;
    };
    using Paths = std::vector<std::string>;
    // The three copies now differ: the job has "/sent" but not "/typed", the loaded list has
    // neither, and the edited list has both plus the blank row added last.
    EXPECT_EQ(paths(job.forms->watch_dirs), (Paths{"/sent", "/b", "/c"}));
    EXPECT_EQ(paths(state.watch_dirs_loaded), (Paths{"/a", "/b", "/c"}));
    EXPECT_EQ(paths(state.watch_dirs), (Paths{"/sent", "/typed", "/c", ""}));
    EXPECT_EQ(job.forms->storage.zones.at(0).label, "tv");
    EXPECT_EQ(state.storage_loaded.zones.at(0).label, "tv");
    // Printing happens after the later edits, yet it must use the rows held by the job, so "/b" is
    // printed and "/typed" is not.
    Result<std::string> printed = print_config_document(job);
    ASSERT_TRUE(printed.ok()) << printed.error();
    EXPECT_NE(printed->find("path = \"/b\""), std::string::npos) << *printed;
    EXPECT_EQ(printed->find("/typed"), std::string::npos) << *printed;

    // The answer: what was sent is saved, what was typed since is not.
    mark_sections_saved(state, *job.forms);
    state.saving.reset();
    // The loaded copy moves to what was sent, not to what is on screen. The later path and label
    // therefore still differ from it, and both sections stay dirty.
    EXPECT_EQ(paths(state.watch_dirs_loaded), (Paths{"/sent", "/b", "/c"}));
    EXPECT_EQ(state.storage_loaded.zones.at(0).label, "tv");
    EXPECT_TRUE(section_dirty(state, SettingsSection::AutoAdd));
    EXPECT_TRUE(section_dirty(state, SettingsSection::Storage));
    // Rows the save left alone are the loaded copy's own objects, so they compare by identity.
    EXPECT_TRUE(state.watch_dirs.shares_row(state.watch_dirs_loaded, 2));
    discard_edits(state);
    // A discard after a save returns to the saved rows, so the first path is "/sent" and not the
    // "/a" of the original load.
    EXPECT_EQ(paths(state.watch_dirs), (Paths{"/sent", "/b", "/c"}));
    EXPECT_FALSE(has_unsaved_edits(state));
}

TEST(SettingsPageFrame, StatusLineAndFooterFollowTheState) {
    SettingsState state = loaded_state(kDocument);
    state.label_form.texts[1] = "#ff0000";  // Labels dirty
    state.section = SettingsSection::Labels;
    // With neither a notice nor an error, unsaved edits in the open section produce the warning.
    // The notice set next replaces it, and an error replaces both.
    EXPECT_EQ(settings_status_line(state).tone, StatusTone::Warning);
    state.notice = "Loaded revision 7";
    EXPECT_EQ(settings_status_line(state).text, "Loaded revision 7");
    state.error = "boom";
    EXPECT_EQ(settings_status_line(state).text, "boom");
    EXPECT_EQ(settings_status_line(state).tone, StatusTone::Danger);
    state = SettingsState{};
    // These two tabs show no status text, even with a folder typed for the import: that text is
    // not an unsaved edit of the document.
    for (const SettingsSection section : {SettingsSection::Import, SettingsSection::Appearance}) {
        state.section = section;
        state.import_state_dir = "x";
        EXPECT_TRUE(settings_status_line(state).text.empty());
    }

    struct Case {
        SettingsSection section;
        bool busy;
        bool first_enabled;
        bool second_enabled;
    };
    // The import folder is only spaces, which counts as blank. That alone keeps the first Import
    // button off in the table below.
    state = SettingsState{};
    state.import_state_dir = "  ";
    // Being busy turns off both buttons on the Rss tab. The second button on Labels is off while
    // no label is being created, and Appearance leaves its second one off even when idle.
    for (const Case& c : std::vector<Case>{{SettingsSection::Connection, false, true, true},
                                           {SettingsSection::Rss, true, false, false},
                                           {SettingsSection::Appearance, false, true, false},
                                           {SettingsSection::Labels, false, true, false},
                                           {SettingsSection::Import, true, false, false}}) {
        state.section = c.section;
        state.work.busy = c.busy;
        const auto footer = settings_footer(state);
        EXPECT_EQ(footer[0].enabled, c.first_enabled) << static_cast<int>(c.section);
        EXPECT_EQ(footer[1].enabled, c.second_enabled) << static_cast<int>(c.section);
    }
    state.section = SettingsSection::Import;
    state.import_state_dir = "/state";
    state.work.busy = true;
    EXPECT_TRUE(settings_footer(state)[0].enabled);  // Preview keeps its own rule while busy
    state.section = SettingsSection::Labels;
    state.work.busy = false;
    // Creating a label is what enables the second button on this tab and makes saving that label
    // its action.
    state.creating_label = true;
    EXPECT_TRUE(settings_footer(state)[1].enabled);
    EXPECT_EQ(settings_footer(state)[1].action, FooterAction::SaveLabel);
}

}  // namespace
}  // namespace quillet
