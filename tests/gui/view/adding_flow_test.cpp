// Adding torrents through the window, against the test daemon: what the status bar says about
// the file chooser some seconds after the click, and a dropped file whose name is not UTF-8.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "../app/core_fixture.hpp"
#include "app/adding.hpp"
#include "app/layout.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/main_window.hpp"
#include "view_fixture.hpp"
#include "widgets/builders.hpp"
#include "widgets/elided_label.hpp"

namespace quillet::view {
namespace {

struct AddingFlowTest : quillet::testing::CoreFixture,
                        ::testing::Test,
                        quillet::view::testing::FindsWidgets {
    quillet::testing::TestDaemon daemon;
    std::unique_ptr<MainWindow> window;

    AddingFlowTest() { testing::ensure_application(); }
    ~AddingFlowTest() override { set_language(Language::English); }

    void open_window() {
        window = std::make_unique<MainWindow>([this](Message m) { runtime.send(std::move(m)); });
        window->resize(1440, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        runtime.run_work(50);
        window->sync(app);
    }

    const QObject& widget_root() const override { return *window; }

    // The status bar's text as drawn after the messages so far.
    QString status_line() {
        window->sync(app);
        return child<ElidedLabel>("status_line")->full_text();
    }

    // Drops the files of a text/uri-list on the window as a file manager does; whether the
    // window took the drag.
    bool drop_uri_list(const QByteArray& list) {
        QMimeData files;
        files.setData(QStringLiteral("text/uri-list"), list);
        const QPoint at(700, 450);
        QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        return enter.isAccepted();
    }

    // Lets the tick run for that many seconds, with the page refreshes it starts.
    void let_ticks_pass(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            runtime.advance(std::chrono::seconds(1));
            settle();
        }
    }
};

TEST_F(AddingFlowTest, TheStatusBarSaysWhyNoChooserOpened) {
    daemon.add_demo_torrents(20);
    connect(daemon);
    open_window();
    set_language(Language::Hungarian);  // after the start-up, which chose English
    auto* add = child<QPushButton>("Add torrent");
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(runtime.waiting_choosers(), 1u);

    // A second click while the chooser is open opens none.
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(runtime.waiting_choosers(), 1u);
    EXPECT_EQ(status_line(), QString::fromUtf8("Már nyitva van egy fájlválasztó"));
    let_ticks_pass(2);
    EXPECT_EQ(status_line(), QString::fromUtf8("Már nyitva van egy fájlválasztó"));

    // No chooser could open (no GTK, no display): the way that is left, still there two ticks on.
    runtime.answer_chooser_unavailable();
    const QString no_chooser =
        QString::fromUtf8("Nincs elérhető fájlválasztó; húzd a .torrent fájlokat az ablakra");
    EXPECT_EQ(status_line(), no_chooser);
    let_ticks_pass(2);
    EXPECT_EQ(status_line(), no_chooser);
    EXPECT_FALSE(app.dialog);

    // The next click tries again.
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(runtime.waiting_choosers(), 1u);
}

// An add that the daemon is slow to answer holds no page: End shows the last rows and the tick
// refreshes them while it waits; its answer then starts the list from the top, as always.
TEST_F(AddingFlowTest, TheTableKeepsLoadingWhileAnAddWaits) {
    daemon.add_demo_torrents(1000);
    connect(daemon);
    open_window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    send(Message::FileDropped{dir.write("slow.torrent", "d4:infod4:name4:slowee")});
    window->sync(app);
    ASSERT_EQ(app.dialog, DialogKind::AddTorrent) << app.status;
    QTest::mouseClick(child<QPushButton>("add_submit"), Qt::LeftButton);
    std::vector<Task::Perform> add = runtime.take_work();  // the daemon has not answered yet
    ASSERT_EQ(add.size(), 1u);
    ASSERT_TRUE(app.work.add_in_flight);

    const std::size_t pages = quillet::testing::page_requests_of(daemon).size();
    QTest::keyClick(window->windowHandle(), Qt::Key_End);
    settle();
    window->sync(app);
    EXPECT_TRUE(wanted_rows_loaded(app)) << app.status;
    EXPECT_EQ(app.page_offset.value_or(0) + app.page.torrents.size(), 1000u);
    EXPECT_EQ(app.status, "1000 torrents (" + std::to_string(*app.page_offset + 1) + "-1000)");
    EXPECT_TRUE(status_line().startsWith("Adding ")) << "the add's notice stays";
    let_ticks_pass(2);
    EXPECT_EQ(quillet::testing::page_requests_of(daemon).size(), pages + 3);
    EXPECT_TRUE(app.work.add_in_flight);

    runtime.run(add[0]);
    EXPECT_EQ(status_line(), QString::fromStdString("Added torrent " +
                                                    std::to_string(daemon.torrents().back().id())));
    settle();
    EXPECT_EQ(app.page_offset, 0u);
    EXPECT_EQ(app.scroll_y, 0);
    EXPECT_EQ(app.status, "1001 torrents (1-100)");
}

TEST_F(AddingFlowTest, ADroppedFileWhoseNameIsNotUtf8IsAddedWithItsBytes) {
    connect(daemon);
    open_window();
    const std::string metainfo = "d4:infod4:name3:cafee";
    const std::string path = dir.write("caf\xE9.torrent", metainfo);  // Latin-1, not UTF-8

    // A file manager sends the path's bytes percent-encoded.
    ASSERT_TRUE(
        drop_uri_list("file://" + QByteArray::fromStdString(path).toPercentEncoding("/") + "\r\n"));
    window->sync(app);
    ASSERT_EQ(app.dialog, DialogKind::AddTorrent) << app.status;

    QTest::mouseClick(child<QPushButton>("add_submit"), Qt::LeftButton);
    settle();
    const auto added = quillet::testing::calls_of(daemon, "AddTorrent");
    ASSERT_EQ(added.size(), 1u) << app.status;
    EXPECT_EQ(added[0].as<quillet::v1::AddTorrentRequest>().metainfo(), metainfo);
}

TEST_F(AddingFlowTest, ADroppedLocalhostUrlIsTheLocalFileItNames) {
    connect(daemon);
    open_window();
    int n = 0;
    for (const QByteArray& prefix :
         {QByteArray("file://localhost"), QByteArray("file://LocalHost"), QByteArray("file://")}) {
        const std::string metainfo = "d4:infod4:name6:local" + std::to_string(n) + "ee";
        const std::string path = dir.write("local " + std::to_string(n++) + ".torrent", metainfo);
        const QByteArray encoded = QByteArray::fromStdString(path).toPercentEncoding("/");
        drop_uri_list(prefix + encoded + "\r\n");
        window->sync(app);
        EXPECT_EQ(app.add_path, path)
            << prefix.toStdString() << ": " << status_line().toStdString();
        ASSERT_EQ(app.dialog, DialogKind::AddTorrent) << prefix.toStdString();

        QTest::mouseClick(child<QPushButton>("add_submit"), Qt::LeftButton);
        settle();
        const auto added = quillet::testing::calls_of(daemon, "AddTorrent");
        ASSERT_FALSE(added.empty()) << prefix.toStdString() << ": " << app.status;
        EXPECT_EQ(added.back().as<quillet::v1::AddTorrentRequest>().metainfo(), metainfo);
        send(Message::CloseDialog{});
    }

    // Another host names no file here: it is refused, not read from some local path.
    const std::string path = dir.write("remote.torrent", "d4:infod4:name6:remoteee");
    QMimeData remote;
    remote.setData(QStringLiteral("text/uri-list"),
                   "file://nas.example" + QByteArray::fromStdString(path) + "\r\n");
    QDropEvent drop(QPoint(700, 450), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    window->sync(app);
    EXPECT_NE(app.dialog, DialogKind::AddTorrent) << status_line().toStdString();
}

// Several files dropped at once, as a file manager sends them: the add dialog opens for each
// .torrent file in turn and every one is added; the file that is not a torrent is named in the
// status line, in both languages.
TEST_F(AddingFlowTest, EveryFileOfOneDropIsAddedOrNamed) {
    connect(daemon);
    open_window();
    std::size_t added_before = 0;
    for (const Language language : {Language::English, Language::Hungarian}) {
        set_language(language);
        const std::string tag = language == Language::English ? "en" : "hu";
        QByteArray list;
        std::vector<std::string> metainfos;
        for (const std::string name : {"one", "film", "two", "three"}) {
            const bool torrent = name != "film";
            const std::string metainfo =
                "d4:infod4:name" + std::to_string(name.size() + 3) + ":" + name + "-" + tag + "ee";
            const std::string path =
                dir.write(name + "-" + tag + (torrent ? ".torrent" : ".mkv"), metainfo);
            if (torrent) {
                metainfos.push_back(metainfo);
            }
            list += "file://" + QByteArray::fromStdString(path).toPercentEncoding("/") + "\r\n";
        }
        ASSERT_TRUE(drop_uri_list(list));
        EXPECT_EQ(
            status_line().toStdString(),
            tr_fmt("Only .torrent files can be dropped; not added: {}", {"film-" + tag + ".mkv"}));
        for (const char* name : {"one", "two", "three"}) {
            window->sync(app);
            ASSERT_EQ(app.dialog, DialogKind::AddTorrent) << name;
            EXPECT_EQ(child<QLineEdit>("add_name")->text().toStdString(),
                      std::string(name) + "-" + tag);
            QTest::mouseClick(child<QPushButton>("add_submit"), Qt::LeftButton);
            settle();
        }
        window->sync(app);
        EXPECT_FALSE(app.dialog);
        const auto added = quillet::testing::calls_of(daemon, "AddTorrent");
        ASSERT_EQ(added.size(), added_before + 3);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(added[added_before + i].as<quillet::v1::AddTorrentRequest>().metainfo(),
                      metainfos[i]);
        }
        added_before = added.size();
    }
}

// A file chosen while an add waits for its answer: the dialog keeps it through that answer, its
// button says why it waits meanwhile, and the file is sent after. An add the daemon never answers
// stops holding the next one at the connection's limit, and the status bar says so.
TEST_F(AddingFlowTest, AFileChosenWhileAnAddWaitsIsSentAfterIt) {
    connect(daemon);
    open_window();
    auto* add = child<QPushButton>("Add torrent");
    const auto choose = [&](const std::string& name) {
        const std::string metainfo =
            "d4:infod4:name" + std::to_string(name.size()) + ":" + name + "ee";
        QTest::mouseClick(add, Qt::LeftButton);
        EXPECT_TRUE(runtime.answer_chooser(dir.write(name + ".torrent", metainfo)));
        window->sync(app);
        EXPECT_EQ(app.dialog, DialogKind::AddTorrent);
        return metainfo;
    };
    const auto file_line = [&] {
        return child(QStringLiteral("add_file"))
            ->findChild<ElidedLabel*>(QStringLiteral("value"))
            ->full_text();
    };
    const auto added = [&] {
        std::vector<std::string> sent;
        for (const auto& call : quillet::testing::calls_of(daemon, "AddTorrent")) {
            sent.push_back(call.as<quillet::v1::AddTorrentRequest>().metainfo());
        }
        return sent;
    };

    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "the first add answers" : "the first add never answers");
        daemon.clear_calls();
        choose(answered ? "slow" : "silent");
        QTest::mouseClick(child<QPushButton>("add_submit"), Qt::LeftButton);
        std::vector<Task::Perform> first = runtime.take_work();
        ASSERT_EQ(first.size(), 1u);
        ASSERT_TRUE(app.work.add_in_flight);

