// Per-frame costs of translation and palette reads, and loading a gui.toml with many servers.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "config/gui_config.hpp"
#include "quillet/i18n/catalogue.hpp"
#include "quillet/i18n/i18n.hpp"
#include "theme/palette.hpp"

namespace quillet {
namespace {

// The language is set before the loop, so only the lookup is timed. tr() takes no language
// argument and reads what set_language() left, so each tr benchmark sets its own and does not
// depend on which one ran before.
void BM_TrHungarianHit(benchmark::State& state) {
    set_language(Language::Hungarian);
    for (auto _ : state)
        benchmark::DoNotOptimize(tr("Super-seeding off"));
}
BENCHMARK(BM_TrHungarianHit);

void BM_TrHungarianMiss(benchmark::State& state) {
    set_language(Language::Hungarian);
    for (auto _ : state)
        benchmark::DoNotOptimize(tr("a text the catalogue does not have"));
}
BENCHMARK(BM_TrHungarianMiss);

// The text is the one BM_TrHungarianHit looks up, so the two times differ by language alone.
void BM_TrEnglish(benchmark::State& state) {
    set_language(Language::English);
    for (auto _ : state)
        benchmark::DoNotOptimize(tr("Super-seeding off"));
}
BENCHMARK(BM_TrEnglish);

void BM_TrFmtFourArguments(benchmark::State& state) {
    set_language(Language::Hungarian);
    for (auto _ : state) {
        // The argument list is built anew in each iteration, so its cost is part of the result.
        benchmark::DoNotOptimize(tr_fmt("{} torrents · ↓ {} · ↑ {} · {} free",
                                        {"1234", "12.5 MiB/s", "800.0 KiB/s", "1.2 TiB"}));
    }
}
BENCHMARK(BM_TrFmtFourArguments);

void BM_LoadCatalogue(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(load_catalogue());
}
BENCHMARK(BM_LoadCatalogue);

void BM_PaletteAccessor(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(theme::text_muted());
}
BENCHMARK(BM_PaletteAccessor);

void BM_LoadGuiConfig(benchmark::State& state) {
    GuiConfig config;
    // The argument is the number of profiles. The strings have fixed lengths, so the file grows
    // almost evenly with it.
    for (int i = 0; i < state.range(0); ++i) {
        config.profiles.push_back(ServerProfile{"server " + std::to_string(i),
                                                "https://10.0.0.1:50051", "/etc/ca.pem",
                                                std::string(64, 't'), std::string(95, 'f')});
    }
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array and not
    // a pointer to a literal.
    char dir[] = "/tmp/quillet-bench.XXXXXX";
    if (::mkdtemp(dir) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(dir) + "/gui.toml";
    // A failed save makes the loop below run no iterations, but the cleanup after it still
    // happens.
    if (!save_gui_config(config, path).ok())
        state.SkipWithError("save failed");
    for (auto _ : state)
        benchmark::DoNotOptimize(load_gui_config(path));
    // rmdir removes only an empty folder, so the file goes first.
    std::remove(path.c_str());
    ::rmdir(dir);
}
BENCHMARK(BM_LoadGuiConfig)->Arg(1)->Arg(50);

}  // namespace
}  // namespace quillet

BENCHMARK_MAIN();
