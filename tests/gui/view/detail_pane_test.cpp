// The detail pane through real widgets: the view choice, the General tab, the painted file and
// peer lists, the Trackers tab, the Stats tab with its graph, and the Activity tab.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <algorithm>

#include "quillet/i18n/i18n.hpp"
#include "screens/detail_pane.hpp"
#include "screens/main_window.hpp"
#include "screens/trackers_tab.hpp"
#include "view_fixture.hpp"
#include "widgets/cell_list.hpp"
#include "widgets/speed_graph.hpp"
#include "widgets/styles.hpp"
#include "widgets/virtual_row_list.hpp"
#include "widgets/wrapping_text.hpp"

namespace quillet::view {
namespace {

using testing::save_shot;
using testing::ViewTest;

// Reads the palette role instead of painted pixels, so a colour check holds whatever the font or
// antialiasing. It sees a colour only if the widget sets it through WindowText.
QColor text_colour(const QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

// Whether the widget, as painted, holds a pixel near the colour inside the rectangle.
bool paints_colour(QWidget* widget, const QRect& area, const Colour& colour) {
    const QImage image = widget->grab().toImage();
    const QColor wanted = to_qcolor(colour);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Points outside the grabbed image are skipped, since pixelColor() needs a valid
            // position. An area that misses the widget altogether therefore yields false, not a
            // failure of its own.
            if (!image.rect().contains(x, y)) {
                continue;
            }
            const QColor c = image.pixelColor(x, y);
            // Antialiased text blends with its background, so an exact match could miss. A wanted
            // red of 100 accepts 77 to 123, and the same pixel must pass in all three channels.
            if (std::abs(c.red() - wanted.red()) < 24 &&
                std::abs(c.green() - wanted.green()) < 24 &&
                std::abs(c.blue() - wanted.blue()) < 24) {
                return true;
            }
        }
    }
    return false;
}

// Holds a bare pane without a main window. The tests play the core's part: they change the
// inherited app state, call pane.sync(app), then look at the widgets or at the messages read back
// through sent_of. Nothing reaches the pane until that sync call.
class DetailPaneTest : public ViewTest, public quillet::view::testing::FindsWidgets {
  protected:
    // The base classes are built before the member, so sink() and app are ready when the pane is
    // constructed and first synced.
    DetailPaneTest() : pane(sink()) {
        pane.resize(1188, 168);  // the pane's content in the default window
        pane.show();
        pane.sync(app);
    }
    const QObject& widget_root() const override { return pane; }
    // Loading, failure and empty states share this one widget, so its text tells them apart.
    // full_text() gives the whole message, however it is wrapped on screen.
    QString message() { return child<WrappingText>("detail_message")->full_text(); }
    // Replaces the whole selection: ids, rows and focus change together, because the pane reads
    // them as one state. The rows come by value so that they can be moved into the map. An empty
    // vector clears everything.
    void select(std::vector<Torrent> rows) {
        app.selected_ids.clear();
        app.selected_rows.clear();
        for (Torrent& row : rows) {
            app.selected_ids.insert(row.id);
            // The move is a mere cast until the assignment runs, and by then row.id has been read
            // as the key, so the row is stored under its right id.
            app.selected_rows[row.id] = std::move(row);
        }
        // The empty check comes first because begin() of an empty set must not be dereferenced.
        // Otherwise the focus goes to the first id in the set's own order.
        app.focused_id =
            app.selected_ids.empty() ? std::nullopt : std::optional(*app.selected_ids.begin());
    }
    // One torrent selected with its data loaded for the tab.
    Torrent show_one(DetailTab tab, std::optional<DetailData> data) {
        Torrent row = testing::sample_torrents(1, 7).front();
        // The braces copy the row, so the selection gets its own copy and the caller still
        // receives an intact one.
        select({row});
        app.detail_tab = tab;
        // The loaded data count for the selected torrent only while detail_id equals its id.
        // Leaving the id unset would show the loading line even with data present. A nullopt
        // detail stands for data that have not arrived.
        app.work.detail_id = row.id;
        app.work.detail = std::move(data);
        pane.sync(app);
        // Runs the pending layout and paint events, so that cell positions and widget sizes are
        // settled before a test measures or clicks.
        QApplication::processEvents();
        return row;
    }
    static std::vector<QString> texts(const std::vector<CellList::PlacedCell>& cells) {
        std::vector<QString> out;
        for (const auto& cell : cells) {
            out.push_back(cell.text);
        }
        return out;
    }

    DetailPane pane;
};

TEST_F(DetailPaneTest, TheSelectionChoosesTheView) {
    // Several selected: the summary on every tab, the Activity tab included, at most 50 lines.
    select(testing::sample_torrents(120));
    for (DetailTab tab : {DetailTab::General, DetailTab::Activity}) {
        app.detail_tab = tab;
        pane.sync(app);
        EXPECT_EQ(pane.currentWidget()->objectName(), "multi_selection");
        EXPECT_EQ(child<QLabel>("multi_caption")->text(), "120 torrents selected");
        const auto lines = child<QWidget>("multi_lines")->findChildren<ElidedLabel*>();
        // 120 rows go in and 50 lines come out, while the caption still counts 120. The assertion
        // also guards the front() call below against an empty list.
        ASSERT_EQ(lines.size(), 50);
        EXPECT_EQ(lines.front()->text(), "1  ubuntu-24.04.1-desktop-amd64.iso");
    }

    // None selected: the Activity tab lists every event, the others show the hint.
    select({});
    // The event belongs to torrent 3, which is not selected and has already been removed. It can
    // appear only because an empty selection does not filter the history.
    app.activity.events.push_back(
        ActivityEvent{3, "gone.iso", {}, std::nullopt, {ActivityChange::Removed{}}, false});
    app.detail_tab = DetailTab::Activity;
    pane.sync(app);
    EXPECT_EQ(pane.currentWidget(), pane.activity_list());
    app.detail_tab = DetailTab::Files;
    pane.sync(app);
    EXPECT_EQ(pane.currentWidget()->objectName(), "nothing_selected");
    const auto labels = child<QWidget>("nothing_selected")->findChildren<QLabel*>();
    // These labels have no names to look up, so they are told apart by child order. The count must
    // be right before indexing, and the first one is the heading.
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), "Nothing selected");
    EXPECT_EQ(text_colour(labels[0]), to_qcolor(theme::text_muted()));
}