        const std::string next = choose(answered ? "next" : "after");
        auto* submit = child<QPushButton>("add_submit");
        EXPECT_TRUE(view::is_busy(submit));
        EXPECT_FALSE(submit->toolTip().isEmpty()) << "the button says why it waits";
        QTest::mouseClick(submit, Qt::LeftButton);  // busy: nothing goes, nothing is lost
        EXPECT_EQ(app.dialog, DialogKind::AddTorrent);
        send(Message::AddTorrentSubmitted{});  // a press that was on its way before it was busy
        EXPECT_EQ(app.dialog, DialogKind::AddTorrent);

        if (answered) {
            runtime.run(first[0]);
        } else {
            let_ticks_pass(static_cast<int>(
                std::chrono::duration_cast<std::chrono::seconds>(kAddAnswerLimit).count()));
            EXPECT_TRUE(status_line().contains("no answer")) << status_line().toStdString();
        }
        window->sync(app);
        ASSERT_EQ(app.dialog, DialogKind::AddTorrent) << "the dialog stays open";
        EXPECT_TRUE(file_line().endsWith(QString::fromStdString(
            (answered ? std::string("next") : std::string("after")) + ".torrent")))
            << file_line().toStdString();
        EXPECT_TRUE(submit->isEnabled());
        EXPECT_TRUE(submit->toolTip().isEmpty());
        QTest::mouseClick(submit, Qt::LeftButton);
        settle();
        window->sync(app);
        EXPECT_FALSE(app.dialog);
        const std::vector<std::string> sent = added();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), next) << "the chosen file went out";
        EXPECT_TRUE(status_line().startsWith("Added torrent ")) << status_line().toStdString();
        if (!answered) {
            // The add given up on answers at last: told, and it holds nothing.
            runtime.run(first[0]);
            EXPECT_FALSE(app.work.add_in_flight);
            EXPECT_TRUE(status_line().startsWith("Added torrent "));
        }
        settle();
    }
}

}  // namespace
}  // namespace quillet::view
