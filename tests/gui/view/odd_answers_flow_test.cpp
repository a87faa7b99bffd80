// Daemon texts of 250 and 5,000 letters without a blank, in every place the detail pane and the
// dialogs show one, in the window at 1440 × 900: the window keeps its width, every text stays
// inside its pane or dialog, and the whole text can still be read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>
#include <string>

#include "quillet/i18n/i18n.hpp"
#include "screens/detail_pane.hpp"
#include "screens/dialogs.hpp"
#include "screens/sidebar.hpp"
#include "screens/torrent_dialogs.hpp"
#include "widgets/cell_list.hpp"
#include "widgets/elided_label.hpp"
#include "widgets/wrapping_text.hpp"
#include "window_flow_fixture.hpp"

namespace quillet::view::testing {
namespace {

namespace pb = quillet::v1;
using quillet::testing::Reply;

// A text of that many letters and not one place to break a line at.
std::string long_text(std::size_t letters) {
    std::string text;
    for (std::size_t i = 0; i < letters; ++i) {
        text.push_back(static_cast<char>('a' + i % 26));
    }
    return text;
}

struct LongTextsFlowTest : WindowFlowFixture, ::testing::WithParamInterface<std::size_t> {
    std::string text = long_text(GetParam());

    // The torrent that carries the long texts everywhere a torrent has one.
    void stage_texts() {
        pb::Torrent torrent = quillet::testing::demo_torrent(text, 6);
        torrent.set_error(text);
        torrent.set_save_path("/" + text);
        torrent.set_label(text);
        const std::uint64_t id = daemon.add_torrent(torrent);
        daemon.with_state([&](quillet::testing::DaemonState& state) {
            quillet::testing::TorrentRecord& record = state.torrents[id];
            pb::TorrentFile file;
            file.set_path(text);
            file.set_size(1 << 20);
            record.files.push_back(file);
            pb::TorrentPeer peer;
            peer.set_endpoint("10.0.0.1:6881\n" + text);
            peer.set_client(text);
            record.peers.push_back(peer);
            pb::TorrentTracker tracker;
            tracker.set_url("udp://" + text);
            tracker.set_status("error");
            tracker.set_message(text);
            record.trackers.push_back(tracker);
            record.web_seeds.push_back("https://" + text);
        });
        pb::Label label;
        label.set_name(text);
        daemon.add_label(label);
        pb::GetDisksResponse disks;
        pb::Disk* disk = disks.add_disks();
        disk->set_mount("/" + text);
        for (const bool staging : {false, true}) {
            pb::DiskZone* zone = disk->add_zones();
            zone->set_path("/" + text + (staging ? "/staging" : ""));
            zone->set_label(text);
            zone->set_staging(staging);
            zone->set_enabled(true);
        }
        daemon.set_canned("GetDisks", disks);
    }

    // The window at its size, and each visible text of `area` inside it: a text that asked for
    // its own width would have widened the window or run past the area's right edge.
    void expect_kept(const QWidget& area, const char* where) {
        show();
        SCOPED_TRACE(where);
        EXPECT_EQ(window->width(), 1440);
        EXPECT_LE(window->minimumSizeHint().width(), 1440);
        EXPECT_LE(area.mapTo(window.get(), QPoint(area.width(), 0)).x(), 1440);
        for (const QWidget* text : area.findChildren<QWidget*>()) {
            if (!text->isVisibleTo(&area) || (qobject_cast<const QLabel*>(text) == nullptr &&
                                              qobject_cast<const WrappingText*>(text) == nullptr)) {
                continue;
            }
            const int right = text->mapTo(&area, QPoint(text->width(), 0)).x();
            EXPECT_LE(right, area.width()) << text->objectName().toStdString();
        }
    }

