// The window benchmarks' application: offscreen unless a platform is named, with the fonts, the
// English texts and the theme installed, created once per process.
#pragma once

#include <QApplication>

#include "app/app.hpp"
#include "quillet/i18n/i18n.hpp"
#include "widgets/fonts.hpp"
#include "widgets/styles.hpp"

namespace quillet::bench {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "quillet_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        auto* a = new QApplication(argc, argv);
        view::install_fonts();
        a->setFont(view::text_font(view::kDefaultTextSizePx));
        set_language(Language::English);
        view::apply_theme();
        return a;
    }();
    return *app;
}

// The table's page of one torrent, as the detail benchmarks open it; the row.
inline Torrent one_torrent_page(App& app, std::uint64_t id) {
    Torrent row;
    row.id = id;
    row.name = "Collected.Works.2026";
    app.page.torrents = {row};
    app.page.total = 1;
    app.page_offset = 0;
    return row;
}

}  // namespace quillet::bench