TEST_F(DetailPaneTest, GeneralShowsTheRowsFields) {
    Torrent row = testing::sample_torrents(1, 7).front();
    row.label.clear();
    row.save_path.clear();
    row.progress = 0.5f;
    row.error = "disk full";
    // A slot widget holds two labels in child order, the caption at 0 and the value at 1. Swapping
    // them in the layout code would break both this helper and caption() below.
    const auto value = [&](int slot) {
        return child<QWidget>(("general_value_" + std::to_string(slot)).c_str())
            ->findChildren<QLabel*>()
            .at(1)
            ->text();
    };
    // The bits combine: 1 is user, 2 scheduler, 4 disk guard and 8 ratio. So 1 | 8 gives "user,
    // ratio", in bit order. Zero means not paused and leaves the text empty, while 16 has no name
    // here and reads as "-".
    const std::pair<std::uint32_t, QString> reasons[] = {
        {0, ""},
        {16, "Paused by: -"},
        {1 | 8, "Paused by: user, ratio"},
        {2 | 4, "Paused by: scheduler, disk guard"}};
    for (const auto& [bits, text] : reasons) {
        row.pause_reasons = bits;
        // Changing the local row does nothing to the selection, which holds copies, so it is
        // selected again for each set of bits.
        select({row});
        pane.sync(app);
        EXPECT_EQ(child<QLabel>("general_paused")->text(), text) << bits;
    }
    EXPECT_EQ(pane.currentWidget()->objectName(), "general_tab");
    EXPECT_EQ(child<QLabel>("general_name")->text(), qstr(row.name));
    EXPECT_EQ(value(1), "50.0%");
    EXPECT_EQ(value(6), "7");
    EXPECT_EQ(value(7), "\u2014");  // an empty label
    EXPECT_EQ(value(8), "-");       // an empty save path
    save_shot(pane, "detail_general");
    EXPECT_EQ(child<WrappingText>("general_error")->full_text(), "Error: disk full");
    EXPECT_EQ(text_colour(child<WrappingText>("general_error")), to_qcolor(theme::danger()));

    // In Hungarian the untranslated captions stay English.
    set_language(Language::Hungarian);
    // The captions are translated during a sync; switching the language alone does not check that
    // the pane follows it.
    pane.sync(app);
    const auto caption = [&](int slot) {
        return child<QWidget>(("general_value_" + std::to_string(slot)).c_str())
            ->findChildren<QLabel*>()
            .at(0)
            ->text();
    };
    EXPECT_EQ(caption(7), "Label");
    EXPECT_EQ(caption(8), "Save");
    // Proves that the switch took effect. Without it, the two English captions above would also
    // pass if nothing had been translated at all.
    EXPECT_NE(caption(0), "Size");
    // The language is shared by the whole process, and the other tests compare English text. The
    // checks above are EXPECTs, which do not return early, so this line is reached even when one
    // fails.
    set_language(Language::English);
}

TEST_F(DetailPaneTest, DaemonNamesCannotBreakTheLineOrMirrorTheTextAroundThem) {
    Torrent row = testing::sample_torrents(1, 7).front();
    row.name = "a\u202Eosi.exe\nb\u2067c\u200Fd";
    row.label = "tv\u202Dx";
    row.save_path = "/srv/\u2066dl";
    select({row});
    pane.sync(app);
    EXPECT_EQ(child<QLabel>("general_name")->text(),
              QString::fromUtf8("a\uFFFDosi.exe\uFFFDb\uFFFDc\uFFFDd"));
    QStringList values;
    // The label and the save path are looked for among the texts of the whole tab, so this test
    // does not depend on their slots. On failure, the joined list shows what was there instead.
    for (QLabel* label : child<QWidget>("general_tab")->findChildren<QLabel*>()) {
        values << label->text();
    }
    EXPECT_TRUE(values.contains(QString::fromUtf8("tv\uFFFDx"))) << values.join('|').toStdString();
    EXPECT_TRUE(values.contains(QString::fromUtf8("/srv/\uFFFDdl")))
        << values.join('|').toStdString();
}

