// The add, remove, set-label and rename dialogs through real widgets.
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <string>

#include "app/handlers.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/main_window.hpp"
#include "screens/torrent_dialogs.hpp"
#include "view_fixture.hpp"
#include "widgets/styles.hpp"
#include "widgets/wrapping_text.hpp"

namespace quillet::view {
namespace {

// Shows the torrent dialogs in a real MainWindow and checks both directions between state and
// widgets. A test writes the App's fields, calls window.sync(app) to bring the widgets up to date,
// then clicks or types and reads the messages the sink collected in `sent`. Those messages do not
// reach the App by themselves: a test that wants the state to change passes them to app.update or
// sets the field by hand, then syncs again. Counts from sent_of cover everything since the test
// began, unless the test clears `sent`.
class TorrentDialogTest : public testing::ViewTest, public quillet::view::testing::FindsWidgets {
  protected:
    // The ViewTest base is built before the window, so the QApplication and the `sent` list exist
    // when the window gets a sink that writes to them. The fixed size keeps positions such as the
    // drop at (700, 450) inside the window.
    TorrentDialogTest() : window(sink()) {
        window.resize(1440, 900);
        window.show();
    }
    const QObject& widget_root() const override { return window; }
    // The visible check rows as (text, marked), in order.
    std::vector<std::pair<QString, bool>> check_rows() {
        QApplication::processEvents();  // the list places its rows at its laid-out size
        std::vector<std::pair<QString, bool>> rows;
        for (auto* row : window.findChildren<CheckRow*>()) {
            if (testing::on_screen(row)) {
                // The row's last label is the one with its text; the mark is read from the
                // "selected" property, not from how the row is drawn.
                const auto labels = row->findChildren<QLabel*>();
                rows.emplace_back(labels.back()->text(), row->property("selected").toBool());
            }
        }
        return rows;
    }
    // Adds to the selection and clears nothing. Selecting 1 and then 2 and 3 leaves three
    // torrents, while naming the same ids again only replaces their rows, which is how a test
    // changes a label. Each torrent has 1 MiB, so three of them show as 3.0 MiB.
    void select(std::vector<std::pair<std::uint64_t, std::string>> rows) {
        for (auto& [id, label] : rows) {
            Torrent t;
            t.id = id;
            t.label = label;
            t.total_bytes = 1024 * 1024;
            app.selected_ids.insert(id);
            app.selected_rows[id] = t;
        }
    }
    static LabelRow label(const char* name) {
        LabelRow row;
        row.label.name = name;
        return row;
    }
    MainWindow window;
};

TEST_F(TorrentDialogTest, RemoveAsksForTheSelection) {
    app.dialog = DialogKind::RemoveTorrents;
    select({{1, ""}});
    window.sync(app);
    EXPECT_EQ(child<QLabel>("remove_question")->text(), "Remove 1 torrent?");
    EXPECT_EQ(child<QLabel>("remove_size")->text(), "1.0 MiB of data on the daemon host.");
    select({{2, ""}, {3, ""}});
    window.sync(app);
    EXPECT_EQ(child<QLabel>("remove_question")->text(), "Remove 3 torrents?");
    EXPECT_EQ(child<QLabel>("remove_size")->text(), "3.0 MiB of data on the daemon host.");

    // The click goes near the left edge because QCheckBox reacts only over its box and text; the
    // default position, the widget's middle, may lie beyond them.
    QTest::mouseClick(child<QCheckBox>("remove_with_data"), Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_EQ(sent_of<Message::RemoveWithDataToggled>().size(), 1u);
    EXPECT_TRUE(sent_of<Message::RemoveWithDataToggled>()[0].value);
    // The box follows the state, not the click.
    window.sync(app);
    // The toggle message was not passed to the App, so remove_with_data is still false and the
    // sync takes the tick back.
    EXPECT_FALSE(child<QCheckBox>("remove_with_data")->isChecked());
    QTest::mouseClick(child<QPushButton>("remove_confirm"), Qt::LeftButton);
    EXPECT_EQ(sent_of<Message::RemoveConfirmed>().size(), 1u);
}

TEST_F(TorrentDialogTest, TheRemoveDialogsCheckBoxCanBeSeenTickedOrNotInBothThemes) {
    // The palette belongs to the whole process. A destructor puts the dark one back even when an
    // ASSERT leaves the test early during the light pass.
    struct RestoreTheme {
        ~RestoreTheme() { theme::set_palette(dark_palette()); }
    } restore;
    app.dialog = DialogKind::RemoveTorrents;
    select({{1, ""}});
    for (const bool dark : {true, false}) {
        const char* name = dark ? "dark" : "light";
        theme::set_palette(dark ? dark_palette() : light_palette());
        // The dark pass ends with the box ticked, so the light pass has to start from an empty one
        // again.
        app.remove_with_data = false;
        window.sync(app);
        QApplication::processEvents();
        auto* box = child<QCheckBox>("remove_with_data");
        ASSERT_TRUE(box->isVisible());
        QStyleOptionButton option;
        option.initFrom(box);
        // The style gives the indicator's rectangle in the check box's own coordinates. mapTo
        // moves it into the window's, because the pixels are read from a picture of the whole
        // window.
        const QRect indicator = box->style()
                                    ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box)
                                    .translated(box->mapTo(&window, QPoint(0, 0)));
        ASSERT_GE(indicator.width(), 12) << name;
        const int mid_y = indicator.center().y();

        // The box as drawn: its outline against the surface beside it, and its middle.
        struct Drawn {
            double outline = 0;
            QColor middle;
        };
        // Takes a new picture at each call, so it must run after the sync and the events that draw
        // the state to be measured.
        const auto drawn = [&] {
            const QImage image = window.grab().toImage();
            // Left of the ring the focus (a click gives it) draws around the box.
            const QColor surface = image.pixelColor(indicator.left() - 6, mid_y);
            Drawn d;
            // The outline may not fill the very first column, so three are tried at mid height and
            // the strongest contrast is kept. With an indicator starting at x = 100 these are 100,
            // 101 and 102, compared with the surface at 94.
            for (int x = indicator.left(); x <= indicator.left() + 2; ++x) {
                d.outline =
                    std::max(d.outline, contrast_ratio(image.pixelColor(x, mid_y), surface));
            }
            d.middle = image.pixelColor(indicator.center());
            return d;
        };
        const Drawn empty = drawn();
        EXPECT_GE(empty.outline, 3.0) << name << ": the empty box's outline";

        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, 8));
        // Here the message does go to the App, since the tick is drawn from its state. The newest
        // one is taken: in the second pass `sent` still holds the first pass's message, which has
        // been moved from.
        ASSERT_FALSE(sent.empty());
        (void)app.update(std::move(sent.back()));
        ASSERT_TRUE(app.remove_with_data);
        window.sync(app);
        QApplication::processEvents();
        const Drawn ticked = drawn();
        EXPECT_GE(ticked.outline, 3.0) << name << ": the ticked box's outline";
        // Both colours come from the same pixel, the centre of the indicator, so the tick has to
        // change the box's middle and not just its edge.
        EXPECT_GE(contrast_ratio(ticked.middle, empty.middle), 3.0)
            << name << ": a ticked box is plainly not an empty one";
        testing::save_shot(window, (std::string("remove_check_box_") + name).c_str());
    }
}

