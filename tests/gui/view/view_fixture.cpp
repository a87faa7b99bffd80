// The widget tests' application, sample data and fixture.
#include "view_fixture.hpp"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>

#include "quillet/i18n/i18n.hpp"
#include "theme/palette.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"

namespace quillet::view::testing {

// Gives widget tests one QApplication for the process, repeatable torrents and optional pictures.
// ViewTest's constructor calls ensure_application, so each of its tests starts in English with the
// dark palette, whatever the one before left behind. The application itself is made on the first
// call only and not deleted; argc and argv are static because QApplication goes on referring to
// them.
void ensure_application() {
    static int argc = 1;
    static char name[] = "view_test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        QApplication::setStyle(QStringLiteral("Fusion"));
        auto* app = new QApplication(argc, argv);
        install_fonts();
        app->setFont(text_font(kDefaultTextSizePx));
        return app;
    }();
    (void)application;
    set_language(Language::English);
    theme::set_palette(dark_palette());
    apply_theme();
}

std::vector<Torrent> sample_torrents(std::size_t n, std::uint64_t first_id) {
    std::vector<Torrent> rows;
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Torrent t;
        t.id = first_id + i;
        t.name = "ubuntu-24.04." + std::to_string(t.id) + "-desktop-amd64.iso";
        // Values derive from the id, so an id gives the same row in any call. States run from 1 to
        // 7: id 6 gives 7, id 7 gives 1 again.
        t.state = static_cast<TorrentState>(1 + (t.id % 7));
        t.total_bytes = 1'000'000ull * (t.id % 5000 + 1);
        t.progress = static_cast<float>(t.id % 101) / 100.0f;
        t.download_rate = (t.id * 7919) % 5'000'000;
        t.upload_rate = (t.id * 104729) % 900'000;
        t.seeds = static_cast<std::uint32_t>(t.id % 80);
        t.peers = static_cast<std::uint32_t>(t.id % 30);
        t.eta_seconds = static_cast<std::uint32_t>((t.id * 37) % 200000);
        t.save_path = "/srv/data/downloads/linux";
        t.queue_position = static_cast<std::int32_t>(t.id);
        t.label = t.id % 3 == 0 ? "linux" : "";
        rows.push_back(std::move(t));
    }
    return rows;
}

ViewTest::ViewTest() : app(platform) {
    ensure_application();
}

void save_shot(QWidget& widget, const char* name) {
    const char* folder = std::getenv("QUILLET_TEST_SHOTS");
    if (!folder || !*folder) {
        return;
    }
    // Pending layout and paint events run first, so the picture shows the finished state.
    QApplication::processEvents();
    widget.grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromUtf8(name) +
                       QStringLiteral(".png"));
}

}  // namespace quillet::view::testing