TEST_F(DetailPaneTest, FilesArePaintedInPriorityColoursAndAClickCyclesThem) {
    // 5u << 20 is 5,242,880 bytes, hence "5.0 MiB". The progress values sit close to the ends to
    // show rounding to whole percents: 0.996 becomes 100% and 0.004 becomes 0%. Priorities 3, 0
    // and 7 read as normal, skipped and high.
    std::vector<TorrentFile> files{
        {"album/" + std::string(400, 'x') + ".flac", 5u << 20, 0.996f, 3},
        {"album/skipped.flac", 1024, 0.004f, 0},
        {"album/high.flac", 10, 1.0f, 7},
    };
    show_one(DetailTab::Files, DetailData{DetailData::Files{files}});
    CellList* list = pane.file_list();
    ASSERT_EQ(pane.currentWidget(), list);
    save_shot(pane, "detail_files");

    // The long path is cut so the other cells keep their place inside the row.
    const auto first = list->placed_row(0);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_TRUE(first[0].text.endsWith(QStringLiteral("…")));
    EXPECT_EQ(texts(first)[1], "5.0 MiB");
    EXPECT_EQ(texts(first)[2], "100%");
    EXPECT_EQ(texts(first)[3], "normal");
    EXPECT_LE(first[3].rect.right(), list->viewport()->width());
    EXPECT_EQ(texts(list->placed_row(1))[2], "0%");
    EXPECT_EQ(texts(list->placed_row(1))[3], "skipped");
    EXPECT_EQ(list->placed_row(1)[0].colour, theme::text_faint());
    const auto high = list->placed_row(2);
    EXPECT_EQ(texts(high)[3], "high");
    // The other colour checks read the cell data; this one looks at the rendered viewport, so it
    // also covers the painting step.
    EXPECT_TRUE(paints_colour(list->viewport(), high[3].rect, theme::success()));

    // A press anywhere on a row asks for that file's next priority.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->row_rect(2).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(5, list->row_rect(0).center().y()));
    const auto clicks = sent_of<Message::FilePriorityClicked>();
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].file_index, 2u);
    EXPECT_EQ(clicks[1].file_index, 0u);

    // A list of 100,000 files scrolls to its last row.
    files.resize(100000, TorrentFile{"many/file", 1, 0.5f, 4});
    app.work.detail = DetailData{DetailData::Files{files}};
    pane.sync(app);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    // Probes 8 px above the viewport's bottom edge. If the scroll range ended too early, an
    // earlier row would be found there; if it went too far, there would be no row at all.
    const auto last = list->row_at(QPoint(10, list->viewport()->height() - 8));
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, 99999u);
}

TEST_F(DetailPaneTest, ListTabsShowLoadingFailureEmptyAndPeerRows) {
    show_one(DetailTab::Files, std::nullopt);
    EXPECT_EQ(message(), "Loading…");
    app.work.detail_error = "Unavailable: gone";
    pane.sync(app);
    EXPECT_EQ(message(), "Load failed: Unavailable: gone");
    EXPECT_EQ(text_colour(child<WrappingText>("detail_message")), to_qcolor(theme::danger()));

    // Peer data under the Files tab: a payload of another kind counts as having no files. The
    // error from the step above is still set at this point, so it is cleared and the pane synced
    // again before the check.
    show_one(DetailTab::Files, DetailData{DetailData::Peers{}});
    app.work.detail_error.reset();
    pane.sync(app);
    EXPECT_EQ(message(), "No files reported.");
    show_one(DetailTab::Peers, DetailData{DetailData::Peers{}});
    EXPECT_EQ(message(), "No connected peers.");

    // 2048 bytes per second prints as "2.0 KiB/s" down and zero as "0 B/s" up. The 300-letter
    // client name must be cut so that the three cells after it still fit.
    show_one(DetailTab::Peers,
             DetailData{DetailData::Peers{
                 {{"10.0.0.2:6881", "Client " + std::string(300, 'c'), 0.004f, 2048, 0}}}});
    ASSERT_EQ(pane.currentWidget(), pane.peer_list());
    const auto peer = pane.peer_list()->placed_row(0);
    ASSERT_EQ(peer.size(), 5u);
    EXPECT_EQ(peer[0].text, "10.0.0.2:6881");
    EXPECT_TRUE(peer[1].text.endsWith(QStringLiteral("…")));
    EXPECT_EQ(peer[2].text, "0%");
    EXPECT_EQ(peer[3].text, "↓ 2.0 KiB/s");
    EXPECT_EQ(peer[4].text, "↑ 0 B/s");

    // Data loaded for another torrent are not shown for this one.
    app.work.detail_id = 99;
    pane.sync(app);
    EXPECT_EQ(message(), "Loading…");
}

TEST(TrackerStatus, LabelsDetailLinesAndTones) {
    using enum TrackerStatusTone;
    struct Case {
        const char* status;
        const char* message;
        std::uint32_t next;
        std::uint32_t fails;
        TrackerStatusText expected;
    };
    // Messages are trimmed, and a blank one counts as none. The failure count appears at 3 but not
    // at 1. Announce times are cut down to whole units: 3599 s is 59 min and 3600 s is 1h 00m,
    // while 0 adds no time. An unverified tracker ignores both its message and its time. Statuses
    // are matched with case, so "Working" is unknown and is shown raw.
    const Case cases[] = {
        {"error", "", 0, 1, {"Error", "announce failed", Failing}},
        {"error", " refused ", 0, 3, {"Error", "refused (3 failed attempts)", Failing}},
        {"working", "", 59, 0, {"Working", "answered, next announce in 59s", Working}},
        {"working", "", 60, 0, {"Working", "answered, next announce in 1 min", Working}},
        {"working", "", 3599, 0, {"Working", "answered, next announce in 59 min", Working}},
        {"working", "", 3600, 0, {"Working", "answered, next announce in 1h 00m", Working}},
        {"working", "   ", 0, 0, {"Working", "answered", Working}},
        {"working", " ok ", 0, 0, {"Working", "answered: ok", Working}},
        {"updating", "", 0, 0, {"Announcing", "announce in flight", Other}},
        {"unverified", "x", 5, 0, {"Not announced yet", "waiting for the first announce", Other}},
        {"Working", "", 0, 0, {"Unknown", "state Working", Other}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tracker_status_text(c.status, c.message, c.next, c.fails), c.expected)
            << c.status << " " << c.next << " " << c.fails;
    }
}

