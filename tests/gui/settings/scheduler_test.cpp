// The Scheduler section: the week's shapes and letters, the checks of the zone and the limits,
// the written table, and an edit saved against the test daemon.
#include <gtest/gtest.h>

#include "../app/core_fixture.hpp"
#include "settings/document_sections.hpp"
#include "settings/scheduler_section.hpp"

namespace quillet::testing {
namespace {

// Joins the rows exactly as they are given. Callers add the quotes themselves, which lets a case
// pass a bare 5 as a row that is not a string.
std::string week_of(std::vector<std::string> rows) {
    std::string text = "[scheduler]\nweek = [";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        text += (i > 0 ? ", " : "") + rows[i];
    }
    return text + "]\n";
}

// Returns an empty text on success, so that cases which load and cases which fail can share one
// table of expected messages.
std::string load_message(const std::string& text) {
    Result<SchedulerForm> form = load_scheduler_form(text);
    return form.ok() ? "" : form.error();
}

TEST(SchedulerLoad, DefaultsTypesAndWeekShapes) {
    EXPECT_EQ(*load_scheduler_form("x = 1\n"), SchedulerForm{});
    EXPECT_EQ(SchedulerForm{}.texts, (std::array<std::string, 3>{"UTC", "0", "0"}));
    EXPECT_TRUE(SchedulerForm{}.pause_seeding);
    // Wrong types fall back to the defaults, including a week that is not an array. Values of the
    // right type are kept even if a later check would refuse them: the empty time zone stays empty
    // and -5 becomes "-5".
    Result<SchedulerForm> odd = load_scheduler_form(
        "[scheduler]\nenabled = 1\ntimezone = \"\"\ndownload_rate_limit = -5\n"
        "upload_rate_limit = \"9\"\npause_seeding = false\nweek = \"gggg\"\n");
    ASSERT_TRUE(odd.ok());
    EXPECT_FALSE(odd->enabled);
    EXPECT_EQ(odd->texts, (std::array<std::string, 3>{"", "-5", "0"}));
    EXPECT_FALSE(odd->pause_seeding);
    EXPECT_EQ(odd->week, SchedulerWeek{});

    const std::string g24 = "\"" + std::string(24, 'g') + "\"";
    // A row of 24 cells: y, then 22 times g, then r. It places the two other colours at the first
    // and last hour.
    const std::string yr = "\"y" + std::string(22, 'g') + "r\"";
    const std::vector<std::string> seven(7, g24);
    // Swaps one row of an otherwise valid week, so that row alone can cause the message.
    const auto with = [&](std::size_t day, std::string row) {
        std::vector<std::string> rows = seven;
        rows[day] = std::move(row);
        return week_of(rows);
    };
    // A week that is an array is checked strictly: seven rows, strings, 24 characters, then the
    // letters. The row that starts with "é" takes 25 bytes in UTF-8 but has 24 characters. It gets
    // the message about the cells, so the length is counted in characters. A capital G is not
    // accepted for g.
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"scheduler = { enabled = true }\n", "scheduler must be a table"},
        {"scheduler = 3\n", "scheduler must be a table"},
        {"[[scheduler]]\n", "scheduler must be a table"},
        {week_of({g24, g24, g24, g24, g24, g24}), "scheduler week must have 7 rows"},
        {with(3, "5"), "scheduler week rows must be strings"},
        {with(0, "\"" + std::string(23, 'g') + "\""),
         "scheduler week rows must have 24 characters"},
        {with(0, "\"" + std::string(25, 'g') + "\""),
         "scheduler week rows must have 24 characters"},
        {with(6, "\"G" + std::string(23, 'g') + "\""), "scheduler cells must be g, y or r"},
        {with(2, "\"\u00e9" + std::string(23, 'g') + "\""), "scheduler cells must be g, y or r"},
        {with(6, yr), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(load_message(c.text), c.message) << c.text;
    }
    Result<SchedulerForm> form = load_scheduler_form(with(6, yr));
    EXPECT_EQ(form->week[6][0], SchedulerCell::Yellow);
    EXPECT_EQ(form->week[6][23], SchedulerCell::Red);
    // Yellow and red both count, one hour each.
    EXPECT_EQ(non_green_hours(*form), 2u);
}

TEST(SchedulerCheck, ZoneAndWholeNumberLimits) {
    // Empty limits pass, and " +100 " passes with its blanks and sign. A lone "+", a fraction, an
    // exponent and a negative number are refused with the name of the field. The largest accepted
    // value is 9223372036854775807; one more is refused in the same way as text that is not a
    // number.
    const struct {
        const char* zone;
        const char* download;
        const char* upload;
        const char* message;
    } cases[] = {
        {" \t", "0", "0", "Scheduler timezone must not be empty"},
        {"UTC", "-5", "0", "Scheduler Download limit must be a whole number"},
        {"UTC", "0", "1.5", "Scheduler Upload limit must be a whole number"},
        {"UTC", "+", "0", "Scheduler Download limit must be a whole number"},
        {"UTC", "1e3", "0", "Scheduler Download limit must be a whole number"},
        {"UTC", "9223372036854775808", "0", "Scheduler Download limit must be a whole number"},
        {"UTC", "99999999999999999999", "0", "Scheduler Download limit must be a whole number"},
        {"UTC", "9223372036854775807", " +100 ", ""},
        {"UTC", "", "", ""},
    };
    for (const auto& c : cases) {
        SchedulerForm form;
        form.texts = {c.zone, c.download, c.upload};
        Result<void> checked = check_scheduler_form(form);
        EXPECT_EQ(checked.ok() ? "" : checked.error(), c.message) << c.download << c.upload;
    }
}