    // The one wrapping text of that name, showing `whole`; a long one scrolls to its end.
    void expect_readable(const char* name, const QString& whole) {
        auto* shown = visible_child<WrappingText>(name);
        ASSERT_NE(shown, nullptr) << name;
        EXPECT_TRUE(shown->isVisible()) << name;
        EXPECT_EQ(shown->full_text(), whole) << name;
        EXPECT_EQ(shown->toPlainText(), whole) << name;
        EXPECT_LE(shown->document()->idealWidth(), shown->viewport()->width())
            << name << ": a long word runs past the line instead of breaking";
        if (whole.size() > 1000) {
            EXPECT_GT(shown->verticalScrollBar()->maximum(), 0) << name << " does not scroll";
        }
    }

    void select_first_row() {
        send(Message::TableEvent{{TableEvent::Click{{100, 30 + 12}, std::nullopt}}});
        show();
        ASSERT_EQ(app.selected_ids.size(), 1u);
    }
    void open_row_action(RowAction action) {
        send(Message::TableEvent{{TableEvent::ContextMenu{{100, 30 + 12}}}});
        send(Message::ContextMenuAction{action});
        show();
    }
    // The dialog on show.
    const QWidget& dialog_frame() {
        for (const ModalFrame* frame : window->findChildren<ModalFrame*>()) {
            if (frame->isVisible()) {
                return *frame;
            }
        }
        ADD_FAILURE() << "no dialog shown";
        return *window;
    }
};

TEST_P(LongTextsFlowTest, TheDetailPaneKeepsTheWindowAndShowsEachTextWhole) {
    stage_texts();
    open_window(0);
    select_first_row();
    const QWidget& pane = *window->findChild<DetailPane*>();
    const QString q = QString::fromStdString(text);

    expect_kept(pane, "General");
    expect_readable("general_error", "Error: " + q);
    EXPECT_EQ(child<ElidedLabel>("general_name")->full_text(), q);

    for (const DetailTab tab : {DetailTab::Files, DetailTab::Peers, DetailTab::Trackers}) {
        send(Message::DetailTabSelected{tab});
        expect_kept(pane, "a list tab");
    }
    const CellList& peers = *window->findChild<CellList*>(QStringLiteral("peer_list"));
    send(Message::DetailTabSelected{DetailTab::Peers});
    show();
    ASSERT_FALSE(peers.placed_row(0).empty());
    EXPECT_EQ(peers.placed_row(0)[0].text.left(14), QString::fromUtf8("10.0.0.1:6881\uFFFD"))
        << "a line break in an endpoint is shown, not followed";

    // Lists that do not load say what the daemon said, whole.
    daemon.next_reply("GetTorrentFiles", Reply::status(grpc::StatusCode::UNAVAILABLE, text));
    send(Message::DetailTabSelected{DetailTab::Files});
    expect_kept(pane, "Files load failed");
    expect_readable("detail_message", "Load failed: Unavailable: " + q);
    daemon.next_reply("GetTorrentTrackers", Reply::status(grpc::StatusCode::UNAVAILABLE, text));
    daemon.next_reply("GetWebSeeds", Reply::status(grpc::StatusCode::UNAVAILABLE, text));
    send(Message::DetailTabSelected{DetailTab::Trackers});
    expect_kept(pane, "Trackers load failed");
    expect_readable("tracker_message", "Load failed: Unavailable: " + q);
    EXPECT_EQ(child<ElidedLabel>("web_seeds_error")->full_text(), "Load failed: Unavailable: " + q);

    // The same in Hungarian, whose captions are longer.
    set_language(Language::Hungarian);
    for (const DetailTab tab : {DetailTab::Files, DetailTab::Peers, DetailTab::General}) {
        send(Message::DetailTabSelected{tab});
        expect_kept(pane, "in Hungarian");
    }
    expect_readable("general_error", "Error: " + q);
}

TEST_P(LongTextsFlowTest, TheDialogsKeepTheirTextsInside) {
    stage_texts();
    open_window(0);
    select_first_row();
    const QString q = QString::fromStdString(text);

    open_row_action(RowAction::SetLabel);
    ASSERT_EQ(app.dialog, DialogKind::SetLabel);
    expect_kept(dialog_frame(), "Set label");
    send(Message::CloseDialog{});

    send(Message::FileDropped{dir.write("long.torrent", "d4:infod4:name4:longee")});
    send(Message::AddLabelChosen{text});
    ASSERT_EQ(app.dialog, DialogKind::AddTorrent);
    expect_kept(dialog_frame(), "Add torrent");
    expect_readable("storage_hint", "Staging folder of the label's filesystem: /" + q + "/staging");
    send(Message::CloseDialog{});

    open_row_action(RowAction::RenameFile);
    ASSERT_EQ(app.dialog, DialogKind::RenameFile);
    expect_kept(dialog_frame(), "Rename file, its files");
    auto* line = visible_child<QLabel>(QStringLiteral("rename_file_line"));
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->toolTip().isEmpty()) << "the cut path can be read whole";
    send(Message::CloseDialog{});
    daemon.next_reply("GetTorrentFiles", Reply::status(grpc::StatusCode::UNAVAILABLE, text));
    open_row_action(RowAction::RenameFile);
    expect_kept(dialog_frame(), "Rename file, files not loaded");
    expect_readable("rename_files_message", "Unavailable: " + q);
    send(Message::CloseDialog{});

