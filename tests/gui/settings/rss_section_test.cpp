// The RSS tab's section: loading, the checks in their order, the written table, the feed
// preview and status against the test daemon.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../app/core_fixture.hpp"
#include "app/handlers.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/document_sections.hpp"
#include "settings/rss_section.hpp"

namespace quillet::testing {
namespace {

// Slot 0 of the texts is the URL. The remaining three stay empty and the row keeps its default
// enabled flag.
RssFeedRow feed(std::string url) {
    RssFeedRow row;
    row.texts[0] = std::move(url);
    return row;
}

// Works on a freshly parsed document and turns a refusal into an "error: " string, after checking
// that the refused write changed nothing in the document.
std::string written(const RssForm& form, std::string_view text) {
    Result<TomlDocument> document = TomlDocument::parse(text);
    EXPECT_TRUE(document.ok());
    Result<void> result = write_rss(form, *document);
    if (!result.ok()) {
        EXPECT_EQ(document->print(), text);
        return "error: " + result.error();
    }
    return document->print();
}

TEST(RssSection, LoadsAndRefusesWhatItCannotHold) {
    EXPECT_EQ(*load_rss_form(""), RssForm{});
    // A poll_secs of 0 loads as an empty text. The URL keeps its blanks, since trimming is left to
    // the writer. The wrongly typed enabled and label fall back to their defaults, true and empty,
    // without failing the load.
    const Result<RssForm> form = load_rss_form(
        "[rss]\nenabled = true\npoll_secs = 0\n[[rss.feed]]\nurl = \" https://a \"\n"
        "enabled = \"no\"\nlabel = 3\n");
    ASSERT_TRUE(form.ok());
    EXPECT_TRUE(form->enabled);
    EXPECT_EQ(form->poll_secs, "");
    ASSERT_EQ(form->feeds.size(), 1u);
    EXPECT_EQ(form->feeds[0].texts, (std::array<std::string, 4>{" https://a ", "", "", ""}));
    EXPECT_TRUE(form->feeds[0].enabled);
    // A number inside quotes is not converted; the same digits as a TOML integer are kept as text.
    EXPECT_EQ(load_rss_form("[rss]\npoll_secs = \"300\"\n")->poll_secs, "");
    EXPECT_EQ(load_rss_form("[rss]\npoll_secs = 300\n")->poll_secs, "300");
    EXPECT_EQ(load_rss_form("rss = { enabled = true }\n").error(), "rss must be a table");
    EXPECT_EQ(load_rss_form("[rss]\nfeed = [{ url = \"https://a\" }]\n").error(),
              "rss.feed must be an array of tables");
}

TEST(RssSection, ChecksComeInTheirOrder) {
    const std::string poll(tr("RSS poll interval must be a whole number of seconds (at least 60)"));
    // Fills in the row number after translation. Rows are counted from 1, so the second URL in a
    // case is row 2.
    const auto row_message = [](const char* text, int n) {
        return tr_fmt(text, {std::to_string(n)});
    };
    // One form described by its parts. An empty expected text means that the form must pass.
    struct Case {
        bool enabled;
        std::vector<std::string> urls;
        std::string poll;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {true, {}, "", std::string(tr("RSS: add at least one feed or turn the watcher off"))},
        {false, {}, "60", ""},
        {false, {}, " +120 ", ""},
        {false, {}, "59", poll},
        {false, {}, "-60", poll},
        {false, {}, "1.5", poll},
        {false, {}, "1e3", poll},
        {false, {}, "18446744073709551616", poll},
        {false, {"https://a", "  "}, "", row_message("RSS row {}: feed URL must not be empty", 2)},
        {false, {"https://a", " https://a "}, "", row_message("RSS row {}: duplicate feed URL", 2)},
        {false,
         {"https://a", "HTTPS://a"},
         "",
         row_message("RSS row {}: feed URL must start with http:// or https://", 2)},
        {false, {"http://"}, "59", poll},
    };
    for (const Case& c : cases) {
        RssForm form;
        form.enabled = c.enabled;
        form.poll_secs = c.poll;
        for (const std::string& url : c.urls) {
            form.feeds.push_back(feed(url));
        }
        const Result<void> checked = check_rss_form(form);
        EXPECT_EQ(checked.ok() ? "" : checked.error(), c.expected) << c.poll;
    }
}

TEST(RssSection, WritesTheChangedKeysOrRemovesTheTable) {
    // The comment inside the table and the key extra are not part of the form, so they show what a
    // write has to leave alone.
    const std::string text =
        "# feeds\n[rss]\n# inside\nenabled = true\nextra = 1\n\n[other]\nx = 1\n";
    RssForm form = *load_rss_form(text);
    form.poll_secs = " +120 ";
    RssFeedRow row = feed(" https://a/feed.xml ");
    // A text of blanks counts as empty and gets no key, whereas the filter in the last slot is
    // trimmed and written.
    row.texts[1] = "  ";
    row.texts[3] = " 2160p ";
    form.feeds = {row};
    // The existing enabled line stays where it was, poll_secs joins after the last key, and the
    // feed array is placed before [other].
    EXPECT_EQ(
        written(form, text),
        "# feeds\n[rss]\n# inside\nenabled = true\nextra = 1\npoll_secs = 120\n\n[[rss.feed]]\n"
        "url = \"https://a/feed.xml\"\nfilter = \"2160p\"\nenabled = true\n\n"
        "[other]\nx = 1\n");
    // This is 2^63, one more than a signed 64-bit TOML integer can hold. The form check lets it
    // through, because the message here is the writer's own and not the one about the poll
    // interval.
    form.poll_secs = "9223372036854775808";
    EXPECT_EQ(written(form, text), "error: rss.poll_secs is larger than TOML can store");
    // A form that holds nothing removes the table with the comment above its header, unless the
    // table holds keys of its own.
    EXPECT_EQ(written(RssForm{}, text),
              "# feeds\n[rss]\n# inside\nenabled = false\nextra = 1\n\n[other]\nx = 1\n");
    // With no key of its own in the table, the whole block disappears, including the "# feeds"
    // line above it.
    EXPECT_EQ(written(RssForm{}, "# feeds\n[rss]\nenabled = true\n\n[other]\nx = 1\n"),
              "[other]\nx = 1\n");
}

TEST(RssSection, DurationsAreShortAndNeverNegative) {
    struct Case {
        std::int64_t ago;
        const char* expected;
    };
    // The values sit on both sides of each unit change and show that durations are rounded down:
    // 3599 seconds is "59 min" and 3600 is "1 h".
    for (const Case& c :
         {Case{59, "59 s"}, Case{60, "1 min"}, Case{3599, "59 min"}, Case{3600, "1 h"},
          Case{86399, "23 h"}, Case{86400, "1 d"}, Case{-30, "0 s"}}) {
        // The current time is fixed at 1,000,000 and the start is computed from it. For -30 the
        // start is 1,000,030, half a minute in the future, which must give "0 s" and not a huge
        // number from an unsigned subtraction.
        EXPECT_EQ(format_duration_short(static_cast<std::uint64_t>(1'000'000 - c.ago), 1'000'000),
                  c.expected);
    }
    // The query is replaced by an ellipsis, so a key carried in a feed address does not appear on
    // screen.
    EXPECT_EQ(url_for_display("https://t.example/rss?passkey=secret"),
              "https://t.example/rss?\u2026");
}

struct RssFlowTest : CoreFixture, ::testing::Test {
    TestDaemon daemon;
    // Runs before each test of the fixture. The configuration is set before connecting and opening
    // the settings, so the tests begin with a loaded form that holds one feed and a watcher that
    // is off.
    RssFlowTest() {
        daemon.set_config("[rss]\nenabled = false\n[[rss.feed]]\nurl = \"https://a\"\n", 2);
        connect(daemon);
        send(Message::OpenSettings{});
        settle();
    }
};

TEST_F(RssFlowTest, APreviewShowsTheDaemonsItemsAndAFailureKeepsTheForm) {
    quillet::v1::PreviewRssFeedResponse preview;
    // Larger than the one item added below, so the check on the total shows that it is taken from
    // the reply and not counted from the items.
    preview.set_total(25);
    auto* item = preview.add_items();
    item->set_title("Show S01E01 2160p");
    item->set_matched(true);
    daemon.with_state([&](DaemonState& s) {
        s.canned["PreviewRssFeed"] = preview.SerializeAsString();
        return 0;
    });
    send(Message::RssFeedSelected{0});
    // The leading blank is intentional: the preview target and the form must both keep the filter
    // exactly as typed.
    send(Message::RssFeedFieldChanged{RssFeedField::Filter, " 2160p"});
    send(Message::PreviewRssFeedClicked{});
    // Checked before settling, while the request is still open; the flag has to drop again once
    // the answer is in.
    EXPECT_TRUE(app.settings.work.rss_preview.loading);
    settle();
    EXPECT_FALSE(app.settings.work.rss_preview.loading);
    ASSERT_TRUE(app.settings.work.rss_preview.feed);
    EXPECT_EQ(app.settings.work.rss_preview.feed->total, 25u);
    ASSERT_EQ(app.settings.work.rss_preview.feed->items.size(), 1u);
    EXPECT_EQ(app.settings.work.rss_preview.feed->items[0].title, "Show S01E01 2160p");
    // The target records the URL and filter the preview was made for, so the result can be matched
    // to its request even if the form is edited later.
    EXPECT_EQ(app.settings.work.rss_preview.target,
              (std::optional<std::pair<std::string, std::string>>({"https://a", " 2160p"})));

    daemon.next_reply("PreviewRssFeed", Reply::status(grpc::StatusCode::INTERNAL, "bad feed"));
    send(Message::PreviewRssFeedClicked{});
    settle();
    // A failed preview reports its error next to the preview. The general settings error stays
    // empty, and the items of the earlier preview are removed so they cannot be mistaken for a new
    // result.
    EXPECT_EQ(app.settings.work.rss_preview.error,
              std::optional<std::string>("Internal: bad feed"));
    EXPECT_FALSE(app.settings.work.rss_preview.feed);
    EXPECT_EQ(rss_feed_field_text(app.settings.rss.feeds[0], RssFeedField::Filter), " 2160p");
    EXPECT_EQ(app.settings.error, std::nullopt);
}

// A preview is of the daemon it was read from: a new connection, to the same address too,
// shows none until it is asked for again.
TEST_F(RssFlowTest, APreviewEndsWithItsConnection) {
    quillet::v1::PreviewRssFeedResponse preview;
    preview.set_total(3);
    daemon.set_canned("PreviewRssFeed", preview);
    send(Message::RssFeedSelected{0});
    send(Message::PreviewRssFeedClicked{});
    settle();
    ASSERT_TRUE(app.settings.work.rss_preview.feed);
    // Connects again to the same address, so a change of address cannot be what clears the
    // preview.
    runtime.spawn(connect_to(app, daemon.target(), false));
    settle();
    // Without this check a failed reconnect could also empty the preview, and the expectations
    // below would pass for the wrong reason.
    ASSERT_EQ(app.connection_state, ConnectionState::Connected) << app.status;
    EXPECT_FALSE(app.settings.work.rss_preview.feed);
    EXPECT_FALSE(app.settings.work.rss_preview.target);
    EXPECT_FALSE(app.settings.work.rss_preview.loading);
}

TEST_F(RssFlowTest, AStatusLoadClearsOnlyAnEarlierStatusError) {
    // Affects one call. Choosing the section starts a status load, so the first choice fails and
    // the second gets a normal answer that clears the error.
    daemon.next_reply("GetRssStatus", Reply::status(grpc::StatusCode::INTERNAL, "down"));
    send(Message::SettingsSectionSelected{SettingsSection::Rss});
    settle();
    EXPECT_EQ(app.settings.error, std::optional<std::string>("rss: Internal: down"));
    send(Message::SettingsSectionSelected{SettingsSection::Rss});
    settle();
    EXPECT_EQ(app.settings.error, std::nullopt);

    // Turning the watcher on and then removing its last feed makes a form that the check refuses,
    // which is how the test gets an error that does not come from the status load.
    send(Message::RssWatcherToggled{true});
    send(Message::RemoveRssFeedClicked{});  // nothing selected: nothing removed
    send(Message::RssFeedSelected{0});
    send(Message::RemoveRssFeedClicked{});
    EXPECT_EQ(app.settings.selected_feed, std::nullopt);
    send(Message::SaveConfigClicked{});
    settle();
    const std::optional<std::string> refusal = app.settings.error;
    // Makes sure there is an error to preserve; otherwise the last comparison would hold between
    // two empty values.
    ASSERT_TRUE(refusal);
    send(Message::SettingsSectionSelected{SettingsSection::Rss});
    settle();
    // The status load succeeded again, but this error belongs to the refused save, so it must
    // still be visible.
    EXPECT_EQ(app.settings.error, refusal);
}

}  // namespace
}  // namespace quillet::testing
