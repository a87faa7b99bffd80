// The sidebar through real widgets: counts, highlights, labels in their colours, disks, the
// collapsed form, the theme's mark, and the queries that its clicks start against the test daemon.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "core_fixture.hpp"
#include "quillet/i18n/i18n.hpp"
#include "screens/sidebar.hpp"
#include "theme/palette.hpp"
#include "view_fixture.hpp"
#include "widgets/styles.hpp"

namespace quillet::view {
namespace {

using testing::ViewTest;

// Compares red, green and blue as 8-bit values and ignores alpha. The bound is inclusive: with a
// tolerance of 6, a channel of 229 accepts 223 to 235.
bool near(QRgb pixel, const QColor& colour, int tolerance) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Whether any pixel drawn by the widget is within `tolerance` of the colour on every channel.
bool draws(QWidget* widget, const Colour& colour, int tolerance = 6) {
    // Pending layout and style changes are delivered first, so that the grab shows the state after
    // the last sync.
    QApplication::processEvents();
    const QImage image = widget->grab().toImage();
    const QColor wanted = to_qcolor(colour);
    // The bounds come from the image, not the widget, because a grab on a scaled screen has more
    // pixels than the widget's logical size.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (near(image.pixel(x, y), wanted, tolerance)) {
                return true;
            }
        }
    }
    return false;
}

// An empty colour makes a label without one. The count belongs to the row, not to the label inside
// it.
LabelRow label_row(std::string name, std::string colour, std::uint32_t count) {
    LabelRow row;
    row.label.name = std::move(name);
    row.label.color = std::move(colour);
    row.torrent_count = count;
    return row;
}

// The zone is optional because the sidebar's disks entry counts only disks that have one.
DiskRow disk(std::uint64_t free_bytes, bool low, bool with_zone) {
    DiskRow row;
    row.free_bytes = free_bytes;
    row.low = low;
    if (with_zone) {
        row.zones.push_back(DiskZone{"/srv/zone", "tv", false, true});
    }
    return row;
}

class SidebarTest : public ViewTest, public quillet::view::testing::FindsWidgets {
  protected:
    SidebarTest() : sidebar(sink()) {
        // A daemon's counts and disks show while it is connected.
        app.client = quillet::testing::unconnected_client();
        sidebar.resize(kSidebarExpandedWidthPx, 900);
        sidebar.show();
        // A fatal ASSERT cannot be used in a constructor, so a window that never gets exposed is
        // recorded as a failure and the setup goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
        sidebar.sync(app);
    }
    // The palette is shared by the whole process. Restoring it here, rather than at the end of the
    // test that changes it, also covers a test that stopped at a failed ASSERT.
    ~SidebarTest() override { theme::set_palette(dark_palette()); }

    const QObject& widget_root() const override { return sidebar; }
    // Entries reuse the same part names, so the search starts at the entry and not at the sidebar.
    // An elided label is tried first and gives its whole text, which keeps the result independent
    // of the width. The part must exist, as the fallback uses the label it finds unchecked.
    QString part_text(const char* entry, const char* part) {
        QWidget* host = child(entry);
        if (auto* elided = host->findChild<ElidedLabel*>(QString::fromUtf8(part))) {
            return elided->full_text();
        }
        return host->findChild<QLabel*>(QString::fromUtf8(part))->text();
    }
    // Hidden rows are left out, so the result is what the user sees. Visibility is taken relative
    // to the sidebar and does not depend on the window itself being shown. The tests index the
    // rows in the order of the labels in the settings.
    std::vector<SidebarLabelRow*> label_rows() {
        std::vector<SidebarLabelRow*> rows;
        for (auto* row : sidebar.findChildren<SidebarLabelRow*>()) {
            if (row->isVisibleTo(&sidebar)) {
                rows.push_back(row);
            }
        }
        return rows;
    }
    // The style flag and the background drawn beside the content.
    bool highlighted(QWidget* widget) {
        QApplication::processEvents();
        // The point 4 pixels from the left edge, at half height, lies beside the glyph and text,
        // so it holds pure background.
        const QRgb background = widget->grab().toImage().pixel(4, widget->height() / 2);
        // The expected colour is chosen from the flag, so a row whose flag and painting disagree
        // fails here, whichever value the caller wanted. The result is the flag alone.
        const Colour expected =
            widget->property("selected").toBool() ? theme::surface_raised() : theme::surface();
        EXPECT_TRUE(near(background, to_qcolor(expected), 1)) << widget->objectName().toStdString();
        return widget->property("selected").toBool();
    }