TEST_F(DetailPaneTest, ATrackersMessageIsDrawnByTheRuleOfDaemonNames) {
    show_one(DetailTab::Trackers,
             DetailData{DetailData::Trackers{{{"udp://a.example:80", "error", 0, 0,
                                               "bad\u202Ereply\u2028two\u061Cend", 0, 1}}}});
    auto* tab = child<TrackersTab>("trackers_tab");
    const auto entries = tab->findChildren<QWidget*>(QStringLiteral("tracker_entry"));
    ASSERT_EQ(entries.size(), 1);
    auto* detail = entries[0]->findChild<QLabel*>(QStringLiteral("tracker_detail"));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->text(), QString::fromUtf8("bad\uFFFDreply\uFFFDtwo\uFFFDend"));
}

TEST_F(DetailPaneTest, TrackersTabShowsEntriesAndSendsItsEdits) {
    const Torrent row = show_one(
        DetailTab::Trackers,
        DetailData{DetailData::Trackers{{{"udp://a.example:80", "error", 0, 0, "", 0, 1},
                                         {"udp://b.example:80", "working", 0, 4, "", 0, 0}}}});
    auto* tab = child<TrackersTab>("trackers_tab");
    ASSERT_EQ(pane.currentWidget(), tab);
    save_shot(pane, "detail_trackers");
    const auto entries = tab->findChildren<QWidget*>(QStringLiteral("tracker_entry"));
    ASSERT_EQ(entries.size(), 2);
    // The label names repeat in every entry, so the search starts from one entry; a search from
    // the tab could return the label of another tracker.
    const auto in = [](QWidget* entry, const char* name) {
        return entry->findChild<QLabel*>(QString::fromUtf8(name));
    };
    // Two zero counts read as "-", but as soon as one is nonzero both are printed: 0 and 4 give "0
    // / 4".
    EXPECT_EQ(in(entries[0], "tracker_seeds")->text(), "-");
    EXPECT_EQ(in(entries[1], "tracker_seeds")->text(), "0 / 4");
    EXPECT_EQ(in(entries[0], "tracker_status")->text(), "Error");
    EXPECT_EQ(text_colour(in(entries[0], "tracker_status")), to_qcolor(theme::danger()));
    EXPECT_EQ(text_colour(in(entries[1], "tracker_status")), to_qcolor(theme::success()));
    EXPECT_EQ(in(entries[0], "tracker_detail")->text(), "announce failed");
    QTest::mouseClick(entries[1]->findChild<QPushButton*>(QStringLiteral("remove")),
                      Qt::LeftButton);
    ASSERT_EQ(sent_of<Message::RemoveTrackerClicked>().size(), 1u);
    EXPECT_EQ(sent_of<Message::RemoveTrackerClicked>()[0].url, "udp://b.example:80");

    // Typing reaches the core; a blank URL cannot be added.
    auto* input = child<QLineEdit>("tracker_input");
    // keyClicks() sends the two spaces as separate key presses, so there may be a message per key.
    // Only the last one has to carry the full text.
    QTest::keyClicks(input, QStringLiteral("  "));
    ASSERT_FALSE(sent_of<Message::TrackerUrlChanged>().empty());
    EXPECT_EQ(sent_of<Message::TrackerUrlChanged>().back().text, "  ");
    // The sink just records messages and nothing feeds the typed text back, so the test stores it
    // in app as the core would. Whether the button is enabled follows from that state at the next
    // sync.
    app.tracker_input = "  ";
    pane.sync(app);
    EXPECT_FALSE(child<QPushButton>("add_tracker")->isEnabled());
    app.tracker_input = "https://t.example/announce";
    pane.sync(app);
    QTest::mouseClick(child<QPushButton>("add_tracker"), Qt::LeftButton);
    EXPECT_EQ(sent_of<Message::AddTrackerClicked>().size(), 1u);

    // Web seeds: editable only once this torrent's list arrived; none listed reads so.
    app.web_seed_input = "https://seed.example/x";
    pane.sync(app);
    EXPECT_FALSE(child<QPushButton>("add_web_seed")->isEnabled());
    EXPECT_EQ(child<QLabel>("no_web_seeds")->text(), "No web seeds.");
    app.work.web_seeds = {"https://seed.example/a"};
    app.work.web_seeds_for = row.id;
    pane.sync(app);
    EXPECT_TRUE(child<QPushButton>("add_web_seed")->isEnabled());
    const auto seeds = tab->findChildren<QWidget*>(QStringLiteral("web_seed_entry"));
    ASSERT_EQ(seeds.size(), 1);
    QTest::mouseClick(seeds[0]->findChild<QPushButton*>(QStringLiteral("remove")), Qt::LeftButton);
    ASSERT_EQ(sent_of<Message::RemoveWebSeedClicked>().size(), 1u);
    EXPECT_EQ(sent_of<Message::RemoveWebSeedClicked>()[0].url, "https://seed.example/a");

    // While the list loads the web-seed part stays, under the loading line.
    app.work.detail.reset();
    pane.sync(app);
    EXPECT_EQ(child<WrappingText>("tracker_message")->full_text(), "Loading…");
    EXPECT_TRUE(child<QLineEdit>("web_seed_input")->isVisible());
}