    daemon.next_reply("GetStatus", Reply::status(grpc::StatusCode::UNAVAILABLE, text));
    send(Message::OpenServers{});
    ASSERT_EQ(app.dialog, DialogKind::Servers);
    expect_kept(dialog_frame(), "Servers");
    auto* detail = visible_child<ElidedLabel>("detail");
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->full_text().endsWith(q)) << detail->full_text().left(80).toStdString();
    EXPECT_FALSE(detail->cut_tip().isEmpty()) << "the cut error can be read whole";
    send(Message::CloseDialog{});

    // The Settings dialog: a feed whose preview the daemon refused with a long reason.
    daemon.set_config("[rss]\n[[rss.feed]]\nurl = \"https://f.example/a\"\n", 3);
    send(Message::OpenSettings{});
    show();
    send(Message::SettingsSectionSelected{SettingsSection::Rss});
    show();
    QWidget* feed = visible_child(QStringLiteral("rss_feed_row_0"));
    ASSERT_NE(feed, nullptr);
    QTest::mouseClick(feed, Qt::LeftButton);
    show();
    daemon.next_reply("PreviewRssFeed", Reply::status(grpc::StatusCode::UNAVAILABLE, text));
    QTest::mouseClick(visible_child<QPushButton>(QStringLiteral("rss_preview")), Qt::LeftButton);
    expect_kept(dialog_frame(), "Settings, feed preview");
    expect_readable("rss_preview_error", "Preview failed: Unavailable: " + q);
    send(Message::CloseDialog{});

    // The status bar's line: an add the daemon refused with a long reason.
    daemon.next_reply("AddTorrent", Reply::status(grpc::StatusCode::INVALID_ARGUMENT, text));
    send(Message::FileDropped{dir.write("refused.torrent", "d4:infod4:name4:longee")});
    send(Message::AddTorrentSubmitted{});
    expect_kept(*window, "status line");
    EXPECT_TRUE(child<ElidedLabel>("status_line")->full_text().endsWith(q));
}

INSTANTIATE_TEST_SUITE_P(Letters, LongTextsFlowTest, ::testing::Values(250, 5000));

// The tooltip that shows while the pointer rests on `widget` at `at` (empty: none), and the size
// of its window.
QString tip_over(QWidget* widget, QPoint at, QSize* size = nullptr) {
    QToolTip::hideText();
    QHelpEvent rest(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &rest);
    if (!QToolTip::isVisible()) {
        return {};
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (size != nullptr && top->inherits("QTipLabel") && top->isVisible()) {
            *size = top->size();
        }
    }
    return QToolTip::text();
}

// The first of the widgets of that class on screen whose label shows `text`.
template <class Row>
Row* row_showing(const QWidget& root, const QString& text) {
    for (Row* row : root.findChildren<Row*>()) {
        for (const ElidedLabel* label : row->template findChildren<ElidedLabel*>()) {
            if (on_screen(row) && label->full_text() == text) {
                return row;
            }
        }
    }
    return nullptr;
}