    // As a member of the derived class, the sidebar is destroyed before the state it uses from the
    // base classes.
    Sidebar sidebar;
};

TEST_F(SidebarTest, CountsComeFromTheDaemonStatus) {
    // The order matters: the expected counts further down are paired with these names by index.
    const char* entries[] = {"filter_all",     "filter_downloading", "filter_moving",
                             "filter_seeding", "filter_queued",      "filter_paused",
                             "filter_active",  "filter_error"};
    // Without a status from the daemon each count reads "0" rather than being blank.
    for (const char* entry : entries) {
        EXPECT_EQ(part_text(entry, "entry_count"), "0") << entry;
    }
    EXPECT_TRUE(child<QPushButton>("filter_error")->isEnabled());

    DaemonStatus status;
    // Every count differs, so an entry that reads the wrong field shows the wrong number.
    status.torrent_count = 100;
    status.downloading_count = 11;
    status.moving_count = 12;
    status.seeding_count = 13;
    status.queued_count = 14;
    status.paused_count = 15;
    status.active_count = 16;
    status.error_count = 17;
    // None of the entries may include this count. Added to downloading, for example, it would give
    // 110 instead of 11.
    status.checking_count = 99;
    app.daemon_status = status;
    sidebar.sync(app);
    const char* expected[] = {"100", "11", "12", "13", "14", "15", "16", "17"};
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        EXPECT_EQ(part_text(entries[i], "entry_count"), expected[i]) << entries[i];
    }
    EXPECT_EQ(part_text("filter_moving", "entry_text"), "Moving");
    // Both entries have the same glyph, so the colour is what tells them apart, and the next two
    // checks look for it in the drawn pixels.
    EXPECT_EQ(part_text("filter_moving", "entry_glyph"),
              part_text("filter_downloading", "entry_glyph"));
    EXPECT_TRUE(draws(child("filter_moving"), theme::palette().moving));
    EXPECT_TRUE(draws(child("filter_downloading"), theme::palette().success));
    // "Active" is a panel, not a button: pressing it sends nothing.
    EXPECT_EQ(sidebar.findChild<QPushButton*>(QStringLiteral("filter_active")), nullptr);
    QTest::mouseClick(child("filter_active"), Qt::LeftButton);
    EXPECT_TRUE(sent.empty());

    // The language is global, and the texts change with the next sync. Only a non-fatal check
    // stands before the reset to English, so a mismatch does not leave later tests in Hungarian.
    set_language(Language::Hungarian);
    sidebar.sync(app);
    EXPECT_EQ(part_text("filter_all", "entry_text"), "Minden torrent");
    set_language(Language::English);
}

TEST_F(SidebarTest, HighlightFollowsTheFilter) {
    app.settings.labels = {label_row("movies", "#e5484d", 3), label_row("tv", "", 1)};
    sidebar.sync(app);
    EXPECT_TRUE(highlighted(child("filter_all")));
    EXPECT_FALSE(highlighted(child("filter_paused")));

    app.state_filter = TorrentState::Paused;
    sidebar.sync(app);
    EXPECT_FALSE(highlighted(child("filter_all")));
    EXPECT_TRUE(highlighted(child("filter_paused")));

    // The state filter is empty again here, yet "All" must stay dark: it is highlighted only when
    // neither a state nor a label is chosen.
    app.state_filter.reset();
    app.label_filter = "tv";
    sidebar.sync(app);
    for (const char* entry : {"filter_all", "filter_paused", "filter_seeding"}) {
        EXPECT_FALSE(highlighted(child(entry))) << entry;
    }
    const auto rows = label_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->name(), "movies");
    EXPECT_FALSE(highlighted(rows[0]));
    EXPECT_TRUE(highlighted(rows[1]));
}

