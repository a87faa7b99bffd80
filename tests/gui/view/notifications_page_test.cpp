// The Notifications tab through real widgets: the channel lists, the editor of the selection,
// the masked secrets and the outbox line.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "settings/notify_form.hpp"
#include "settings_page_fixture.hpp"

namespace quillet::view {
namespace {

// Runs one editing session against a single window and `app`: input goes in through the widgets,
// and the checks read both the labels and `app.settings`. The constructor leaves the tab open, so
// a test starts on it. Later steps build on earlier ones, since the webhook reselected near the
// end is the one added first. After changing the language or `app` directly, the test calls
// `window.sync(app)` before it reads the widgets.
class NotificationsPageTest : public SettingsPageTest {
  protected:
    NotificationsPageTest() {
        set_language(Language::English);
        click(child<QPushButton>(QStringLiteral("settings_tab_5")));
        EXPECT_EQ(app.settings.section, SettingsSection::Notifications);
    }
    // Searches the row's whole subtree, hidden labels included. The comparisons rely on the title
    // coming before the subtitle.
    QStringList row_texts(const QString& name) {
        QStringList texts;
        for (QLabel* label : child<QWidget>(name)->findChildren<QLabel*>()) {
            texts << label->text();
        }
        return texts;
    }
};

TEST_F(NotificationsPageTest, ChannelsAreEditedThroughTheirRowsWithSecretsMasked) {
    EXPECT_TRUE(child<QLabel>(QStringLiteral("channel_hint"))->isVisible());
    EXPECT_EQ(child<QLabel>(QStringLiteral("outbox_line"))->text(), "outbox: -");
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("remove_webhook"))->isEnabled());

    click(child<QPushButton>(QStringLiteral("add_webhook")));
    EXPECT_FALSE(child<QLabel>(QStringLiteral("channel_hint"))->isVisible());
    QLineEdit* url = child<QLineEdit>(QStringLiteral("webhook_field_0"));
    ASSERT_TRUE(url->isVisible());
    url->setFocus();
    QTest::keyClicks(url, "https://me:pw@hooks.example/x");
    // An editor rebuilt on a keystroke would lose the focus in the middle of typing.
    EXPECT_TRUE(url->hasFocus());
    // The title is the host alone: scheme, `me:pw@` and `/x` stay out of the list.
    EXPECT_EQ(row_texts(QStringLiteral("webhook_row_0")),
              (QStringList{"hooks.example", "all events"}));
    QLineEdit* secret = child<QLineEdit>(QStringLiteral("webhook_field_1"));
    QTest::keyClicks(secret, " k ");
    // Blanks around a secret are kept, so all three characters reach the form.
    EXPECT_EQ(webhook_field_text(app.settings.notify.webhooks[0], WebhookField::Secret), " k ");
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);

    click(child<QPushButton>(QStringLiteral("add_telegram")));
    QLineEdit* token = child<QLineEdit>(QStringLiteral("telegram_field_0"));
    ASSERT_TRUE(token->isVisible());
    EXPECT_FALSE(url->isVisible());
    EXPECT_EQ(token->echoMode(), QLineEdit::Password);
    QTest::keyClicks(child<QLineEdit>(QStringLiteral("telegram_field_1")), " -100 ");
    // Here the row drops the blanks: " -100 " is listed as "-100".
    EXPECT_EQ(row_texts(QStringLiteral("telegram_row_0")), (QStringList{"-100", "all events"}));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("telegram_field_5"))->text().toStdString(),
              kTelegramApiBase);

    // Back to the webhook through its row; disabling it marks its subtitle.
    click(child<QPushButton>(QStringLiteral("webhook_row_0")));
    // Selecting in one list clears the selection in the other.
    EXPECT_EQ(app.settings.selected_webhook, std::optional<std::uint64_t>(0));
    EXPECT_EQ(app.settings.selected_telegram, std::nullopt);
    auto* enabled = child<QCheckBox>(QStringLiteral("webhook_enabled"));
    // Aims at the left edge, where the box is drawn, since the centre of a wide widget can miss
    // it.
    QTest::mouseClick(enabled, Qt::LeftButton, {}, QPoint(7, enabled->height() / 2));
    EXPECT_EQ(row_texts(QStringLiteral("webhook_row_0")),
              (QStringList{"hooks.example", "all events \u00b7 disabled"}));
    set_language(Language::Hungarian);
    window.sync(app);
    // Only the disabled mark is translated; "all events" stays English.
    EXPECT_EQ(row_texts(QStringLiteral("webhook_row_0")).last(),
              QString::fromUtf8("all events \u00b7 kikapcsolva"));
    set_language(Language::English);
    window.sync(app);

    // The values are pending, dead and channels, in that order.
    app.settings.notify_status = NotifyStatus{3, 1, 2};
    app.settings.work.busy = true;
    window.sync(app);
    EXPECT_EQ(child<QLabel>(QStringLiteral("outbox_line"))->text(),
              "outbox: 3 pending \u00b7 1 dead \u00b7 2 channel(s)");
    EXPECT_TRUE(is_busy(child<QPushButton>(QStringLiteral("test_notification"))));
    EXPECT_TRUE(is_busy(child<QPushButton>(QStringLiteral("add_webhook"))));
    testing::save_shot(window, "settings_notifications");
}

}  // namespace
}  // namespace quillet::view