TEST_F(TorrentDialogTest, AddShowsLabelsAndTheStorageHint) {
    app.dialog = DialogKind::AddTorrent;
    app.add_path = "/home/me/ubuntu.torrent";
    app.settings.labels = {label("isos"), label("linux")};
    window.sync(app);
    testing::save_shot(window, "add_dialog");
    auto rows = check_rows();
    // "None" comes before the labels, so a label sits one row below its place in settings.labels:
    // "linux" has index 1 there and is rows[2].
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::pair<QString, bool>{"None", true}));
    EXPECT_EQ(child<WrappingText>("storage_hint")->full_text(),
              "No label: the payload goes to the global download directory.");

    app.add_label = "linux";
    window.sync(app);
    rows = check_rows();
    EXPECT_FALSE(rows[0].second);
    EXPECT_EQ(rows[2], (std::pair<QString, bool>{"linux", true}));
    EXPECT_EQ(child<WrappingText>("storage_hint")->full_text(),
              "This label has no storage zone yet; the path stays editable.");

    // A disk with the label's library zone offers its staging folder.
    DiskRow disk;
    // The zone says "LINUX" and the chosen label is "linux", so the match ignores case. The hint
    // then shows the path of the other zone on that disk, the staging one.
    disk.zones = {DiskZone{"/mnt/a/staging", "", true, true},
                  DiskZone{"/mnt/a/linux", "LINUX", false, true}};
    app.disks = {disk};
    window.sync(app);
    EXPECT_EQ(child<WrappingText>("storage_hint")->full_text(),
              "Staging folder of the label's filesystem: /mnt/a/staging");

    // Checks that a press on a row sends one message, not which label it carries. add_label stays
    // "linux", as the message is not handled.
    QTest::mouseClick(window.findChildren<CheckRow*>()[1], Qt::LeftButton);
    ASSERT_EQ(sent_of<Message::AddLabelChosen>().size(), 1u);
    QTest::keyClicks(child<QLineEdit>("add_name"), "x");
    ASSERT_EQ(sent_of<Message::AddNameChanged>().size(), 1u);
    EXPECT_EQ(sent_of<Message::AddNameChanged>()[0].text, "x");

    app.work.add_in_flight = true;
    window.sync(app);
    EXPECT_TRUE(is_busy(child<QPushButton>("add_submit"))) << "keeps the keyboard, takes no press";
}