TEST(SchedulerWrite, TheKeysJoinTheOldTableAndCellsCycle) {
    SchedulerForm form;
    form.texts = {" Europe/Budapest ", " +100 ", ""};
    // One click turns a green cell yellow and two clicks turn it red, so the week ends with a y at
    // hour 1 of the first row and an r at hour 23 of the last.
    cycle_scheduler_cell(form, 0, 1);
    cycle_scheduler_cell(form, 6, 23);
    cycle_scheduler_cell(form, 6, 23);
    cycle_scheduler_cell(form, 7, 0);   // outside the grid: nothing
    cycle_scheduler_cell(form, 0, 24);  // outside the grid: nothing
    EXPECT_EQ(non_green_hours(form), 2u);
    Result<TomlDocument> document =
        TomlDocument::parse("a = 1\n\n[scheduler] # old\nodd = 2\n\n[b]\nc = 3\n");
    ASSERT_TRUE(write_scheduler(form, *document).ok());
    const std::string g = std::string(24, 'g');
    // The old header comment and the unknown key stay in front, and the form's keys are added
    // behind them. The zone is trimmed, " +100 " becomes 100 and the empty upload limit is written
    // as 0.
    EXPECT_EQ(
        *document->to_text(),
        "a = 1\n\n[scheduler] # old\nodd = 2\nenabled = false\ntimezone = \"Europe/Budapest\"\n"
        "download_rate_limit = 100\nupload_rate_limit = 0\npause_seeding = true\n"
        "week = [\"gy" +
            std::string(22, 'g') + "\", \"" + g + "\", \"" + g + "\", \"" + g + "\", \"" + g +
            "\", \"" + g + "\", \"" + std::string(23, 'g') + "r\"]\n\n[b]\nc = 3\n");
    cycle_scheduler_cell(form, 6, 23);  // the third click brings it back to green
    EXPECT_EQ(form.week[6][23], SchedulerCell::Green);

    form.texts[0] = "";
    Result<TomlDocument> untouched = TomlDocument::parse("x = 1\n");
    // The writer runs the check before it changes the document, so no empty [scheduler] table is
    // left behind by a refusal.
    EXPECT_EQ(write_scheduler(form, *untouched).error(), "Scheduler timezone must not be empty");
    EXPECT_EQ(untouched->print(), "x = 1\n");
}

TEST(SchedulerFlow, AClickedCellIsTheOnlyChangeTheDaemonStores) {
    // A local type lets this one test use the fixture without declaring a fixture class for the
    // whole file.
    struct Flow : CoreFixture {
        TestDaemon daemon;
    } flow;
    const std::string g = "\"" + std::string(24, 'g') + "\"";
    // The comment and the hook table come before the scheduler's, so the final comparison also
    // covers text that belongs to other sections.
    const std::string config =
        "# mine\n[[hook]]\nevent = \"Done\"\ncommand = \"x\"\n\n[scheduler]\nenabled = true\n"
        "timezone = \"UTC\"\ndownload_rate_limit = 0\nupload_rate_limit = 0\n"
        "pause_seeding = true\nweek = [" +
        g + ", " + g + ", " + g + ", " + g + ", " + g + ", " + g + ", " + g + "]\n";
    flow.daemon.set_config(config, 2);
    flow.connect(flow.daemon);
    flow.send(Message::OpenSchedulerSettings{});
    // The section changes as soon as the message is handled, before the configuration has finished
    // loading.
    EXPECT_EQ(flow.app.settings.section, SettingsSection::Scheduler);
    flow.settle();
    ASSERT_EQ(flow.app.settings.error, std::nullopt);
    // Row 2, hour 5, both counted from 0: the sixth cell of the third row.
    flow.send(Message::SchedulerCellClicked{2, 5});
    flow.send(Message::SchedulerFieldChanged{SchedulerField::UploadLimit, " 7 "});
    EXPECT_TRUE(section_dirty(flow.app.settings, SettingsSection::Scheduler));
    // Edits are tracked per section. The loaded hook must not count as changed because the
    // scheduler was edited.
    EXPECT_FALSE(section_dirty(flow.app.settings, SettingsSection::Hooks));
    flow.send(Message::SaveConfigClicked{});
    flow.settle();
    std::string expected = config;
    // The number 21 is the length of "upload_rate_limit = 0". The replacement is equally long, and
    // the typed blanks around the 7 are gone.
    expected.replace(expected.find("upload_rate_limit = 0"), 21, "upload_rate_limit = 7");
    const std::string wednesday = ", \"ggggg" + std::string(1, 'y') + std::string(18, 'g') + "\"";
    // The first row follows a bracket, so the first match of the separator is in front of the
    // second row. Searching again one character later finds the separator in front of the third.
    const std::size_t third = expected.find(", " + g, expected.find(", " + g) + 1);
    // The replacement covers the quoted row and the two characters of its separator: 26 + 2 = 28,
    // the same length as the new text with 5 + 1 + 18 cells.
    expected.replace(third, g.size() + 2, wednesday);
    // Comparing the full text, and not just the two edited values, shows that nothing else was
    // reformatted or reordered.
    EXPECT_EQ(flow.daemon.with_state([](DaemonState& s) { return s.config_toml; }), expected);
}

}  // namespace
}  // namespace quillet::testing