// Texts of a million letters: each place lays out only what it can show, every cut text can be
// read in a tooltip of a few lines within the screen, and an error can still be copied whole.
struct MegabyteTextsFlowTest : LongTextsFlowTest {};

TEST_P(MegabyteTextsFlowTest, EachPlaceLaysOutWhatItShowsAndTellsTheRestInATooltip) {
    stage_texts();
    // The filesystem of the label's staging folder, in an answer within the client's limit.
    pb::GetDisksResponse disks;
    pb::Disk* disk = disks.add_disks();
    disk->set_mount("/srv");
    pb::DiskZone* library = disk->add_zones();
    library->set_path("/srv/library");
    library->set_label(text);
    library->set_enabled(true);
    pb::DiskZone* staging = disk->add_zones();
    staging->set_path("/" + text + "/staging");
    staging->set_staging(true);
    staging->set_enabled(true);
    daemon.set_canned("GetDisks", disks);
    open_window(0);
    const QString q = QString::fromStdString(text);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A tooltip of the whole text: a few lines within the screen, cut with "…".
    const auto expect_tip = [&](QWidget* widget, QPoint at, const char* where) {
        SCOPED_TRACE(where);
        ASSERT_NE(widget, nullptr);
        QSize size;
        const QString tip = tip_over(widget, at, &size);
        ASSERT_FALSE(tip.isEmpty()) << "the cut text cannot be read";
        EXPECT_LE(tip.count(QStringLiteral("<br>")), 7) << "more than 8 lines";
        EXPECT_TRUE(tip.endsWith(QStringLiteral("…</p>"))) << tip.right(40).toStdString();
        EXPECT_LE(size.width(), screen.width());
        EXPECT_LE(size.height(), screen.height() / 2);
    };

    QWidget* sidebar_row = row_showing<SidebarLabelRow>(*window, q);
    expect_tip(sidebar_row, QPoint(20, 5), "the sidebar's label");

    select_first_row();
    const QWidget& pane = *window->findChild<DetailPane*>();
    expect_kept(pane, "General");
    auto* error = visible_child<WrappingText>("general_error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->full_text(), "Error: " + q);
    EXPECT_LE(error->toPlainText().size(), WrappingText::kShownUnits + 1) << "laid out whole";
    EXPECT_TRUE(error->toPlainText().endsWith(QStringLiteral("…")));
    error->selectAll();
    error->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Error: " + q) << "copied whole";
    // The error's box shows whole lines: its last one ends at its bottom edge.
    const QTextLayout* lines = error->document()->begin().layout();
    ASSERT_GE(lines->lineCount(), 3);
    const QTextLine third = lines->lineAt(2);
    EXPECT_EQ(error->viewport()->height(), static_cast<int>(std::ceil(third.y() + third.height())));

    auto* name = child<ElidedLabel>("general_name");
    EXPECT_EQ(name->full_text(), q);
    EXPECT_LE(name->text().size(), kLaidOutLineUnits + 1) << "laid out whole";
    expect_tip(name, QPoint(5, 5), "the torrent's name");
    for (const int slot : {7, 8}) {  // the label and the save path
        auto* pair = child(QStringLiteral("general_value_%1").arg(slot));
        auto* value = pair->findChild<ElidedLabel*>(QStringLiteral("value"));
        expect_tip(value, QPoint(5, 5), slot == 7 ? "the label" : "the save path");
    }

    send(Message::DetailTabSelected{DetailTab::Files});
    expect_kept(pane, "Files");
    auto* files = window->findChild<CellList*>(QStringLiteral("file_list"));
    ASSERT_NE(files, nullptr);
    expect_tip(files->viewport(), files->row_rect(0).topLeft() + QPoint(10, 5), "a file's path");
    send(Message::DetailTabSelected{DetailTab::Peers});
    expect_kept(pane, "Peers");
    send(Message::DetailTabSelected{DetailTab::Trackers});
    expect_kept(pane, "Trackers");

    open_row_action(RowAction::SetLabel);
    ASSERT_EQ(app.dialog, DialogKind::SetLabel);
    expect_kept(dialog_frame(), "Set label");
    expect_tip(row_showing<CheckRow>(dialog_frame(), q), QPoint(30, 5), "a Set label row");
    send(Message::CloseDialog{});

    send(Message::FileDropped{dir.write("long.torrent", "d4:infod4:name4:longee")});
    send(Message::AddLabelChosen{text});
    ASSERT_EQ(app.dialog, DialogKind::AddTorrent);
    expect_kept(dialog_frame(), "Add torrent");
    expect_tip(row_showing<CheckRow>(dialog_frame(), q), QPoint(30, 5), "an Add row");
    auto* hint = visible_child<WrappingText>("storage_hint");
    ASSERT_NE(hint, nullptr);
    EXPECT_LE(hint->toPlainText().size(), WrappingText::kShownUnits + 1);
    send(Message::CloseDialog{});
}

INSTANTIATE_TEST_SUITE_P(Letters, MegabyteTextsFlowTest, ::testing::Values(1'000'000));

using GeneralTabFlowTest = WindowFlowFixture;

// A long label gives way to the values beside it: Seeds, Peers and the torrent's id show whole,
// the label is cut with "…" and its tooltip shows it; so is a save path too long for its line.
TEST_F(GeneralTabFlowTest, ALongLabelLeavesTheOtherValuesWhole) {
    for (const std::size_t letters : {120u, 150u, 1000u}) {
        pb::Torrent torrent = quillet::testing::demo_torrent("t" + std::to_string(letters), 3);
        torrent.set_label(long_text(letters));
        torrent.set_save_path("/" + long_text(letters * 2) + "/end");
        torrent.set_seeds(12345);
        torrent.set_peers(678);
        daemon.add_torrent(torrent);
    }
    open_window(0);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        send(Message::TableEvent{{TableEvent::Click{{100, 30.0f + 24 * row + 12}, std::nullopt}}});
        show();
        ASSERT_EQ(app.selected_ids.size(), 1u);
        const auto value = [this](int slot) {
            return child(QStringLiteral("general_value_%1").arg(slot))
                ->findChild<ElidedLabel*>(QStringLiteral("value"));
        };
        for (const int slot : {4, 5, 6}) {  // Seeds, Peers, Torrent ID
            EXPECT_EQ(value(slot)->shown_text(), value(slot)->full_text()) << slot;
            EXPECT_FALSE(value(slot)->full_text().isEmpty());
        }
        EXPECT_TRUE(value(7)->shown_text().endsWith(QStringLiteral("…")));
        EXPECT_TRUE(value(8)->shown_text().endsWith(QStringLiteral("/end")))
            << "the path keeps its end";
        for (const int slot : {7, 8}) {
            EXPECT_FALSE(tip_over(value(slot), QPoint(5, 5)).isEmpty()) << slot;
        }
    }
}