TEST_F(TorrentDialogTest, CreateFromFolderOnlyForADaemonOnThisComputer) {
    // Having a client is what counts as connected here. No message is passed to the App in this
    // test, so a client made with nullptr is enough.
    app.client = DaemonClient(nullptr, "token");
    app.connection_target = ConnectionTarget{"https://localhost:7070", "", "", std::nullopt};
    open_dialog(app, DialogKind::AddTorrent);
    window.sync(app);
    auto* create = child<QPushButton>("create_from_folder");
    EXPECT_EQ(create->text(), "Create from folder…");
    EXPECT_TRUE(create->isEnabled());
    EXPECT_TRUE(create->toolTip().isEmpty());
    QTest::mouseClick(create, Qt::LeftButton);
    EXPECT_EQ(sent_of<Message::CreateFromFolderClicked>().size(), 1u);

    // A daemon elsewhere would look for the folder on its own host: the button is off and says why
    // when the pointer rests on it.
    app.connection_target->server = "https://seedbox.example:7070";
    window.sync(app);
    EXPECT_FALSE(create->isEnabled());
    QTest::mouseClick(create, Qt::LeftButton);
    // Still the one message from the first click: a disabled button takes no press.
    EXPECT_EQ(sent_of<Message::CreateFromFolderClicked>().size(), 1u);
    const QPoint middle = create->rect().center();
    // Sending the event by hand avoids the wait for the hover delay. Qt delivers tooltip events to
    // disabled widgets too, which is what lets the button explain itself.
    QHelpEvent hover(QEvent::ToolTip, middle, create->mapToGlobal(middle));
    QApplication::sendEvent(create, &hover);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(),
              "Creating a torrent from a folder needs a daemon on this computer.");
    // The tooltip is shared by the whole application, so it is taken down before the test goes on.
    QToolTip::hideText();

    app.client.reset();  // connection lost
    // The address is on this computer again, which leaves the lost connection as the only reason
    // for the button to be off.
    app.connection_target->server = "https://127.0.0.1:7070";
    window.sync(app);
    EXPECT_FALSE(create->isEnabled());
}

