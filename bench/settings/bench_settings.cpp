// Load and save of a 2,000-line daemon configuration through the settings editor: every section
// loaded from the text, one section (Session) edited, the document rebuilt for SetConfig.
#include <string>

#include <benchmark/benchmark.h>

#include "large_config.hpp"
#include "settings/document_sections.hpp"
#include "settings/watch_dirs_section.hpp"

namespace quillet {
namespace {

void BM_LoadAndSaveWithOneSectionEdited(benchmark::State& state) {
    const std::string text = bench::large_document();
    std::uint64_t revision = 1;
    for (auto _ : state) {
        SettingsState settings;
        if (!load_settings_form(settings, text, revision++, {}).ok()) {
            state.SkipWithError("load failed");
            return;
        }
        set_core_field(settings.core, CoreField::ActiveSeeds, "12");
        Result<std::string> document = build_config_document(settings);
        if (!document.ok()) {
            state.SkipWithError(document.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(document->size());
    }
    state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_LoadAndSaveWithOneSectionEdited)->Unit(benchmark::kMillisecond);

// Every document section edited but Storage (the document's zones repeat a label, which its
// validator refuses): each of those writers runs, and every entry keeps its unknown keys.
void BM_LoadAndSaveWithEverySectionEdited(benchmark::State& state) {
    const std::string text = bench::large_document();
    for (auto _ : state) {
        SettingsState settings;
        if (!load_settings_form(settings, text, 1, {}).ok()) {
            state.SkipWithError("load failed");
            return;
        }
        set_core_field(settings.core, CoreField::ActiveSeeds, "12");
        settings.watch_dirs.at(0).add_paused = !settings.watch_dirs.at(0).add_paused;
        settings.hooks.at(0).enabled = !settings.hooks.at(0).enabled;
        settings.scheduler.enabled = !settings.scheduler.enabled;
        settings.notify.enabled = !settings.notify.enabled;
        settings.rss.feeds.at(0).enabled = !settings.rss.feeds.at(0).enabled;
        Result<std::string> document = build_config_document(settings);
        if (!document.ok()) {
            state.SkipWithError(document.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(document->size());
    }
}
BENCHMARK(BM_LoadAndSaveWithEverySectionEdited)->Unit(benchmark::kMillisecond);

// A one-value edit through the whole save: the 3 MB document (argument 0) or the 5,000-row
// watch-directory list (argument 1) loaded once, one watch directory's threshold changed, and the
// document rebuilt for SetConfig. Only the rebuild is timed.
void BM_SaveOneWatchDirValue(benchmark::State& state) {
    const std::string text =
        state.range(0) == 0 ? bench::three_megabyte_document() : bench::five_thousand_watch_dirs();
    SettingsState settings;
    if (!load_settings_form(settings, text, 1, {}).ok()) {
        state.SkipWithError("load failed");
        return;
    }
    set_watch_dir_field(settings.watch_dirs.at(1234), WatchDirField::MinFreeBytes, "2000000");
    for (auto _ : state) {
        Result<std::string> document = build_config_document(settings);
        if (!document.ok()) {
            state.SkipWithError(document.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(document->size());
    }
    state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_SaveOneWatchDirValue)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadOnly(benchmark::State& state) {
    const std::string text = bench::large_document();
    for (auto _ : state) {
        SettingsState settings;
        benchmark::DoNotOptimize(load_settings_form(settings, text, 1, {}).ok());
    }
}
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillet

BENCHMARK_MAIN();
