// Load and save of a 2,000-line daemon configuration through the settings editor: every section
// loaded from the text, one section (Session) edited, the document rebuilt for SetConfig.
#include <string>
#include <utility>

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
        settings.watch_dirs.edit(0).add_paused = !settings.watch_dirs.at(0).add_paused;
        settings.hooks.edit(0).enabled = !settings.hooks.at(0).enabled;
        settings.scheduler.enabled = !settings.scheduler.enabled;
        settings.notify.enabled = !settings.notify.enabled;
        settings.rss.feeds.edit(0).enabled = !settings.rss.feeds.at(0).enabled;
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
    set_watch_dir_field(settings.watch_dirs.edit(1234), WatchDirField::MinFreeBytes, "2000000");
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

// The 3 MB document (argument 0) or the 5,000-row watch-directory list (argument 1).
std::string document_of(const benchmark::State& state) {
    return state.range(0) == 0 ? bench::three_megabyte_document()
                               : bench::five_thousand_watch_dirs();
}

// A load as the window runs it, whole: the document read into the forms (off the main thread)
// and the forms put into the state (the update step). Before the read moved off the main thread
// the whole of it blocked the window.
void BM_LoadTotal(benchmark::State& state) {
    const std::string text = document_of(state);
    for (auto _ : state) {
        SettingsState settings;
        Result<DocumentForms> forms = read_document_forms(text);
        if (!forms.ok()) {
            state.SkipWithError(forms.error().c_str());
            return;
        }
        install_document_forms(settings, std::move(*forms), text, 1, {});
        benchmark::DoNotOptimize(settings.watch_dirs.size());
    }
    state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_LoadTotal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The part of a load the main thread runs: the read forms and the document text put into the
// state (moved, as the answer's message hands them over) in place of the forms shown before.
void BM_LoadMainThread(benchmark::State& state) {
    const std::string text = document_of(state);
    Result<DocumentForms> read = read_document_forms(text);
    if (!read.ok()) {
        state.SkipWithError(read.error().c_str());
        return;
    }
    // A Reload: the forms it replaces go on the main thread too.
    SettingsState before;
    install_document_forms(before, DocumentForms(*read), text, 1, {});
    for (auto _ : state) {
        state.PauseTiming();
        SettingsState settings = before;
        DocumentForms forms = *read;
        std::string document = text;
        state.ResumeTiming();
        install_document_forms(settings, std::move(forms), std::move(document), 1, {});
        benchmark::DoNotOptimize(settings.watch_dirs.size());
        state.PauseTiming();
        { SettingsState gone = std::move(settings); }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadMainThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A save of one edited watch-directory value as the window runs it, whole: the forms copied, the
// document printed and checked, and the answer marking what was sent saved. Before the printing
// moved off the main thread the whole of it (without the copy) blocked the window.
void BM_SaveTotal(benchmark::State& state) {
    const std::string text = document_of(state);
    SettingsState loaded;
    if (!load_settings_form(loaded, text, 1, {}).ok()) {
        state.SkipWithError("load failed");
        return;
    }
    set_watch_dir_field(loaded.watch_dirs.edit(1234), WatchDirField::MinFreeBytes, "2000000");
    for (auto _ : state) {
        state.PauseTiming();
        SettingsState settings = loaded;
        state.ResumeTiming();
        key_added_rows(settings);
        const ConfigPrintJob job = config_print_job(settings);
        Result<std::string> document = print_config_document(job);
        if (!document.ok()) {
            state.SkipWithError(document.error().c_str());
            return;
        }
        settings.document = std::move(*document);
        mark_sections_saved(settings, *job.forms);
        benchmark::DoNotOptimize(settings.document.size());
    }
}
BENCHMARK(BM_SaveTotal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The parts of that save the main thread runs: the copy of the forms when Save is pressed, and
// the answer taking the sent text and marking the sent forms saved.
void BM_SaveMainThread(benchmark::State& state) {
    const std::string text = document_of(state);
    SettingsState loaded;
    if (!load_settings_form(loaded, text, 1, {}).ok()) {
        state.SkipWithError("load failed");
        return;
    }
    set_watch_dir_field(loaded.watch_dirs.edit(1234), WatchDirField::MinFreeBytes, "2000000");
    const Result<std::string> printed = build_config_document(loaded);
    if (!printed.ok()) {
        state.SkipWithError(printed.error().c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        SettingsState settings = loaded;
        std::string answer = *printed;
        state.ResumeTiming();
        key_added_rows(settings);
        ConfigPrintJob job = config_print_job(settings);
        settings.saving = DocumentSave{job.forms, false};
        state.PauseTiming();
        job = ConfigPrintJob{};  // the printing owns its copy elsewhere
        state.ResumeTiming();
        settings.document = std::move(answer);
        mark_sections_saved(settings, *settings.saving->forms);
        settings.saving.reset();
        benchmark::DoNotOptimize(settings.document.size());
        state.PauseTiming();
        { SettingsState gone = std::move(settings); }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveMainThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
