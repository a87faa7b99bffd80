// The label editor's form checks, colour reading and list operations.
#include <gtest/gtest.h>

#include "settings/label_editor.hpp"

namespace quillet {
namespace {

// Checks the label editor without a daemon: form texts to a Label and back, colour texts to
// channel values, and the list operations on a SettingsState. The form keeps its texts in an array
// indexed by LabelField, hence the casts. The list test uses one settings object from start to
// end, so each block begins with the state the previous one left and the blocks can't be reordered
// freely.
Label named(std::string name, std::string colour = "") {
    Label label;
    label.name = std::move(name);
    label.color = std::move(colour);
    return label;
}

// A valid name goes in first so that a case for another field is not stopped by a missing name.
// When the field is Name itself, the second assignment replaces it.
LabelForm form_with(LabelField field, std::string text) {
    LabelForm form;
    form.texts[static_cast<int>(LabelField::Name)] = "movies";
    form.texts[static_cast<int>(field)] = std::move(text);
    return form;
}

// The rate limits take values up to 2^64 - 1, and one more can't be read as a number. Connections
// takes up to 2^32 - 1; 4294967296 is still readable as a number, so it gets the "too large"
// message instead.
TEST(LabelEditorTest, FormChecksGiveTheFirstMessage) {
    const std::string name_chars = "Label name may contain letters, digits, '.', '_' and '-'";
    const std::string name_length = "Label name must be 1\u201364 characters";
    const std::string colour = "Colour must be #RRGGBB or #RRGGBBAA";
    struct Case {
        LabelField field;
        std::string text;
        std::string error;  // empty: accepted
    } cases[] = {
        {LabelField::Name, "", name_length},
        {LabelField::Name, " \t ", name_length},
        {LabelField::Name, std::string(65, 'a'), name_length},
        {LabelField::Name, std::string(64, 'a'), ""},
        {LabelField::Name, "tv shows", name_chars},
        {LabelField::Name, "caf\u00e9", name_chars},
        {LabelField::Name, "a.b_c-9", ""},
        {LabelField::Colour, "", ""},
        {LabelField::Colour, "#12345", colour},
        {LabelField::Colour, "#12345g", colour},
        {LabelField::Colour, "#AbCdEf80", ""},
        {LabelField::Colour, "12a594", colour},
        {LabelField::DownloadLimit, "18446744073709551615", ""},
        {LabelField::DownloadLimit, "18446744073709551616",
         "Download limit must be a whole number"},
        {LabelField::UploadLimit, "-1", "Upload limit must be a whole number"},
        {LabelField::UploadLimit, "+", "Upload limit must be a whole number"},
        {LabelField::Connections, "4294967295", ""},
        {LabelField::Connections, "4294967296", "Connections limit is too large"},
        {LabelField::UploadSlots, "1e3", "Upload slots limit must be a whole number"},
        {LabelField::UploadSlots, " +007 ", ""},
    };
    // A name of blanks only gets the length message, so the text is trimmed before it is measured.
    // Of the two long names, 64 letters pass and 65 fail.
    for (const Case& c : cases) {
        Result<Label> label = label_from_form(form_with(c.field, c.text));
        if (c.error.empty()) {
            EXPECT_TRUE(label.ok()) << c.text << ": " << label.error();
        } else {
            ASSERT_FALSE(label.ok()) << c.text;
            EXPECT_EQ(label.error(), c.error) << c.text;
        }
    }
}

// Texts lose their outer blanks and the name is also put in lower case, while the colour keeps its
// case. The tracker text splits at its commas into five pieces, of which the three blank ones are
// dropped.
TEST(LabelEditorTest, TheFormBecomesTheLabelAndBack) {
    LabelForm form;
    const auto set = [&form](LabelField field, const char* text) {
        form.texts[static_cast<int>(field)] = text;
    };
    set(LabelField::Name, "  Movies ");
    set(LabelField::Colour, " #AbCdEf ");
    set(LabelField::MoveOnComplete, " /mnt/media ");
    set(LabelField::DownloadLimit, "");
    set(LabelField::UploadLimit, "2048");
    set(LabelField::Connections, "0");
    set(LabelField::UploadSlots, "4");
    set(LabelField::MatchTrackers, " a.example , ,b.example,, ");
    set(LabelField::MatchNameRegex, " .*\\.mkv ");
    Result<Label> label = label_from_form(form);
    ASSERT_TRUE(label.ok()) << label.error();
    EXPECT_EQ(label->name, "movies");
    EXPECT_EQ(label->color, "#AbCdEf") << "sent as typed";
    EXPECT_EQ(label->move_completed_path, "/mnt/media");
    EXPECT_EQ(label->download_rate_limit, 0u);
    EXPECT_EQ(label->upload_rate_limit, 2048u);
    EXPECT_EQ(label->upload_slots_limit, 4u);
    EXPECT_EQ(label->match_trackers, (std::vector<std::string>{"a.example", "b.example"}));
    EXPECT_EQ(label->match_name, ".*\\.mkv");

    // The way back does not restore the typed text. A limit of 0 is shown as an empty field, so
    // the "0" typed for Connections comes back empty, and the trackers are joined again with a
    // comma and a blank.
    const LabelForm shown = label_form_from_entry(*label);
    EXPECT_EQ(shown.texts[static_cast<int>(LabelField::DownloadLimit)], "");
    EXPECT_EQ(shown.texts[static_cast<int>(LabelField::Connections)], "");
    EXPECT_EQ(shown.texts[static_cast<int>(LabelField::UploadLimit)], "2048");
    EXPECT_EQ(shown.texts[static_cast<int>(LabelField::MatchTrackers)], "a.example, b.example");
}

TEST(LabelEditorTest, ColourTexts) {
    // Scales the channels to 0..255 for comparison with hex bytes. The cast cuts off the fraction,
    // so 0.5 is added first; otherwise a channel that comes out just under 165 would read as 164.
    const auto rgb = [](std::string_view text) -> std::optional<std::array<int, 4>> {
        auto colour = parse_hex_colour(text);
        if (!colour) {
            return std::nullopt;
        }
        return std::array<int, 4>{
            static_cast<int>(colour->r * 255 + 0.5f), static_cast<int>(colour->g * 255 + 0.5f),
            static_cast<int>(colour->b * 255 + 0.5f), static_cast<int>(colour->a * 255 + 0.5f)};
    };
    using Rgba = std::array<int, 4>;
    EXPECT_EQ(rgb("#12a594"), (Rgba{0x12, 0xa5, 0x94, 255}));
    EXPECT_EQ(rgb("#FFB224"), (Rgba{0xff, 0xb2, 0x24, 255}));
    EXPECT_EQ(rgb("#12a59400"), (Rgba{0x12, 0xa5, 0x94, 255})) << "alpha is never read";
    EXPECT_EQ(rgb("#12a594zz"), (Rgba{0x12, 0xa5, 0x94, 255})) << "the last pair is not read";
    // Unlike the form, this reading does not trim, so a blank at either end is refused. The last
    // text has a two-byte character and is seven bytes long like a valid colour, so a length check
    // alone would let it through. Its literal is split to keep the digits out of the hex escape.
    for (const char* bad :
         {"", "#", "12a594", "#12a59", "#12a5941", " #12a594", "#12a594 ", "#12 594", "#12a5g4",
          "#1\xc3\xa9"
          "594"}) {
        EXPECT_FALSE(rgb(bad).has_value()) << bad;
    }
}

TEST(LabelEditorTest, TheListStaysSortedAndTheEditorFollowsIt) {
    SettingsState settings;
    // Each created in the editor: its answer puts it there.
    for (const char* name : {"ab", "a_b", "a0", "a.b", "a-b"}) {
        new_label(settings);
        // A copy of the form as it was sent. upsert_label changes settings, so a pointer to
        // settings.label_form itself would change along with it.
        const LabelForm sent = settings.label_form;
        upsert_label(settings, named(name), 1, &sent);
    }
    std::vector<std::string> names;
    for (const LabelRow& row : settings.labels) {
        names.push_back(row.label.name);
    }
    // The order is by byte value, not as in a dictionary: '-', '.', '0', '_', 'b'. The names were
    // added in exactly the reverse order, so each one had to go to the front. The last one created
    // is the one left selected.
    EXPECT_EQ(names, (std::vector<std::string>{"a-b", "a.b", "a0", "a_b", "ab"}));
    EXPECT_EQ(settings.selected_label, "a-b");

    // Replacing the row of a name keeps one row, with the new count; the editor holding it
    // shows the stored label.
    select_label(settings, "a0");
    settings.confirm_delete_label = true;
    upsert_label(settings, named("a0", "#e5484d"), 7);
    EXPECT_EQ(settings.labels.size(), 5u);
    EXPECT_EQ(selected_label_entry(settings)->torrent_count, 7u);
    EXPECT_EQ(settings.label_form.texts[static_cast<int>(LabelField::Colour)], "#e5484d");
    // The form and its loaded copy must both take the stored label; if only one did, the editor
    // would differ from what it had loaded.
    EXPECT_EQ(settings.label_form, settings.label_form_loaded);
    EXPECT_FALSE(settings.confirm_delete_label);

    // A reload that still holds the label keeps the form as edited; one without it empties it.
    settings.label_form.texts[static_cast<int>(LabelField::Colour)] = "#000000";
    replace_labels(settings, {LabelRow{named("a0"), 2}});
    EXPECT_EQ(settings.label_form.texts[static_cast<int>(LabelField::Colour)], "#000000");
    replace_labels(settings, {LabelRow{named("tv"), 0}});
    EXPECT_FALSE(settings.selected_label.has_value());
    EXPECT_EQ(settings.label_form, LabelForm{});

    // A label being created survives a reload.
    settings.creating_label = true;
    // No label is selected at this point, so creating_label is what keeps the coming reload from
    // emptying the form.
    settings.label_form.texts[0] = "new";
    replace_labels(settings, {});
    EXPECT_TRUE(settings.creating_label);
    EXPECT_EQ(settings.label_form.texts[0], "new");

    // Forgetting the selected label empties the editor and withdraws the question.
    replace_labels(settings, {LabelRow{named("tv"), 0}, LabelRow{named("x"), 0}});
    settings.creating_label = false;
    settings.selected_label = "tv";
    settings.confirm_delete_label = true;
    forget_label(settings, "tv");
    // The row x must remain: only the named label leaves the list.
    EXPECT_EQ(settings.labels.size(), 1u);
    EXPECT_FALSE(settings.selected_label.has_value());
    EXPECT_FALSE(settings.confirm_delete_label);
}

}  // namespace
}  // namespace quillet
