// The Notifications tab's section: loading, the checks in their order, the written table, the
// channel selections, and a save and a test delivery against the test daemon.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../app/core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "settings/document_sections.hpp"
#include "settings/notify_section.hpp"
#include "settings/row_fields.hpp"

namespace quillet::testing {
namespace {

// Returns the loader's error text, or the word "loaded" when the text is accepted. A text that
// should be refused but loads then shows up as a plain string mismatch against the expected
// message.
std::string load_error(std::string_view text) {
    Result<NotifyForm> form = load_notify_form(text);
    return form.ok() ? "loaded" : form.error();
}

// Loads a text that is expected to be valid. The failure is recorded with EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value. A default form is handed back
// in that case, so the caller never dereferences a result that holds an error.
NotifyForm loaded(std::string_view text) {
    Result<NotifyForm> form = load_notify_form(text);
    EXPECT_TRUE(form.ok()) << form.error();
    return form.ok() ? *form : NotifyForm{};
}

// Parses the text, writes the form into the document and returns the printed result. A refusal
// comes back as "error: " plus the message, so one string comparison covers both outcomes.
std::string written(const NotifyForm& form, std::string_view text) {
    Result<TomlDocument> document = TomlDocument::parse(text);
    EXPECT_TRUE(document.ok());
    Result<void> result = write_notify(form, *document);
    if (!result.ok()) {
        // A refused write must leave the document as it was parsed. Checking it here gives each
        // refusal that goes through this helper the same guarantee.
        EXPECT_EQ(document->print(), text);
        return "error: " + result.error();
    }
    return document->print();
}

// The translated refusal of a plain-http API base.
std::string https_message(std::string_view n) {
    // Goes through the same translation lookup as the form check, so the comparison does not
    // depend on which language is active. The row number is passed as text and fills the {}
    // placeholder.
    return tr_fmt("Telegram {}: api_base must use https", {n});
}

// Builds a row through the field setter, leaving the other fields at the defaults of TelegramRow.
// The texts are stored as given, so a test can pass blanks around them and see what the writer
// does with them.
TelegramRow chat(std::string token, std::string id) {
    TelegramRow row;
    set_telegram_field(row, TelegramField::BotToken, std::move(token));
    set_telegram_field(row, TelegramField::ChatId, std::move(id));
    return row;
}

// The webhook counterpart of chat(): just the URL is set, so the timeout, events and enabled flag
// keep their defaults.
WebhookRow webhook(std::string url) {
    WebhookRow row;
    set_feed_or_webhook_field(row, WebhookField::Url, std::move(url));
    return row;
}

TEST(NotifySection, LoadsDefaultsTypesAndIntegerIds) {
    const NotifyForm defaults = loaded("");
    EXPECT_EQ(defaults, NotifyForm{});
    EXPECT_TRUE(defaults.enabled);
    // These are texts, not numbers, because the form holds what the entry fields show. The first
    // slot is the digest event count and the fifth the time zone; an empty text stands for a key
    // with no value.
    EXPECT_EQ(defaults.digest, (std::array<std::string, 6>{"10", "30", "", "", "UTC", ""}));
    EXPECT_EQ(written(defaults, "x = 1\n"), "x = 1\n");  // nothing edited: nothing written

    // Mixes wrong types with valid but unusual values. A wrong type does not fail the load:
    // digest_events as a string falls back to "10", and the 3 inside the events array is skipped.
    // An explicit empty timezone is different: it has the right type, so it stays empty instead of
    // becoming "UTC".
    const NotifyForm form = loaded(
        "[notify]\nenabled = false\ndigest_events = \"5\"\ntimezone = \"\"\n"
        "[[notify.webhook]]\nurl = \"https://h\"\nevents = [\"added\", 3, \"error\"]\n"
        "timeout_ms = 250\n"
        "[[notify.telegram]]\nbot_token = \"t\"\nchat_id = -100123\nmessage_thread_id = 7\n"
        "events = \"added\"\n");
    EXPECT_FALSE(form.enabled);
    EXPECT_EQ(digest_field_text(form, DigestField::DigestEvents), "10");
    EXPECT_EQ(digest_field_text(form, DigestField::Timezone), "");
    ASSERT_EQ(form.webhooks.size(), 1u);
    // The array is joined with ", " into one editable text, so ["added", 3, "error"] becomes
    // "added, error".
    EXPECT_EQ(webhook_field_text(form.webhooks[0], WebhookField::Events), "added, error");
    EXPECT_EQ(webhook_field_text(form.webhooks[0], WebhookField::TimeoutMs), "250");
    ASSERT_EQ(form.telegram.size(), 1u);
    const TelegramRow& c = form.telegram[0];
    // The id is an integer in the TOML and becomes text in the form, sign included.
    EXPECT_EQ(telegram_field_text(c, TelegramField::ChatId), "-100123");
    EXPECT_EQ(telegram_field_text(c, TelegramField::MessageThreadId), "7");
    // The chat's events key is a string instead of an array, so it is read as no events at all.
    EXPECT_EQ(telegram_field_text(c, TelegramField::Events), "");
    EXPECT_EQ(telegram_field_text(c, TelegramField::ApiBase), kTelegramApiBase);
    // Loading tolerates the empty time zone, but writing does not. The problem is reported at save
    // time, and the helper confirms that the document stays empty.
    EXPECT_EQ(written(form, ""), "error: Notification timezone must not be empty");

    // Inline forms are refused even where their content would make sense: notify has to be a real
    // table, and webhook and telegram have to be [[...]] arrays of tables.
    EXPECT_EQ(load_error("notify = { enabled = true }\n"), "notify must be a table");
    EXPECT_EQ(load_error("[notify]\nwebhook = [{ url = \"x\" }]\n"),
              "notify.webhook must be an array of tables");
    EXPECT_EQ(load_error("[notify]\ntelegram = \"x\"\n"),
              "notify.telegram must be an array of tables");
}

// Runs the form check over a table of forms. Most entries break one field and expect its message;
// a few break two fields and so pin down which check runs first.
TEST(NotifySection, ChecksComeInTheirOrder) {
    struct Case {
        std::string name;
        NotifyForm form;
        std::string expected;  // empty: passes
    };
    // Starts from a default form and applies one change, so that a form can be written as a single
    // expression inside the case table.
    const auto with = [](auto change) {
        NotifyForm form;
        change(form);
        return form;
    };
    // One webhook with a valid URL and the given timeout text, so the timeout is the one thing
    // that can fail. An empty expected text stays empty, meaning the form passes; otherwise the
    // row prefix "Webhook 1: " is added.
    const auto timeout_case = [&](std::string timeout, std::string expected) {
        return Case{"webhook timeout " + timeout, with([timeout](NotifyForm& f) {
                        WebhookRow row = webhook("https://h");
                        set_feed_or_webhook_field(row, WebhookField::TimeoutMs, timeout);
                        f.webhooks.push_back(row);
                    }),
                    expected.empty() ? "" : "Webhook 1: " + expected};
    };
    // Puts a valid chat in front of the changed one, so the message must name row 2. This shows
    // that rows are counted from 1 and that a good row does not end the scan. The two api_base
    // messages are looked up through the translation; the others are compared as plain English
    // text.
    const auto chat_case = [&](std::string name, TelegramField field, std::string text,
                               std::string expected) {
        return Case{name, with([=](NotifyForm& f) {
                        // The token and id are already valid, so a failure can come only from the
                        // field that is set next.
                        TelegramRow row = chat("t", "1");
                        set_telegram_field(row, field, text);
                        f.telegram = {chat("t", "1"), row};
                    }),
                    expected.empty()                        ? ""
                    : expected == "api_base must use https" ? https_message("2")
                    : expected == "api_base is not a valid URL"
                        ? tr_fmt("Telegram {}: api_base is not a valid URL", {"2"})
                        : "Telegram 2: " + expected};
    };
    // The two messages separate text that is not accepted as a number from a number outside the
    // limits. "99" and "60001" are numbers out of range, while "", "-200", "200ms" and a 25-digit
    // number do not get as far as the range test.
    const std::string range = "timeout must be between 100 and 60000 ms";
    const std::string whole = "timeout must be a whole number";
    const std::vector<Case> cases = {
        timeout_case("100", ""),
        timeout_case("60000", ""),
        timeout_case("+5000", ""),
        timeout_case("99", range),
        timeout_case("60001", range),
        timeout_case("", whole),
        timeout_case("-200", whole),
        timeout_case("200ms", whole),
        timeout_case("1234567890123456789012345", whole),
        chat_case("token", TelegramField::BotToken, "  ", "bot token must not be empty"),
        chat_case("chat id", TelegramField::ChatId, "", "chat id must not be empty"),
        chat_case("ftp", TelegramField::ApiBase, "ftp://x", "API base must be http(s)"),
        chat_case("upper", TelegramField::ApiBase, "HTTPS://x", "API base must be http(s)"),
        chat_case("empty base", TelegramField::ApiBase, "", "API base must be http(s)"),
        chat_case("plain http", TelegramField::ApiBase, "http://api.example.com",
                  "api_base must use https"),
        chat_case("bare http", TelegramField::ApiBase, "http://", "api_base must use https"),
        chat_case("loopback", TelegramField::ApiBase, "http://127.0.0.1:8081/bot", ""),
        chat_case("localhost", TelegramField::ApiBase, " http://LocalHost:8081 ", ""),
        chat_case("ipv6 loopback", TelegramField::ApiBase, "http://[::1]:8081", ""),
        chat_case("fake loopback", TelegramField::ApiBase, "http://127.0.0.1.example.com",
                  "api_base must use https"),
        chat_case("userinfo", TelegramField::ApiBase, "http://localhost@evil.example",
                  "api_base must use https"),
        // Loopback is the host the URL parser reads, never a text search.
        chat_case("backslash at", TelegramField::ApiBase, "http://evil.example\\@localhost",
                  "api_base is not a valid URL"),
        chat_case("backslash https", TelegramField::ApiBase, "https://evil.example\\@bots.example",
                  "api_base is not a valid URL"),
        chat_case("blank in host", TelegramField::ApiBase, "https://bots example",
                  "api_base is not a valid URL"),
        chat_case("caret", TelegramField::ApiBase, "https://bots^example",
                  "api_base is not a valid URL"),
        chat_case("loopback prefix", TelegramField::ApiBase, "http://localhost.evil.example",
                  "api_base must use https"),
        chat_case("ipv6 then userinfo", TelegramField::ApiBase, "http://[::1]@evil.example",
                  "api_base must use https"),
        chat_case("fragment", TelegramField::ApiBase, "http://evil.example#@localhost",
                  "api_base must use https"),
        chat_case("query", TelegramField::ApiBase, "http://evil.example?@localhost/",
                  "api_base must use https"),
        chat_case("credentials on loopback", TelegramField::ApiBase,
                  "http://u:p@localhost:8081/bot", ""),
        chat_case("long ipv6 loopback", TelegramField::ApiBase, "http://[0:0:0:0:0:0:0:1]/x", ""),
        chat_case("path is the daemon's", TelegramField::ApiBase, "https://bots.example/a\\b", ""),
        chat_case("bare https", TelegramField::ApiBase, "https://", ""),
        chat_case("telegram timeout", TelegramField::TimeoutMs, "99", range),
        chat_case("event", TelegramField::Events, " added , ,Finished", "unknown event Finished"),
        chat_case("complete", TelegramField::Events, "complete", "unknown event complete"),
        {"telegram before webhook", with([](NotifyForm& f) {
             // Both rows are invalid here. The chat's message is the one returned, so chats are
             // checked ahead of webhooks.
             f.webhooks = {webhook("")};
             f.telegram = {chat("", "1")};
         }),
         "Telegram 1: bot token must not be empty"},
        {"timezone before webhook", with([](NotifyForm& f) {
             // The webhook is invalid as well, yet the time zone is reported, so it too comes
             // ahead of the webhooks. A time zone made of one blank counts as empty.
             f.webhooks = {webhook("")};
             set_digest_field(f, DigestField::Timezone, " ");
         }),
         "Notification timezone must not be empty"},
        {"digest letter",
         with([](NotifyForm& f) { set_digest_field(f, DigestField::DigestEvents, "x"); }),
         "Scheduler/notify digest events must be a whole number"},
        {"digest too large", with([](NotifyForm& f) {
             // One more than the largest signed 64-bit value, 9223372036854775807. It is reported
             // as not being a whole number, and there is no separate overflow message.
             set_digest_field(f, DigestField::DigestWindowSecs, "9223372036854775808");
         }),
         "Scheduler/notify digest window must be a whole number"},
        {"webhook scheme", with([](NotifyForm& f) { f.webhooks = {webhook("ftp://h")}; }),
         "Webhook 1: URL must be http(s)"},
    };
    // The case name is attached to the failure, since several cases share the same expected
    // message.
    for (const Case& c : cases) {
        const Result<void> checked = check_notify_form(c.form);
        EXPECT_EQ(checked.ok() ? "" : checked.error(), c.expected) << c.name;
    }
}

TEST(NotifySection, WritesTheTableKeepingSecretsAsTyped) {
    // The header comment, the unknown key future and the table after it are there to show that a
    // write leaves them in place.
    const std::string text = "[notify] # old\nfuture = 1\n\n[other]\nx = 1\n";
    NotifyForm form = loaded(text);
    // Each text has blanks around it to show which ones are trimmed. The URL, chat id, label and
    // quiet start are trimmed on writing; the secret and the bot token keep their blanks, because
    // a blank can be part of them.
    WebhookRow hook = webhook(" https://user:pw@h.example/path ");
    set_feed_or_webhook_field(hook, WebhookField::Secret, " s3cret ");
    // The blank piece is dropped and the names are trimmed, but the repeated "added" is kept, so
    // the result is ["added", "error", "added"].
    set_feed_or_webhook_field(hook, WebhookField::Events, " added , ,error, added");
    set_feed_or_webhook_field(hook, WebhookField::TimeoutMs, "+250");
    hook.enabled = false;
    form.webhooks = {hook};
    TelegramRow c = chat(" 123:ABC ", " -100 ");
    set_telegram_field(c, TelegramField::Label, " Filmek ");
    form.telegram = {c};
    set_digest_field(form, DigestField::DigestEvents, " 0 ");
    // The largest integer that fits a signed 64-bit value must come through with no digit lost.
    set_digest_field(form, DigestField::DigestWindowSecs, "9223372036854775807");
    set_digest_field(form, DigestField::QuietStart, " 23:00 ");
    // Known keys follow the existing ones, and the two arrays land inside the notify block, ahead
    // of [other]. Texts left empty produce no key, which is why the chat has no message_thread_id
    // or events. The chat id is written as a string even though it looks like a number.
    EXPECT_EQ(written(form, text),
              "[notify] # old\nfuture = 1\nenabled = true\ndigest_events = 0\n"
              "digest_window_secs = 9223372036854775807\nquiet_start = \"23:00\"\n"
              "timezone = \"UTC\"\n\n"
              "[[notify.webhook]]\nurl = \"https://user:pw@h.example/path\"\n"
              "secret = \" s3cret \"\nevents = [\"added\", \"error\", \"added\"]\n"
              "enabled = false\ntimeout_ms = 250\n\n"
              "[[notify.telegram]]\nbot_token = \" 123:ABC \"\nchat_id = \"-100\"\n"
              "label = \"Filmek\"\nenabled = true\napi_base = \"https://api.telegram.org\"\n"
              "timeout_ms = 5000\n\n[other]\nx = 1\n");
    // The list title shows the host without the credentials.
    EXPECT_EQ(webhook_title(hook), "h.example");
    // Without a scheme the title is still the part before the first slash.
    EXPECT_EQ(webhook_title(webhook("h.example/x")), "h.example");
    // A scheme with nothing after it has no host to show, so it gets the same placeholder as an
    // empty URL.
    EXPECT_EQ(webhook_title(webhook("https://")), "(no URL)");
    EXPECT_EQ(webhook_title(webhook("")), "(no URL)");
    // A query, where tokens live, is hidden as in the feed list.
    for (const auto& [url, title] : std::initializer_list<std::pair<const char*, const char*>>{
             {"https://user:pw@hooks.example.net?token=SECRET", "hooks.example.net?\u2026"},
             {"https://h.example?a=/b", "h.example?\u2026"},
             {"https://u@h.example?q=a@b", "h.example?\u2026"},
             {"https://h.example:8443/p?x=1", "h.example:8443"},
             {"https://h.example#k=SECRET", "h.example"},
             {"https://h.example?", "h.example?"}}) {
        EXPECT_EQ(webhook_title(webhook(url)), title) << url;
    }
}

// Combines the application fixture with gtest's base class. gtest builds a new object for each
// test, so no form, selection or stored configuration carries over between them.
struct NotifyFlowTest : CoreFixture, ::testing::Test {
    TestDaemon daemon;