TEST_F(SidebarTest, LabelRowsDrawTheirColourAndNamesAsElidedPlainText) {
    // The name combines markup, a line break, a control character, a right-to-left override and a
    // length of over 10000 characters, each of which could upset the row in its own way.
    const std::string hostile = "<b>bold</b>\nnext\x01\u202E" + std::string(10000, 'x');
    // The second colour differs from the first only in its last character, which is not a hex
    // digit. The whole value has to be refused, and the glyph falls back to the faint text colour.
    app.settings.labels = {label_row("movies", "#e5484d", 3), label_row("bad", "#e5484g", 2),
                           label_row(hostile, "", 0)};
    sidebar.sync(app);
    const auto rows = label_rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(child("sidebar_labels")->isVisible());

    const auto glyph_of = [](QWidget* row) {
        return row->findChild<QLabel*>(QStringLiteral("entry_glyph"));
    };
    // The same colour as "#e5484d", with each byte scaled to the range 0 to 1: 0xe5 is 229, and
    // 229 / 255 is about 0.898.
    const Colour red{0xe5 / 255.0f, 0x48 / 255.0f, 0x4d / 255.0f, 1};
    EXPECT_TRUE(draws(glyph_of(rows[0]), red));
    EXPECT_FALSE(draws(glyph_of(rows[1]), red)) << "an invalid colour is not half read";
    EXPECT_TRUE(draws(glyph_of(rows[1]), theme::text_faint()));
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("entry_count"))->text(), "3");

    auto* name = rows[2]->findChild<ElidedLabel*>(QStringLiteral("entry_text"));
    const QString shown = name->shown_text();
    // The tags stay literal text, while the line break, the control character and the override
    // each become U+FFFD, giving one mark after "</b>" and two after "next".
    EXPECT_TRUE(shown.startsWith(QStringLiteral("<b>bold</b>\uFFFDnext\uFFFD\uFFFDx")))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_LT(shown.size(), 60);
    // A long name may neither widen the sidebar nor, through its line break, make its row taller
    // than the others.
    EXPECT_EQ(sidebar.width(), kSidebarExpandedWidthPx);
    EXPECT_EQ(rows[2]->height(), rows[0]->height());
    EXPECT_LE(rows[2]->width(), kSidebarExpandedWidthPx);

    QTest::mouseClick(rows[2], Qt::LeftButton);
    ASSERT_EQ(sent_of<Message::LabelFilterSelected>().size(), 1u);
    // The replacement characters are for display only. The filter has to carry the original bytes,
    // since a cleaned name would no longer equal the label's own.
    EXPECT_EQ(sent_of<Message::LabelFilterSelected>()[0].name, hostile) << "the name as received";

    // This removes the list altogether, which is not the same as an empty list, and the whole
    // section has to disappear with its rows.
    app.settings.labels.reset();
    sidebar.sync(app);
    EXPECT_FALSE(child("sidebar_labels")->isVisible());
    EXPECT_TRUE(label_rows().empty());
}

TEST_F(SidebarTest, DisksEntrySummarisesTheDisksWithZones) {
    struct Case {
        std::vector<DiskRow> disks;
        bool shown;
        const char* count;
        const char* free;
        bool danger;
    } cases[] = {
        {{}, false, "", "", false},
        {{disk(1 << 30, true, false)}, false, "", "", false},
        {{disk(1536, false, true), disk(1 << 30, true, false)},
         true,
         "1 disk",
         "1.5 KiB free",
         false},
        {{disk(1 << 20, false, true), disk(1 << 20, true, true)},
         true,
         "2 disks",
         "2.0 MiB free",
         true},
    };
    // Only disks with zones count. In the third case the disk without a zone adds neither its free
    // space nor its low flag, leaving 1536 / 1024 = 1.5 KiB and no danger colour. In the fourth, 1
    // MiB + 1 MiB gives 2.0 MiB, and one low disk out of two is enough for the danger colour.
    for (const Case& c : cases) {
        app.disks = c.disks;
        sidebar.sync(app);
        auto* entry = child<QPushButton>("sidebar_disks");
        ASSERT_EQ(entry->isVisible(), c.shown) << c.count;
        if (!c.shown) {
            continue;
        }
        EXPECT_EQ(child<QLabel>("disk_count")->text(), c.count);
        EXPECT_EQ(child<QLabel>("disk_free")->text(), c.free);
        // Small antialiased text blends with its background and may hold no pixel of the exact
        // colour, hence a tolerance far above the default of 6.
        EXPECT_EQ(draws(child("disk_free"), theme::danger(), 40), c.danger) << c.count;
    }
    // The last case leaves the entry visible, so there is a button to click.
    QTest::mouseClick(child("sidebar_disks"), Qt::LeftButton);
    EXPECT_EQ(sent_of<Message::OpenStorageSettings>().size(), 1u);
}