using OddPagesFlowTest = WindowFlowFixture;

// A page with one id on every row and a total of 0: the torrent shows once, the list is not
// empty, and after a click the status bar and the detail pane agree on what is selected.
TEST_F(OddPagesFlowTest, APageOfOneRepeatedIdShowsItOnceAndTheSelectionAgrees) {
    daemon.add_torrent(quillet::testing::demo_torrent("only", 3));
    daemon.with_state([](quillet::testing::DaemonState& state) {
        state.listed_copies = 100;
        state.listed_total = 0;
    });
    open_window(0);
    EXPECT_EQ(app.page.torrents.size(), 1u);
    EXPECT_EQ(child<ElidedLabel>("status_line")->full_text(), "1 torrents (1-1)");

    for (const int row : {0, 1, 5}) {  // the one row, and where its copies would have been
        send(Message::TableEvent{{TableEvent::Click{{100, 30.0f + 24 * row + 12}, std::nullopt}}});
    }
    show();
    EXPECT_EQ(child<ElidedLabel>("status_line")->full_text(), "1 selected");
    auto* pane = window->findChild<DetailPane*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->currentWidget()->objectName(), "general_tab");
    EXPECT_EQ(child<ElidedLabel>("general_name")->text(), "only");
}

}  // namespace
}  // namespace quillet::view::testing