TEST(SpeedGraphScale, SamplesMapOntoTheGraph) {
    // As a float this rounds to 2 to the power 64. It checks that scaling the largest rates
    // neither overflows nor loses the end points.
    const float kMax64 = 18446744073709551615.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<RateSample> samples;
        float max;
        std::vector<QPointF> down;  // in a 100 × 54 graph
    };
    // Samples are {down, up}, and the scale is the largest value of both series but at least 1.
    // With 2 px kept free above and below, y is 52 - 50 * value / max: 1 of 4 gives 52 - 12.5 =
    // 39.5. A NaN is ignored for the maximum and drawn as zero. The samples spread evenly over the
    // width, and a single one stays at x = 0.
    const Case cases[] = {
        {{{0, 0}, {0, 0}}, 1.0f, {{0, 52}, {100, 52}}},
        {{{100, 50}, {50, 25}, {0, 0}}, 100.0f, {{0, 2}, {50, 27}, {100, 52}}},
        {{{nan, 3}, {1, 4}}, 4.0f, {{0, 52}, {100, 39.5}}},
        {{{kMax64, 0}, {0, kMax64}}, kMax64, {{0, 2}, {100, 52}}},
        {{{0.5f, 0.25f}}, 1.0f, {{0, 27}}},
    };
    for (const Case& c : cases) {
        const float max = speed_scale_max(c.samples);
        EXPECT_FLOAT_EQ(max, c.max);
        const auto points = speed_series_points(c.samples, 100, 54, sample_down, max);
        ASSERT_EQ(points.size(), c.down.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x(), c.down[i].x(), 1e-3) << i;
            EXPECT_NEAR(points[i].y(), c.down[i].y(), 1e-3) << i;
        }
    }
    // Sixty samples: the last one sits on the right edge.
    const std::vector<RateSample> sixty(60, RateSample{1, 1});
    EXPECT_NEAR(speed_series_points(sixty, 300, 90, sample_up, 1).back().x(), 300, 1e-3);
}

TEST(StatsTexts, UptimeAndRatio) {
    // Seconds are dropped and hours do not roll over into days: 90061 s is 25 hours, 1 minute and
    // 1 second, so "25h 1m". Negative input counts as zero. Minutes are not padded here, unlike in
    // the tracker times.
    const std::pair<std::int64_t, const char*> uptimes[] = {
        {-5, "0m"},    {0, "0m"},       {59, "0m"},       {60, "1m"},
        {3599, "59m"}, {3600, "1h 0m"}, {90061, "25h 1m"}};
    for (const auto& [seconds, text] : uptimes) {
        EXPECT_EQ(uptime_text(seconds), text) << seconds;
    }
    EXPECT_EQ(ratio_text(1.5f), "1.50");
    EXPECT_EQ(ratio_text(0), "0.00");
}

TEST_F(DetailPaneTest, StatsTabShowsTheTotalsAndDrawsTheGraph) {
    show_one(DetailTab::Stats, std::nullopt);
    EXPECT_EQ(message(), "Loading…");
    // The tab waits for work.stats, not for work.detail, which stays empty throughout. 5ull keeps
    // the shift in 64 bits, as 5 << 30 does not fit a 32-bit int. The tiles do not follow the
    // field order: 42 comes last here but fills slot 3, and 12 fills slot 4.
    app.work.stats = StatsSnapshot{5ull << 30, 1536, 12, 3700, 0, 0, 1.5f, 42};
    app.work.rate_history = {RateSample{0, 0}, RateSample{0, 0}};
    pane.sync(app);
    QApplication::processEvents();
    EXPECT_EQ(pane.currentWidget()->objectName(), "stats_tab");
    save_shot(pane, "detail_stats");
    const char* expected[] = {"5.0 GiB", "1.5 KiB", "1.50", "42", "12", "1h 1m"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(child<QLabel>(("stats_value_" + std::to_string(i)).c_str())->text(), expected[i]);
    }
    // All rates at zero: both lines lie flat 2 px above the bottom, upload drawn on top.
    auto* graph = child<SpeedGraph>("speed_graph");
    const int w = graph->width();
    const int h = graph->height();
    EXPECT_GE(h, 40);
    EXPECT_LE(h, 90);
    EXPECT_TRUE(paints_colour(graph, QRect(w / 2, h / 2, 1, 1), theme::surface()));
    // The first area covers rows h - 4 to h - 2, around the line at h - 2. The second ends at row
    // h - 7, so nothing in the line's colour may appear higher up. The centre pixel above shows
    // plain background, as the line lies far below it even at the minimum height of 40.
    EXPECT_TRUE(paints_colour(graph, QRect(w / 2 - 2, h - 4, 4, 3), theme::info()));
    EXPECT_FALSE(paints_colour(graph, QRect(w / 2 - 2, 0, 4, h - 6), theme::info()));
}