    // Returns a copy of the configuration text the daemon holds, which lets a test compare what
    // was really saved and not just what the form shows.
    std::string stored() {
        return daemon.with_state([](DaemonState& s) { return s.config_toml; });
    }
};

TEST_F(NotifyFlowTest, SelectionsFollowAddRemoveAndTheOtherList) {
    // Adding a webhook selects it, and a field change goes to the selected row. The loop therefore
    // fills rows 0, 1 and 2 with h0, h1 and h2 without selecting them explicitly.
    for (int i = 0; i < 3; ++i) {
        send(Message::AddWebhookClicked{});
        send(Message::WebhookFieldChanged{WebhookField::Url, "https://h" + std::to_string(i)});
    }
    send(Message::AddTelegramClicked{});
    // Adding a chat takes the selection away from the webhook list.
    EXPECT_EQ(app.settings.selected_webhook, std::nullopt);
    send(Message::AddWebhookClicked{});  // leaves the chat selected
    EXPECT_EQ(app.settings.selected_telegram, std::optional<std::uint64_t>(0));
    EXPECT_EQ(app.settings.selected_webhook, std::optional<std::uint64_t>(3));
    // Row 3 was the last one, so after its removal the selection moves back to the new last row,
    // 2. The chat is selected at the same time but is not touched by this message.
    send(Message::RemoveWebhookClicked{});
    send(Message::WebhookSelected{9});  // past the end: nothing
    EXPECT_EQ(app.settings.selected_webhook, std::optional<std::uint64_t>(2));
    // Selecting a webhook clears the chat selection, unlike adding one.
    send(Message::WebhookSelected{1});
    EXPECT_EQ(app.settings.selected_telegram, std::nullopt);
    // Removes h1 from the middle. The selection stays at index 1, where h2 has moved up, so the
    // index is unchanged but the row behind it is a different one.
    send(Message::RemoveWebhookClicked{});
    EXPECT_EQ(app.settings.selected_webhook, std::optional<std::uint64_t>(1));
    EXPECT_EQ(webhook_field_text(app.settings.notify.webhooks[1], WebhookField::Url), "https://h2");
    send(Message::RemoveWebhookClicked{});
    EXPECT_EQ(app.settings.selected_webhook, std::optional<std::uint64_t>(0));
    // Choosing the chat leaves no webhook selected, so the field change that follows has no target
    // and must not fall through to row 0.
    send(Message::TelegramSelected{0});
    send(Message::WebhookFieldChanged{WebhookField::Url, "dropped"});
    EXPECT_EQ(webhook_field_text(app.settings.notify.webhooks[0], WebhookField::Url), "https://h0");
    // The list is now empty, and the selection has to become empty too, because index 0 would
    // point past its end.
    send(Message::RemoveTelegramClicked{});
    EXPECT_EQ(app.settings.selected_telegram, std::nullopt);
    EXPECT_TRUE(app.settings.notify.telegram.empty());
}

TEST_F(NotifyFlowTest, ASaveChangesOnlyTheNotifyTableAndTheTestRefreshesTheOutbox) {
    // The trailing comment and the key outside the table are there to show that a save edits the
    // text in place and does not rebuild it.
    const std::string config = "bind = \"127.0.0.1:50051\" # mine\n\n[notify]\nenabled = true\n";
    daemon.set_config(config, 4);
    quillet::v1::GetNotificationStatusResponse status;
    // Three different numbers, so that a mix-up between the counters would show when the status is
    // compared below.
    status.set_pending(3);
    status.set_dead(1);
    status.set_channels(2);
    quillet::v1::SendTestNotificationResponse queued;
    queued.set_queued(2);
    // The prepared replies are stored as serialized messages under the method's name, and they
    // answer later calls to that method.
    daemon.with_state([&](DaemonState& s) {
        s.canned["GetNotificationStatus"] = status.SerializeAsString();
        s.canned["SendTestNotification"] = queued.SerializeAsString();
        return 0;
    });
    connect(daemon);
    send(Message::OpenSettings{});
    // The configuration has to be loaded before the edits start, since the form is filled from it.
    settle();
    send(Message::AddTelegramClicked{});
    send(Message::TelegramFieldChanged{TelegramField::BotToken, "1:A"});
    send(Message::TelegramFieldChanged{TelegramField::ChatId, "42"});
    // A valid URL that is neither https nor loopback, so the form check refuses the save.
    send(Message::TelegramFieldChanged{TelegramField::ApiBase, "http://bots.example"});
    send(Message::SaveConfigClicked{});
    settle();
    EXPECT_EQ(app.settings.error, std::optional<std::string>(https_message("1")));
    // The refusal happens before anything is stored: the daemon's text is still the one it started
    // with.
    EXPECT_EQ(stored(), config);
    // Just the refused field is typed again. The token and the chat id are expected in the saved
    // text, so the failed save must have kept the form.
    send(Message::TelegramFieldChanged{TelegramField::ApiBase, "https://bots.example"});
    send(Message::SaveConfigClicked{});
    settle();
    // No digest field was edited and no digest key appears. The chat is added after the existing
    // lines, with its defaults for enabled and timeout_ms written out.
    EXPECT_EQ(stored(),
              "bind = \"127.0.0.1:50051\" # mine\n\n[notify]\nenabled = true\n\n"
              "[[notify.telegram]]\nbot_token = \"1:A\"\nchat_id = \"42\"\nenabled = true\n"
              "api_base = \"https://bots.example\"\ntimeout_ms = 5000\n");

    send(Message::SendTestNotificationClicked{});
    // The progress text is set as soon as the click is handled, before the daemon's answer has
    // been processed.
    EXPECT_EQ(app.settings.work.progress, "Queueing a test delivery...");
    settle();
    EXPECT_EQ(app.settings.notice, "Queued 2 test delivery(ies)");
    // The outbox counters were not asked for by the test itself; they arrive because a test
    // delivery is followed by a status request.
    EXPECT_EQ(app.settings.notify_status, (NotifyStatus{3, 1, 2}));

    // Replaces the prepared answer for the next call, so the second test delivery fails.
    daemon.next_reply("SendTestNotification",
                      Reply::status(grpc::StatusCode::INTERNAL, "outbox full"));
    send(Message::SendTestNotificationClicked{});
    settle();
    EXPECT_EQ(app.settings.error,
              std::optional<std::string>("Notification test: Internal: outbox full"));
    // The status is requested after a failed delivery as well, so the counters on screen do not
    // depend on the test succeeding.
    EXPECT_EQ(daemon.call_methods().back(), "GetNotificationStatus");
}

}  // namespace
}  // namespace quillet::testing