TEST_F(SidebarTest, CollapsedShowsOnlyGlyphs) {
    app.settings.labels = {label_row("movies", "#e5484d", 3)};
    app.disks = {disk(1 << 20, false, true)};
    sidebar.sync(app);
    QTest::mouseClick(child("sidebar_toggle"), Qt::LeftButton);
    ASSERT_EQ(sent_of<Message::SidebarToggled>().size(), 1u);

    testing::save_shot(sidebar, "sidebar_expanded");
    // The click only sends a message. Nothing handles it in this fixture, so the test makes the
    // state change itself before syncing.
    app.sidebar_collapsed = true;
    sidebar.sync(app);
    EXPECT_EQ(sidebar.width(), kSidebarCollapsedWidthPx);
    for (const char* entry :
         {"filter_all", "filter_active", "filter_error", "sidebar_settings", "sidebar_servers"}) {
        QWidget* host = child(entry);
        EXPECT_TRUE(host->findChild<QLabel*>(QStringLiteral("entry_glyph"))->isVisible()) << entry;
        EXPECT_FALSE(host->findChild<QWidget*>(QStringLiteral("entry_text"))->isVisible()) << entry;
        EXPECT_FALSE(host->findChild<QLabel*>(QStringLiteral("entry_count"))->isVisible()) << entry;
    }
    EXPECT_FALSE(child("sidebar_labels")->isVisible());
    EXPECT_FALSE(child("sidebar_disks")->isVisible());
    EXPECT_FALSE(child("sidebar_logo")->isVisible());
    EXPECT_FALSE(child("sidebar_brand")->isVisible());
    // The glyph sits in the middle of the strip.
    QApplication::processEvents();
    QLabel* glyph = child("filter_all")->findChild<QLabel*>(QStringLiteral("entry_glyph"));
    // The glyph's centre is in its own coordinates and has to be mapped to the sidebar's before it
    // can be compared with the middle of the strip.
    const int centre = glyph->mapTo(&sidebar, glyph->rect().center()).x();
    EXPECT_NEAR(centre, kSidebarCollapsedWidthPx / 2, 3);

    app.sidebar_collapsed = false;
    sidebar.sync(app);
    EXPECT_EQ(sidebar.width(), kSidebarExpandedWidthPx);
    EXPECT_TRUE(child("sidebar_labels")->isVisible());
    EXPECT_TRUE(
        child("filter_all")->findChild<QWidget*>(QStringLiteral("entry_text"))->isVisible());
}

TEST_F(SidebarTest, TheMarkFollowsTheTheme) {
    EXPECT_TRUE(child("sidebar_logo")->isVisible());
    EXPECT_FALSE(child("sidebar_brand")->isVisible());
    EXPECT_EQ(child("sidebar_logo")->size(), QSize(113, 30));
    // The palette has to be in place before the styles are applied from it, and the sync then
    // swaps the logo for the written name.
    theme::set_palette(light_palette());
    apply_theme();
    sidebar.sync(app);
    EXPECT_FALSE(child("sidebar_logo")->isVisible());
    EXPECT_TRUE(child("sidebar_brand")->isVisible());
    EXPECT_TRUE(draws(child("sidebar_brand"), light_palette().text, 2)) << "the name is drawn";
    testing::save_shot(sidebar, "sidebar_light");
}