TEST_F(DetailPaneTest, ActivityListsEventsNewestFirstForTheFocusedTorrent) {
    select({});
    app.detail_tab = DetailTab::Activity;
    pane.sync(app);
    EXPECT_EQ(message(), "No events observed yet.");

    // The history is stored oldest first and displayed in reverse, so the second event becomes row
    // 0. State codes 3 and 6 read as downloading and error. A missing previous state shows as a
    // dash, and the final flag selects "daemon" or "client" as the source.
    app.activity.events = {
        ActivityEvent{3, "gone.iso", {}, std::nullopt, {ActivityChange::Removed{}}, false},
        ActivityEvent{7, "broken.iso", {}, 3, {ActivityChange::State{6}}, true}};
    pane.sync(app);
    CellList* list = pane.activity_list();
    ASSERT_EQ(pane.currentWidget(), list);
    ASSERT_EQ(list->row_count(), 2u);
    save_shot(pane, "detail_activity");
    const auto newest = list->placed_row(0);
    EXPECT_EQ(texts(newest)[1], "downloading");
    EXPECT_EQ(texts(newest)[2], "error");
    EXPECT_EQ(newest[2].colour, theme::danger());
    EXPECT_EQ(texts(newest)[3], "daemon");
    EXPECT_EQ(texts(newest)[5], "#7");
    const auto oldest = list->placed_row(1);
    EXPECT_EQ(texts(oldest)[1], "\u2014");
    EXPECT_EQ(texts(oldest)[2], "removed");
    EXPECT_EQ(oldest[2].colour, theme::danger());
    EXPECT_EQ(texts(oldest)[3], "client");

    // A focused torrent without events of its own.
    Torrent other = testing::sample_torrents(1, 9).front();
    select({other});
    pane.sync(app);
    EXPECT_EQ(message(), "No events for this torrent yet.");
}

TEST(ActivityTime, LocalClockWithoutDate) {
    // Building the time from local fields makes the expected text independent of the machine's
    // time zone. tm counts years from 1900 and months from 0, so 11 is December, and an isdst of
    // -1 lets mktime() work out daylight saving itself.
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 16;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 59;
    local.tm_isdst = -1;
    const std::time_t at = std::mktime(&local);
    EXPECT_EQ(activity_time_text(WallTime{static_cast<std::int64_t>(at), 0}), "23:59:59");
}

}  // namespace
}  // namespace quillet::view