TEST_F(TorrentDialogTest, DroppedTorrentFilesOpenTheDialogOneAfterTheOther) {
    app.client = DaemonClient(nullptr, "token");
    window.sync(app);
    QMimeData files;
    // One drop covers four cases: another file type, a suffix in capitals, a name with a space and
    // a web address. The window passes on the three local files, and it is the App that refuses
    // the .mkv.
    files.setUrls({QUrl::fromLocalFile("/films/movie.mkv"),
                   QUrl::fromLocalFile("/films/Linux.TORRENT"),
                   QUrl::fromLocalFile("/films/Debian 12.torrent"),
                   QUrl(QStringLiteral("https://example.org/remote.torrent"))});
    // The pointer enters with the files, then lets go of them.
    const QPoint at(700, 450);
    // Both events only point to `files`, so it has to outlive them. The enter event comes first,
    // as in a real drag, and must be accepted for a drop to follow.
    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    const auto dropped = sent_of<Message::FileDropped>();
    ASSERT_EQ(dropped.size(), 3u);  // each local file on its own; the web address is no file
    EXPECT_EQ(dropped[0].path, "/films/movie.mkv");
    EXPECT_EQ(dropped[2].path, "/films/Debian 12.torrent");

    // Handled in the order they were sent: movie.mkv is refused, Linux.TORRENT opens the dialog
    // and Debian 12.torrent waits its turn.
    for (Message& message : sent) {
        app.update(std::move(message));
    }
    window.sync(app);
    auto* name = child<QLineEdit>("add_name");
    EXPECT_TRUE(name->isVisible());
    // The proposed name is the file's name without folder and suffix, whatever the suffix's case:
    // "/films/Linux.TORRENT" gives "Linux".
    EXPECT_EQ(name->text(), "Linux");
    // The next opens when this one is cancelled.
    app.update(Message::CloseDialog{});
    window.sync(app);
    EXPECT_TRUE(name->isVisible());
    EXPECT_EQ(name->text(), "Debian 12");
    const auto shown_in = [](QWidget* area, const QString& text) {
        for (auto* label : area->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == text) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(shown_in(&window, "/films/Debian 12.torrent"));
    // The refused file said so in the status bar.
    EXPECT_TRUE(shown_in(child("status_bar"),
                         QString::fromStdString(quillet::tr_fmt(
                             "Only .torrent files can be dropped; not added: {}", {"movie.mkv"}))));
}

TEST_F(TorrentDialogTest, SetLabelMarksOnlyALabelTheSelectionShares) {
    app.dialog = DialogKind::SetLabel;
    select({{9, "isos"}, {4, "linux"}});
    window.sync(app);
    EXPECT_EQ(child<QLabel>("label_count")->text(), "2 torrent(s) selected");
    EXPECT_TRUE(check_rows().empty());  // no labels: no "None" row either
    EXPECT_TRUE(child<QLabel>("no_labels")->isVisible());

    app.settings.labels = {label("isos"), label("linux")};
    window.sync(app);
    // Different labels: none is marked, and the dialog says so.
    auto rows = check_rows();
    ASSERT_EQ(rows.size(), 3u);
    // "None" must stay unmarked as well: a mark there would claim that the selected torrents have
    // no label, while they have two different ones.
    EXPECT_FALSE(rows[0].second);
    EXPECT_FALSE(rows[1].second);
    EXPECT_FALSE(rows[2].second);
    EXPECT_TRUE(child<QLabel>("labels_differ")->isVisible());
    EXPECT_FALSE(child<QLabel>("no_labels")->isVisible());
    // One label for both: it is marked.
    select({{9, "linux"}, {4, "linux"}});
    window.sync(app);
    rows = check_rows();
    EXPECT_FALSE(rows[0].second);
    EXPECT_FALSE(rows[1].second);
    EXPECT_TRUE(rows[2].second);
    EXPECT_FALSE(child<QLabel>("labels_differ")->isVisible());
    // Row 0 is "None". Its choice travels as an empty optional, not as a label with an empty name.
    QTest::mouseClick(window.findChildren<CheckRow*>()[0], Qt::LeftButton);
    ASSERT_EQ(sent_of<Message::AssignLabelClicked>().size(), 1u);
    EXPECT_FALSE(sent_of<Message::AssignLabelClicked>()[0].label.has_value());
}

TEST_F(TorrentDialogTest, RenameNeedsAPickedFile) {
    app.dialog = DialogKind::RenameFile;
    window.sync(app);
    auto* rename = child<QPushButton>("rename_submit");
    EXPECT_FALSE(rename->isEnabled());

    // Writing the list straight into the state passes by the RenameFilesLoaded handling, which
    // picks a file by itself when there is just one. Nothing is picked here, so the button stays
    // off until rename.file is set.
    app.work.rename_files =
        std::vector<TorrentFile>{{"a/one.mkv", 1, 0, 4}, {"a/two.srt", 1, 0, 4}};
    window.sync(app);
    QApplication::processEvents();
    auto lines = window.findChildren<QLabel*>("rename_file_line");
    ASSERT_EQ(lines.size(), 2);
    QTest::mouseClick(lines[1], Qt::LeftButton);
    ASSERT_EQ(sent_of<Message::RenameFileSelected>().size(), 1u);
    // The index counts from 0 in the order of the list, so the second line gives 1.
    EXPECT_EQ(sent_of<Message::RenameFileSelected>()[0].file_index, 1u);

    app.rename.file = 1;
    window.sync(app);
    EXPECT_TRUE(rename->isEnabled());
    // The lines are looked up again after the sync and hidden ones are passed over, so a spare
    // label with the same name cannot add to the two expected.
    QStringList shown_lines;
    for (auto* line : window.findChildren<QLabel*>("rename_file_line")) {
        if (line->isVisible()) {
            shown_lines << line->text();
        }
    }
    ASSERT_EQ(shown_lines.size(), 2);
    EXPECT_EQ(shown_lines[0], "   a/one.mkv");
    EXPECT_EQ(shown_lines[1], "▶ a/two.srt");
    app.work.rename_in_flight = true;
    window.sync(app);
    EXPECT_TRUE(is_busy(rename));

    // An error with an empty list shows once, in the list area.
    app.work.rename_files = std::vector<TorrentFile>{};
    app.rename.error = "NOT_FOUND: no such torrent";
    window.sync(app);
    EXPECT_EQ(child<WrappingText>("rename_error")->full_text(), "");
    // Counts over both widget kinds that can show a message, each visible match adding 1. A total
    // of 1 rules out both a lost error and a doubled one.
    int shown = 0;
    for (auto* label : window.findChildren<QLabel*>()) {
        shown += label->isVisible() && label->text() == "NOT_FOUND: no such torrent";
    }
    for (auto* text : window.findChildren<WrappingText*>()) {
        shown += text->isVisible() && text->full_text() == "NOT_FOUND: no such torrent";
    }
    EXPECT_EQ(shown, 1);
}

TEST_F(TorrentDialogTest, RenameShowsTheOnlyFileAndItsErrorsStayInTheDialog) {
    app.dialog = DialogKind::RenameFile;
    app.rename.target = 4;
    // Going through app.update makes the App pick the only file and fill in the name, which is the
    // last part of the path: "a/b/c.txt" gives "c.txt".
    app.update(Message::RenameFilesLoaded{std::vector<TorrentFile>{{"a/b/c.txt", 1, 0, 4}}});
    window.sync(app);
    auto* name = child<QLineEdit>("rename_name");
    EXPECT_EQ(name->text(), "c.txt");
    EXPECT_EQ(window.findChildren<QLabel*>("rename_file_line").at(0)->text(), "▶ a/b/c.txt");
    EXPECT_TRUE(child<QPushButton>("rename_submit")->isEnabled());

    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "x/y");
    // Typing only collects messages. The App needs them before the submit, or it would judge the
    // old name "c.txt", which has no '/' to complain about.
    for (Message& message : sent) {
        app.update(std::move(message));
    }
    // The handled messages have been moved from; clearing them leaves only what the button sends.
    sent.clear();
    QTest::mouseClick(child<QPushButton>("rename_submit"), Qt::LeftButton);
    ASSERT_EQ(sent_of<Message::RenameSubmitted>().size(), 1u);
    // The name is checked when the App handles this message: "x/y" contains a '/', so the error
    // appears in the dialog.
    app.update(Message::RenameSubmitted{});
    window.sync(app);
    EXPECT_EQ(child<WrappingText>("rename_error")->full_text(),
              "The name must be non-empty and contain no '/'.");

    // The daemon's failure comes in as the result inside FileRenamed and replaces the earlier
    // error in the same place. The dialog must stay open, with its text untouched.
    app.update(Message::FileRenamed{fail("PermissionDenied: read-only")});
    window.sync(app);
    EXPECT_TRUE(child("rename_error")->isVisible());
    EXPECT_EQ(child<WrappingText>("rename_error")->full_text(), "PermissionDenied: read-only");
    EXPECT_EQ(name->text(), "x/y") << "the typed name stays for another try";
    EXPECT_EQ(app.dialog, DialogKind::RenameFile);
}

}  // namespace
}  // namespace quillet::view