// The sidebar wired to a client connected to the test daemon, as the program runs it.
class SidebarQueryTest : public ::testing::Test, public quillet::testing::CoreFixture {
  protected:
    SidebarQueryTest() {
        // Widgets need a running application object, which is why the sidebar is held by pointer
        // and built after this call instead of as a plain member.
        testing::ensure_application();
        sidebar = std::make_unique<Sidebar>([this](Message message) {
            // The message is copied into the record before it is moved on to the handler; the
            // other way round would record a moved-from value.
            sent.push_back(message);
            send(std::move(message));
        });
        sidebar->show();
    }

    // Runs what the last click started and shows the state.
    void click(QWidget* widget) {
        // A failed ASSERT leaves only this helper, so the test itself carries on with its next
        // line.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
        // The started work has to finish before the sync, or the sidebar would show the state from
        // before the reply.
        settle();
        sidebar->sync(app);
    }
    QWidget* child(const char* name) { return sidebar->findChild<QWidget*>(name); }
    // Reads what the daemon received, not what the client meant to send. At least one page must
    // have been requested, as the last element of an empty list is undefined.
    quillet::v1::ListTorrentsRequest last_query() const {
        return quillet::testing::page_requests_of(daemon).back();
    }

    quillet::testing::TestDaemon daemon;
    std::vector<Message> sent;
    // Declared last and so destroyed first, while the record that its callback writes to still
    // exists.
    std::unique_ptr<Sidebar> sidebar;
};

TEST_F(SidebarQueryTest, ClicksFilterThePageAndOpenTheDialogs) {
    // Two torrents are in state 4 and one in state 3, and only "film" has the label. The totals
    // below follow: 2 for seeding, 1 for the label, 3 for all.
    auto film = quillet::testing::demo_torrent("film", 4);
    film.set_label("movies");
    daemon.add_torrent(film);
    daemon.add_torrent(quillet::testing::demo_torrent("iso", 3));
    daemon.add_torrent(quillet::testing::demo_torrent("other", 4));
    quillet::v1::Label movies;
    movies.set_name("movies");
    movies.set_color("#8e4ec6");
    daemon.add_label(movies);
    connect(daemon);
    sidebar->sync(app);
    ASSERT_EQ(app.page.total, 3u);

    click(child("filter_seeding"));
    EXPECT_EQ(last_query().state(), 4);
    EXPECT_EQ(last_query().label(), "");
    EXPECT_EQ(app.page.total, 2u);
    EXPECT_TRUE(child("filter_seeding")->property("selected").toBool());

    const auto rows = sidebar->findChildren<SidebarLabelRow*>();
    ASSERT_EQ(rows.size(), 1u);
    click(rows[0]);
    EXPECT_EQ(last_query().label(), "movies");
    // Choosing a label drops the state filter; 0 in the request means any state. If both applied,
    // the total would still be 1, so this check is what tells the two apart.
    EXPECT_EQ(last_query().state(), 0);
    EXPECT_EQ(app.page.total, 1u);
    EXPECT_FALSE(child("filter_seeding")->property("selected").toBool());
    // The row found before the click is used again after a sync, so the sidebar must keep its row
    // widgets when the labels are unchanged.
    EXPECT_TRUE(rows[0]->property("selected").toBool());

    click(child("filter_all"));
    EXPECT_EQ(last_query().label(), "");
    EXPECT_EQ(last_query().state(), 0);
    EXPECT_EQ(app.page.total, 3u);

    // A user with a saved server reaches the Servers dialog, which probes it.
    click(child("sidebar_servers"));
    EXPECT_EQ(app.dialog, DialogKind::Servers);
    ASSERT_EQ(app.server_rows.size(), 1u);
    EXPECT_TRUE(app.server_rows[0].status.has_value());

    // Sent directly and not through the sidebar, so it is not recorded, and the last recorded
    // message is the one from the click that follows.
    send(Message::CloseDialog{});
    click(child("sidebar_settings"));
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(message_as<Message::OpenSettings>(sent.back()), nullptr);
}

}  // namespace
}  // namespace quillet::view
