// The dialog frame and layer, the certificate card and the Servers dialog through real widgets.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "screens/dialogs.hpp"
#include "screens/main_window.hpp"
#include "screens/servers_dialog.hpp"
#include "view_fixture.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/styles.hpp"

namespace quillet::view {
namespace {

using testing::ViewTest;

// Sets up GUI state by hand, shows it through a real main window and checks both what the widgets
// show and which messages their clicks and keys send. Two plain tests cover the helpers that split
// a fingerprint and place a dialog; the rest share a window fixture. A test changes `app`, calls
// `window.sync(app)` to carry the change into the widgets, then reads them or acts on them.
// Messages are collected in `sent` and never applied to `app` here, so a click changes nothing on
// screen until the test edits the state and syncs again.
TEST(SplitFingerprint, TwoLinesOnlyForAnEvenNumberOfPieces) {
    std::string pairs;
    for (int i = 0; i < 32; ++i) {
        pairs += (i ? ":" : "") + std::string(i % 2 ? "AB" : "0F");
    }
    const std::string split = split_fingerprint(pairs);
    // The break takes the place of a colon, so the length stays the same: 32 pairs and 31 colons
    // are 95 characters, and the first 16 pairs with their 15 colons fill indexes 0 to 46.
    ASSERT_EQ(split.size(), pairs.size());
    EXPECT_EQ(split[47], '\n');  // 16 pairs, then the break
    EXPECT_EQ(split.substr(0, 47), pairs.substr(0, 47));
    EXPECT_EQ(split.substr(48), pairs.substr(48));

    EXPECT_EQ(split_fingerprint("AB:CD"), "AB\nCD");
    // One piece or three cannot be halved and come back unchanged, as does the empty text. A lone
    // colon separates two empty pieces, which is an even number, so it becomes the break.
    EXPECT_EQ(split_fingerprint("ABCDEF"), "ABCDEF");
    EXPECT_EQ(split_fingerprint("AB:CD:EF"), "AB:CD:EF");
    EXPECT_EQ(split_fingerprint(""), "");
    EXPECT_EQ(split_fingerprint(":"), "\n");
}

TEST(DialogPosition, CentredAndKeptInsideTheWindow) {
    const Size dialog{880, 620};
    // Centring halves the spare room: (1440 - 880) / 2 = 280 and (900 - 620) / 2 = 140.
    EXPECT_EQ(dialog_position({1440, 900}, dialog, {0, 0}), (Point{280, 140}));
    // The offset is added to the centred position and then limited to 0 up to the spare room, here
    // 1440 - 880 = 560 across. A window smaller than the dialog has no spare room, so the dialog
    // is held at the top left corner.
    EXPECT_EQ(dialog_position({1440, 900}, dialog, {5000, -5000}), (Point{560, 0}));
    EXPECT_EQ(dialog_position({600, 400}, dialog, {30, 30}), (Point{0, 0}));
}

// Holds a shown window whose messages go to the base fixture's sink. The base is constructed
// before the member, so `sink()` can be used to initialise `window`. Showing it matters because
// `isVisible()` is false for every child of a hidden window.
class DialogTest : public ViewTest, public quillet::view::testing::FindsWidgets {
  protected:
    DialogTest() : window(sink()) {
        window.resize(1440, 900);
        window.show();
    }
    const QObject& widget_root() const override { return window; }
    MainWindow window;
};

TEST_F(DialogTest, FrameSendsCloseDragAndIgnoresTheBackdrop) {
    app.window_size = Size{1440, 900};
    app.dialog = DialogKind::Servers;
    window.sync(app);
    auto* frame = window.findChild<ModalFrame*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->size(), QSize(880, 620));
    EXPECT_EQ(frame->pos(), QPoint(280, 140));
    auto* layer = frame->parentWidget();