namespace quillet::view {
namespace {

// Tests the pane inside the real main window, because the height it gets there comes from the
// window's layout rather than from a fixed resize. As above, app changes take effect at the next
// window.sync(app).
class DetailInWindowTest : public testing::ViewTest {
  protected:
    DetailInWindowTest() : window(sink()) {
        window.resize(1440, 900);
        window.show();
        // Geometry is dependable only once the window is exposed. This is an EXPECT because the
        // ASSERT macros return from the function, which a constructor does not permit.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Whether the widget lies wholly inside the detail frame's padding.
    bool fits(const char* name) {
        auto* frame = window.findChild<QWidget*>(QStringLiteral("detail_pane"));
        auto* widget = window.findChild<QWidget*>(QString::fromUtf8(name));
        // A missing or hidden widget counts as not fitting, so a renamed object fails the test
        // instead of crashing it.
        if (!frame || !widget || !widget->isVisible()) {
            return false;
        }
        const QRect inside = frame->rect().adjusted(10, 10, -10, -10);
        // Both rectangles must be in the frame's coordinates. The widget may be nested several
        // levels deep, and its own x() and y() would be relative to its direct parent only.
        const QRect at(widget->mapTo(frame, QPoint(0, 0)), widget->size());
        return inside.contains(at);
    }
    MainWindow window;
};

TEST_F(DetailInWindowTest, EveryTabFitsThePanesHeight) {
    Torrent row = testing::sample_torrents(1, 7).front();
    // An error of 200 lines: its first lines show, the rest scroll into view.
    for (int line = 1; line <= 200; ++line) {
        row.error += (line > 1 ? "\nline " : "line ") + std::to_string(line);
    }
    app.selected_ids = {row.id};
    app.selected_rows = {{row.id, row}};
    app.work.detail_id = row.id;
    // A default snapshot is enough to leave the loading state; without it the Stats case would
    // find no visible tiles or graph.
    app.work.stats = StatsSnapshot{};
    app.work.detail =
        DetailData{DetailData::Trackers{{{"udp://a.example:80", "working", 1, 2, "", 0, 0},
                                         {"udp://b.example:80", "working", 1, 2, "", 0, 0},
                                         {"udp://c.example:80", "working", 1, 2, "", 0, 0}}}};
    const std::pair<DetailTab, std::vector<const char*>> cases[] = {
        {DetailTab::General, {"general_error"}},
        {DetailTab::Trackers, {"tracker_input", "add_tracker", "web_seed_input", "add_web_seed"}},
        {DetailTab::Stats, {"stats_value_5", "speed_graph"}},
    };
    for (const auto& [tab, names] : cases) {
        app.detail_tab = tab;
        window.sync(app);
        QApplication::processEvents();
        for (const char* name : names) {
            EXPECT_TRUE(fits(name)) << name;
        }
        if (tab == DetailTab::General) {
            auto* error = window.findChild<WrappingText*>(QStringLiteral("general_error"));
            ASSERT_NE(error, nullptr);
            QScrollBar* bar = error->verticalScrollBar();
            ASSERT_GT(bar->maximum(), 0) << "a long error scrolls";
            bar->setValue(bar->maximum());
            // cursorForPosition() takes viewport coordinates. A point 4 px above the bottom falls
            // on the last visible line, and each line of the error is its own text block.
            const QPoint bottom(2, error->viewport()->height() - 4);
            EXPECT_EQ(error->cursorForPosition(bottom).block().text(), "line 200")
                << "the last line comes into view";
        }
    }
}

TEST_F(DetailInWindowTest, TrackersAndWebSeedsEachShowTwoWholeEntriesWithTheirRemoveButtons) {
    Torrent row = testing::sample_torrents(1, 7).front();
    app.selected_ids = {row.id};
    app.selected_rows = {{row.id, row}};
    app.work.detail_id = row.id;
    app.work.detail = DetailData{
        DetailData::Trackers{{{"udp://a.example:80/announce", "working", 1, 2, "", 1800, 0},
                              {"udp://b.example:80/announce", "error", 0, 0, "timed out", 0, 3},
                              {"udp://c.example:80/announce", "updating", 0, 0, "", 0, 0}}}};
    app.work.web_seeds = {"https://a.example/file.iso", "https://b.example/file.iso",
                          "https://c.example/file.iso"};
    app.work.web_seeds_for = row.id;
    app.detail_tab = DetailTab::Trackers;
    window.sync(app);
    QApplication::processEvents();
    testing::save_shot(window, "trackers_tab");

    // Entries whose row and "×" lie wholly inside the list's view, measured from the widgets.
    const auto whole_entries = [&](const char* scroll_name, const char* entry_name) {
        auto* scroll = window.findChild<QAbstractScrollArea*>(QString::fromUtf8(scroll_name));
        EXPECT_NE(scroll, nullptr) << scroll_name;
        if (scroll == nullptr || !fits(scroll_name)) {
            return 0;
        }
        QWidget* view = scroll->viewport();
        int whole = 0;
        for (QWidget* entry : view->findChildren<QWidget*>(entry_name)) {
            auto* remove = entry->findChild<QPushButton*>(QStringLiteral("remove"));
            const QRect at(entry->mapTo(view, QPoint(0, 0)), entry->size());
            const QRect button(remove->mapTo(view, QPoint(0, 0)), remove->size());
            // The condition adds 0 or 1. The button is checked in the viewport's coordinates too,
            // since an entry's rectangle says nothing about where its child lies.
            whole +=
                entry->isVisible() && view->rect().contains(at) && view->rect().contains(button);
        }
        return whole;
    };
    EXPECT_GE(whole_entries("tracker_scroll", "tracker_entry"), 2);
    EXPECT_GE(whole_entries("web_seed_scroll", "web_seed_entry"), 2);
    for (const char* name : {"tracker_input", "add_tracker", "web_seed_input", "add_web_seed"}) {
        EXPECT_TRUE(fits(name)) << name;
    }
}

TEST_F(DetailInWindowTest, TenThousandTrackersAndWebSeedsBuildOnlyTheEntriesInView) {
    Torrent row = testing::sample_torrents(1, 7).front();
    app.selected_ids = {row.id};
    app.selected_rows = {{row.id, row}};
    app.work.detail_id = row.id;
    std::vector<TorrentTracker> trackers;
    for (int i = 0; i < 10000; ++i) {
        trackers.push_back(
            {"udp://t" + std::to_string(i) + ".example:80/announce", "working", i, 0, "", 0, 0});
    }
    app.work.detail = DetailData{DetailData::Trackers{trackers}};
    for (int i = 0; i < 10000; ++i) {
        app.work.web_seeds.edit().push_back("https://m" + std::to_string(i) + ".example/file.iso");
    }
    app.work.web_seeds_for = row.id;
    app.detail_tab = DetailTab::Trackers;
    window.sync(app);
    QApplication::processEvents();

    const struct {
        const char* list;
        const char* entry;
        const char* text;
        std::string last;
    } cases[] = {
        {"tracker_scroll", "tracker_entry", "tracker_url", trackers.back().url},
        {"web_seed_scroll", "web_seed_entry", "web_seed_url", app.work.web_seeds.back()},
    };
    for (const auto& c : cases) {
        auto* list = window.findChild<VirtualRowList*>(QString::fromUtf8(c.list));
        ASSERT_NE(list, nullptr) << c.list;
        ASSERT_EQ(list->row_count(), 10000u);
        // Counts the actual child widgets through Qt, as a check that does not rely on the list's
        // own pool figure.
        const auto built = [&] { return list->findChildren<QWidget*>(c.entry).size(); };
        // The list keeps the entries its viewport shows at any offset plus one; no entry is
        // under 10 px, so that is a handful, not 10,000.
        const auto pool = static_cast<qsizetype>(list->pool_size());
        // A viewport 100 px high, for instance, allows a pool of 12, so the bound depends on the
        // height and not on the number of rows.
        EXPECT_LE(pool, list->viewport()->height() / 10 + 2) << c.list;
        EXPECT_GE(built(), 1) << c.list;
        EXPECT_LE(built(), pool) << c.list;
        // Scrolled to its end, the list shows the last entry, whose "×" names it.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QApplication::processEvents();
        // Rows count from 0, so 9999 is the last. Its widget exists only after the scroll and the
        // event processing above, since rows out of view have none.
        QWidget* last = list->widget_of(9999);
        ASSERT_NE(last, nullptr) << c.list;
        EXPECT_TRUE(last->isVisible());
        EXPECT_EQ(last->findChild<QLabel*>(QString::fromUtf8(c.text))->text().toStdString(),
                  c.last);
        EXPECT_LE(built(), pool) << c.list;
        // Clears the messages of the previous round. One loop body serves both lists, so the two
        // kinds are added up and exactly one message of either kind must follow the click.
        sent.clear();
        QTest::mouseClick(last->findChild<QPushButton*>(QStringLiteral("remove")), Qt::LeftButton);
        const auto removed_tracker = sent_of<Message::RemoveTrackerClicked>();
        const auto removed_seed = sent_of<Message::RemoveWebSeedClicked>();
        ASSERT_EQ(removed_tracker.size() + removed_seed.size(), 1u) << c.list;
        EXPECT_EQ(removed_tracker.empty() ? removed_seed[0].url : removed_tracker[0].url, c.last);
    }

    // A list that is short for one sync keeps its entries and makes none to show its one row;
    // one that stays short gives them back.
    const auto entries = [&] {
        // Sorted because std::includes needs both ranges in order. The pointers are compared as
        // identities and never dereferenced, so the lists may name widgets that have since been
        // deleted.
        QList<QWidget*> found = window.findChildren<QWidget*>(QStringLiteral("tracker_entry"));
        found += window.findChildren<QWidget*>(QStringLiteral("web_seed_entry"));
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto includes = [](const QList<QWidget*>& all, const QList<QWidget*>& some) {
        return std::includes(all.begin(), all.end(), some.begin(), some.end());
    };
    const QList<QWidget*> long_entries = entries();
    // A copy, because the state it comes from is overwritten two lines below and restored from
    // here later.
    std::vector<std::string> seeds = app.work.web_seeds;
    app.work.detail = DetailData{DetailData::Trackers{{trackers[0]}}};
    app.work.web_seeds = {"https://only.example/file.iso"};
    window.sync(app);
    QApplication::processEvents();
    // The entries left after shrinking must be a subset of the earlier ones: a single pointer not
    // among them would mean that a new widget was built.
    EXPECT_TRUE(includes(long_entries, entries()));
    app.work.detail = DetailData{DetailData::Trackers{trackers}};
    app.work.web_seeds = seeds;
    window.sync(app);
    ASSERT_TRUE(testing::let_spare_widgets_go(window));
    // The reverse direction: once the lists are long again, the earlier widgets must all still
    // exist, even after spare ones have had their chance to go.
    EXPECT_TRUE(includes(entries(), long_entries));
    for (const auto& c : cases) {
        const auto* list = window.findChild<VirtualRowList*>(QString::fromUtf8(c.list));
        EXPECT_LE(list->built_rows(), list->pool_size()) << c.list;
    }
    app.work.detail = DetailData{DetailData::Trackers{{trackers[0]}}};
    app.work.web_seeds = {"https://only.example/file.iso"};
    window.sync(app);
    ASSERT_TRUE(testing::let_spare_widgets_go(window));
    // This time the lists stay short while the spare widgets go, so one entry per list remains.
    EXPECT_EQ(window.findChildren<QWidget*>(QStringLiteral("tracker_entry")).size(), 1);
    EXPECT_EQ(window.findChildren<QWidget*>(QStringLiteral("web_seed_entry")).size(), 1);
}

TEST_F(DetailInWindowTest, GeneralPairsStand24PxApartAndTheSelectionListOnThePanesSurface) {
    Torrent row = testing::sample_torrents(1, 7).front();
    app.selected_ids = {row.id};
    app.selected_rows = {{row.id, row}};
    app.detail_tab = DetailTab::General;
    window.sync(app);
    QApplication::processEvents();
    // The pairs stand in two lines of four, slots 0 to 3 and 4 to 7. Gaps are measured within a
    // line, so the last slot of each has no neighbour to compare.
    for (const int first : {0, 4}) {
        for (int slot = first; slot < first + 4; ++slot) {
            auto* pair = window.findChild<QWidget*>(QStringLiteral("general_value_%1").arg(slot));
            ASSERT_NE(pair, nullptr);
            // As wide as its caption and value, not a share of the line.
            EXPECT_EQ(pair->width(), pair->sizeHint().width()) << slot;
            if (slot + 1 < first + 4) {
                auto* next =
                    window.findChild<QWidget*>(QStringLiteral("general_value_%1").arg(slot + 1));
                // x() + width() is the first column after the pair, so the difference is the exact
                // gap: a pair at 0 with a width of 80 needs its neighbour at 104.
                EXPECT_EQ(next->x() - (pair->x() + pair->width()), 24) << slot;
            }
        }
    }

    // Three rows are few enough to leave free space beside and below the lines, which is where the
    // background is sampled.
    std::vector<Torrent> rows = testing::sample_torrents(3);
    app.selected_ids.clear();
    app.selected_rows.clear();
    for (const Torrent& selected : rows) {
        app.selected_ids.insert(selected.id);
        app.selected_rows[selected.id] = selected;
    }
    window.sync(app);
    QApplication::processEvents();
    auto* frame = window.findChild<QWidget*>(QStringLiteral("detail_pane"));
    auto* lines = window.findChild<QWidget*>(QStringLiteral("multi_lines"));
    ASSERT_TRUE(lines != nullptr && lines->isVisible());
    // Beside the short lines and below the last one, the list shows the pane's surface.
    const QImage picture = frame->grab().toImage();
    // The grabbed image is in device pixels while mapTo() gives logical ones. At a ratio of 2, the
    // point (8, 4) is read at (16, 8).
    const qreal ratio = picture.devicePixelRatio();
    for (const QPoint inside : {QPoint(lines->width() - 6, 4), QPoint(8, lines->height() - 6)}) {
        const QPoint at = lines->mapTo(frame, inside);
        // Compared exactly, unlike in paints_colour(), because a flat fill has no blended edges. A
        // list painting its own base colour here would stand out from the pane.
        EXPECT_EQ(picture.pixelColor(at * ratio).rgb(), to_qcolor(theme::surface()).rgb())
            << at.x() << "," << at.y();
    }
}

}  // namespace
}  // namespace quillet::view