    // The click goes to whichever child lies under this point of the frame, so the point has to be
    // translated into that child's own coordinates.
    QWidget* title_bar = frame->childAt(300, 15);
    ASSERT_NE(title_bar, nullptr);
    QTest::mouseClick(title_bar, Qt::LeftButton, {}, title_bar->mapFrom(frame, QPoint(300, 15)));
    ASSERT_EQ(sent_of<Message::DialogDragStarted>().size(), 1u);
    EXPECT_EQ(sent_of<Message::DialogDragStarted>()[0].frame, (Size{880, 620}))
        << "the drag is bounded by the frame as drawn";
    // A press on the title bar must not reach the layer behind it as well. The next click, at (10,
    // 10), is outside the frame, which starts at (280, 140). It sends Ignore and no CloseDialog,
    // as the single CloseDialog counted after the close button shows.
    EXPECT_TRUE(sent_of<Message::Ignore>().empty());
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(sent_of<Message::Ignore>().size(), 1u);
    QTest::mouseClick(child<QPushButton>("dialog_close"), Qt::LeftButton);
    EXPECT_EQ(sent_of<Message::CloseDialog>().size(), 1u);

    // The offset is relative to the centred place: 280 + 100 = 380 and 140 - 30 = 110. The same
    // frame widget is moved, not replaced.
    app.dialog_offset = Point{100, -30};
    window.sync(app);
    EXPECT_EQ(frame->pos(), QPoint(380, 110));
    app.dialog.reset();
    window.sync(app);
    EXPECT_FALSE(layer->isVisible());
}

TEST_F(DialogTest, CertificateCardForNewAndChangedCertificates) {
    PendingCertificate pending;
    pending.target.server = "https://127.0.0.1:50051";
    pending.fingerprint = "AA:BB:CC:DD";
    pending.profile_name = "local";
    app.pending_certificate = pending;
    window.sync(app);
    EXPECT_FALSE(child("toolbar")->isVisible());
    EXPECT_FALSE(child("torrent_table")->isVisible());
    EXPECT_TRUE(child("status_bar")->isVisible());
    // Hidden labels stay in the widget tree, so only visible ones count. The texts are gathered
    // anew on each call, which lets the same helper serve after the next sync.
    auto labels = [this] {
        QStringList texts;
        for (auto* label : window.findChildren<QLabel*>()) {
            if (label->isVisible()) {
                texts << label->text();
            }
        }
        return texts;
    };
    EXPECT_TRUE(labels().contains("New server certificate"));
    EXPECT_TRUE(labels().contains("https://127.0.0.1:50051"));
    EXPECT_EQ(child<QLabel>("presented_fingerprint")->text(), "AA:BB\nCC:DD");
    EXPECT_FALSE(child<QLabel>("pinned_fingerprint")->isVisible());
    testing::save_shot(window, "certificate_new");

    // A previous fingerprint is what turns the card from new to changed and brings out the pinned
    // label, which until now existed but was hidden.
    app.pending_certificate->previous_fingerprint = "11:22";
    window.sync(app);
    EXPECT_TRUE(labels().contains("Server certificate changed"));
    EXPECT_TRUE(child<QLabel>("pinned_fingerprint")->isVisible());
    EXPECT_EQ(child<QLabel>("pinned_fingerprint")->text(), "11\n22");

    // Both answers can be clicked on one card because the pending certificate stays in the state
    // until the test resets it below.
    QTest::mouseClick(child<QPushButton>("trust"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("reject"), Qt::LeftButton);
    EXPECT_EQ(sent_of<Message::TrustCertificate>().size(), 1u);
    EXPECT_EQ(sent_of<Message::RejectCertificate>().size(), 1u);

    app.pending_certificate.reset();
    window.sync(app);
    EXPECT_TRUE(child("toolbar")->isVisible());
}

class ServersDialogTest : public DialogTest {
  protected:
    // Only prepares the state; each test adds its rows and then syncs. The form's members are in
    // the order of the inputs, so `server_field_0` is the name and `server_field_3` the token.
    ServersDialogTest() {
        app.dialog = DialogKind::Servers;
        app.server_form = ServerForm{"home", "https://10.0.0.2:50051", "/etc/ca.pem", "s3cret"};
        app.server_status = "Editing home";
    }
    // Leaves out hidden rows, since rows replaced by a rebuild may still be children of the
    // window. Tests index the result in the order of `app.server_rows`.
    std::vector<QWidget*> rows() {
        auto found = window.findChildren<ServerRowView*>();
        std::vector<QWidget*> visible;
        for (auto* row : found) {
            if (row->isVisible()) {
                visible.push_back(row);
            }
        }
        return visible;
    }
    QString row_text(QWidget* row, const char* name) {
        return row->findChild<QLabel*>(QString::fromUtf8(name))->text();
    }
};

TEST_F(ServersDialogTest, EmptyListStillShowsTheEditor) {
    window.sync(app);
    EXPECT_TRUE(rows().empty());
    auto* token = child<QLineEdit>("server_field_3");
    EXPECT_TRUE(token->isVisible());
    EXPECT_EQ(token->echoMode(), QLineEdit::Password);
    EXPECT_EQ(token->text(), "s3cret");
    // The field keeps the real token in `text()` while the text it displays is masked.
    EXPECT_NE(token->displayText(), "s3cret");
    EXPECT_EQ(child<QLineEdit>("server_field_0")->text(), "home");
    EXPECT_EQ(child<QLabel>("server_status")->text(), "Editing home");
}

TEST_F(ServersDialogTest, RowsShowTheirProbeStates) {
    DaemonStatus status;
    status.torrent_count = 12;
    status.download_rate = 2048;
    status.upload_rate = 0;
    status.free_space_bytes = 1073741824;
    // One row for each probe state: neither status nor error means still checking, an error text
    // means failed, and a status means available. The figures are scaled by 1024, so 2048 becomes
    // 2.0 KiB/s and 1073741824, which is 1024 cubed, becomes 1.0 GiB.
    app.server_rows = {ServerRow{"home", "https://10.0.0.2:50051", std::nullopt, std::nullopt},
                       ServerRow{"work", "https://work:50051", std::nullopt,
                                 std::string("UNAVAILABLE: connection refused")},
                       ServerRow{"seedbox", "https://seed:50051", status, std::nullopt}};
    app.config.active = "seedbox";
    app.connection_profile = "seedbox";  // the server the window is on
    window.sync(app);
    testing::save_shot(window, "servers_dialog");
    auto list = rows();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(row_text(list[0], "state_word"), "checking");
    EXPECT_EQ(row_text(list[0], "detail"), "querying the daemon…");
    EXPECT_EQ(row_text(list[1], "state_word"), "error");
    EXPECT_EQ(row_text(list[1], "detail"), "UNAVAILABLE: connection refused");
    EXPECT_EQ(list[1]->findChild<QLabel*>("detail")->palette().color(QPalette::WindowText),
              to_qcolor(theme::text_muted()));
    EXPECT_EQ(row_text(list[2], "state_word"), "available");
    EXPECT_EQ(row_text(list[2], "detail"), "12 torrents · ↓ 2.0 KiB/s · ↑ 0 B/s · 1.0 GiB free");

    // Only the active row reconnects and carries the accent frame.
    EXPECT_EQ(list[2]->property("selected").toBool(), true);
    EXPECT_EQ(list[0]->property("selected").toBool(), false);
    EXPECT_NE(list[2]->findChild<QPushButton*>("reconnect"), nullptr);
    EXPECT_EQ(list[0]->findChild<QPushButton*>("reconnect"), nullptr);

    QTest::mouseClick(list[1]->findChild<QPushButton*>("edit"), Qt::LeftButton);
    QTest::mouseClick(list[1]->findChild<QPushButton*>("delete"), Qt::LeftButton);
    QTest::mouseClick(list[0]->findChild<QPushButton*>("connect"), Qt::LeftButton);
    ASSERT_EQ(sent_of<Message::EditServerClicked>().size(), 1u);
    EXPECT_EQ(sent_of<Message::EditServerClicked>()[0].name, "work");
    ASSERT_EQ(sent_of<Message::DeleteServerClicked>().size(), 1u);
    EXPECT_EQ(sent_of<Message::DeleteServerClicked>()[0].name, "work");
    ASSERT_EQ(sent_of<Message::ConnectServerClicked>().size(), 1u);
    EXPECT_EQ(sent_of<Message::ConnectServerClicked>()[0].name, "home");

    // A probe answer rebuilds the rows; the same state does not.
    ASSERT_EQ(rows().size(), 3u);
    // Comparing the widget's address tells whether the row was kept or built again, which equal
    // texts could not show. After a rebuild the rows must be fetched anew, as the last check does.
    QWidget* before = rows()[0];
    window.sync(app);
    EXPECT_EQ(rows()[0], before);
    app.server_rows[0].status = status;
    window.sync(app);
    EXPECT_EQ(row_text(rows()[0], "state_word"), "available");
}

TEST_F(ServersDialogTest, ALongNameIsElidedAndLeavesTheUrlItsRoom) {
    const std::string url = "https://seedbox.example.org:50051";
    app.server_rows = {
        ServerRow{std::string(300, 'n') + " \n end", url, std::nullopt, std::nullopt},
        ServerRow{"home", url, std::nullopt, std::nullopt}};
    window.sync(app);
    // Lets pending layout work finish, so the widths and heights read below are final.
    QApplication::processEvents();
    const auto list = rows();
    ASSERT_EQ(list.size(), 2u);
    auto* long_name = list[0]->findChild<ElidedLabel*>("server_name");
    ASSERT_NE(long_name, nullptr);
    EXPECT_TRUE(long_name->shown_text().endsWith(QChar(0x2026)))
        << long_name->shown_text().toStdString();
    EXPECT_EQ(list[0]->height(), list[1]->height()) << "the line break does not add a line";
    for (QWidget* row : list) {
        auto* url_label = row->findChild<QLabel*>("server_url");
        EXPECT_GE(url_label->width(), url_label->fontMetrics().horizontalAdvance(url_label->text()))
            << "the URL is shown whole";
    }
    auto* short_name = list[1]->findChild<ElidedLabel*>("server_name");
    EXPECT_EQ(short_name->shown_text(), "home");
}

TEST_F(ServersDialogTest, EditsAndButtonsSendTheirMessages) {
    window.sync(app);
    auto* name = child<QLineEdit>("server_field_0");
    name->clear();
    QTest::keyClicks(name, "ab");
    auto* token = child<QLineEdit>("server_field_3");
    QTest::keyClick(token, Qt::Key_X);
    const auto edits = sent_of<Message::ServerFieldChanged>();
    // Three edits, not four: `clear()` is a change made by the program and sends nothing, so the
    // messages carry "a", "ab" and "s3cretx". Each holds the field's whole text, not just the key
    // typed.
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0].field, ServerField::Name);
    EXPECT_EQ(edits[1].text, "ab");
    EXPECT_EQ(edits[2].field, ServerField::Token);
    EXPECT_EQ(edits[2].text, "s3cretx");

    // Syncing the state back does not echo an edit.
    sent.clear();
    app.server_form.name = "zz";
    window.sync(app);
    EXPECT_EQ(name->text(), "zz");
    EXPECT_TRUE(sent.empty());

    // The list was emptied above and the sync added nothing, so each count of one below comes from
    // this loop. Refreshing reuses the message that opens the dialog.
    for (const char* button : {"test_and_save", "new_server", "refresh_servers", "close_servers"}) {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
    }
    EXPECT_EQ(sent_of<Message::TestAndSaveClicked>().size(), 1u);
    EXPECT_EQ(sent_of<Message::NewServerClicked>().size(), 1u);
    EXPECT_EQ(sent_of<Message::OpenServers>().size(), 1u);
    EXPECT_EQ(sent_of<Message::CloseDialog>().size(), 1u);
}

}  // namespace
}  // namespace quillet::view
