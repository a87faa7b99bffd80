// Load and rewrite of a 2,000-line daemon configuration (every section, 200 watch dirs, 200 feeds),
// a one-value edit of a 3 MB document and of a 5,000-row watch-directory list, and the row
// operations of a list save on that list.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "large_config.hpp"
#include "quillet/tomledit/document.hpp"

namespace quillet {
namespace {

using bench::kFeeds;
using bench::kHooks;
using bench::kWatchDirs;
using bench::kWebhooks;
using bench::kZones;
using bench::large_document;

// What the loaders read: a few values of every section through the tree.
std::size_t read_everything(const TomlDocument& document) {
    const toml::table& tree = document.tree();
    std::size_t seen = tree["data_dir"].value_or(std::string{}).size();
    seen += static_cast<std::size_t>(tree["session"]["active_limit"].value_or(0));
    if (const toml::array* dirs = tree["autoadd"].as_array()) {
        for (const toml::node& dir : *dirs)
            seen += dir.as_table()->size();
    }
    if (const toml::array* feeds = tree["rss"]["feed"].as_array()) {
        for (const toml::node& feed : *feeds)
            seen += feed.as_table()->size();
    }
    seen += static_cast<std::size_t>(document.kind("network"));
    return seen;
}

Result<std::string> rewrite(const std::string& text) {
    // The single-key writers of the Connection and Session tabs work on the text first ...
    Result<TomlDocument> core = TomlDocument::parse(text);
    if (!core.ok())
        return fail(core.error());
    core->set_root_value("data_dir", TomlValue::string("/var/lib/quillet"));
    core->set_root_value("download_dir", TomlValue::string("/srv/downloads"));
    core->set_root_value("bind", TomlValue::string("0.0.0.0:50051"));
    core->set_root_value("token_file", TomlValue::string("/etc/quillet/token"));
    for (const char* key : {"download_rate_limit", "upload_rate_limit", "active_downloads",
                            "active_seeds", "active_limit"}) {
        if (!write_number_key(*core, "session", key, 7).ok())
            return fail("number");
    }
    core->set_table_value("session", "seed_mode", TomlValue::boolean(false));
    core->set_table_value("queue", "enabled", TomlValue::boolean(true));
    for (const char* key :
         {"proxy_type", "proxy_host", "proxy_username", "proxy_password", "encryption"}) {
        core->set_table_value("network", key, TomlValue::string("x"));
    }
    if (!write_number_key(*core, "network", "proxy_port", 8080).ok())
        return fail("number");
    for (const char* key : {"proxy_peer_connections", "upnp", "natpmp"}) {
        core->set_table_value("network", key, TomlValue::boolean(true));
    }
    Result<std::string> core_text = core->to_text();
    if (!core_text.ok())
        return core_text;

    // ... then the section writers replace their entries in the parsed result.
    Result<TomlDocument> document = TomlDocument::parse(*core_text);
    if (!document.ok())
        return fail(document.error());
    std::vector<TomlTable> dirs;
    for (int i = 0; i < kWatchDirs; ++i) {
        TomlTable dir;
        dir.set("path", TomlValue::string("/srv/watch/" + std::to_string(i)))
            .set("enabled", TomlValue::boolean(true))
            .set("on_success", TomlValue::string("delete"));
        dirs.push_back(std::move(dir));
    }
    document->replace_with_tables("autoadd", dirs);
    std::vector<TomlTable> hooks(kHooks);
    for (TomlTable& hook : hooks) {
        hook.set("event", TomlValue::string("finished"))
            .set("command", TomlValue::string("/usr/bin/notify"))
            .set("args", TomlValue::strings({"{id}", "{name}"}));
    }
    document->replace_with_tables("hook", hooks);
    TomlTable scheduler;
    scheduler.set("enabled", TomlValue::boolean(true))
        .set("week", TomlValue::strings(std::vector<std::string>(7, std::string(24, 'g'))));
    document->replace_with_table("scheduler", scheduler);
    TomlTable notify;
    notify.set("enabled", TomlValue::boolean(true))
        .set_array("webhook", std::vector<TomlTable>(
                                  kWebhooks, TomlTable{}.set("url", TomlValue::string("u"))))
        .set("timezone", TomlValue::string("UTC"));
    document->replace_with_table("notify", notify);
    TomlTable guard;
    guard.set("enabled", TomlValue::boolean(true))
        .set_array("zone", std::vector<TomlTable>(
                               kZones, TomlTable{}.set("path", TomlValue::string("/mnt"))));
    document->replace_with_table("diskguard", guard);
    std::vector<TomlTable> feeds;
    for (int i = 0; i < kFeeds; ++i) {
        TomlTable feed;
        feed.set("url", TomlValue::string("https://feeds.example/" + std::to_string(i)))
            .set("filter", TomlValue::string("1080p"))
            .set("enabled", TomlValue::boolean(true));
        feeds.push_back(std::move(feed));
    }
    TomlTable rss;
    rss.set("enabled", TomlValue::boolean(true)).set_array("feed", std::move(feeds));
    document->refill_table("rss", rss);
    return document->to_text();
}

void BM_LoadAndRewrite(benchmark::State& state) {
    const std::string text = large_document();
    state.counters["lines"] = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
    for (auto _ : state) {
        Result<TomlDocument> loaded = TomlDocument::parse(text);
        if (!loaded.ok()) {
            state.SkipWithError(loaded.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(read_everything(*loaded));
        Result<std::string> out = rewrite(text);
        if (!out.ok()) {
            state.SkipWithError(out.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(out->data());
    }
}
BENCHMARK(BM_LoadAndRewrite)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

// One value of one watch directory changed, on the 3 MB document (argument 0) and on the
// 5,000-row list (argument 1): the value edited in place ...
std::string sized_document(std::int64_t which) {
    return which == 0 ? bench::three_megabyte_document() : bench::five_thousand_watch_dirs();
}

void BM_OneValueEditInPlace(benchmark::State& state) {
    const std::string text = sized_document(state.range(0));
    for (auto _ : state) {
        Result<TomlDocument> document = TomlDocument::parse(text);
        if (!document.ok()) {
            state.SkipWithError(document.error().c_str());
            break;
        }
        document->set_row_value({"", "autoadd"}, 1234, "min_free_bytes",
                                TomlValue::integer(2000000));
        Result<std::string> out = document->to_text();
        benchmark::DoNotOptimize(out.ok());
    }
    state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_OneValueEditInPlace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor under both: the parse and the checked printing, with no edit between.
void BM_ParseAndPrint(benchmark::State& state) {
    const std::string text = sized_document(state.range(0));
    for (auto _ : state) {
        Result<TomlDocument> document = TomlDocument::parse(text);
        if (!document.ok()) {
            state.SkipWithError(document.error().c_str());
            break;
        }
        Result<std::string> out = document->to_text();
        benchmark::DoNotOptimize(out.ok());
    }
}
BENCHMARK(BM_ParseAndPrint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ... and the same edit made the way the writers made it before: the whole array of tables
// rebuilt from the rows and put in place of the old one.
void BM_OneValueEditTableRewrite(benchmark::State& state) {
    const std::string text = sized_document(state.range(0));
    for (auto _ : state) {
        Result<TomlDocument> document = TomlDocument::parse(text);
        if (!document.ok()) {
            state.SkipWithError(document.error().c_str());
            break;
        }
        const toml::array& rows = *document->tree()["autoadd"].as_array();
        std::vector<TomlTable> tables;
        tables.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const toml::table& row = *rows.get(i)->as_table();
            TomlTable& table = tables.emplace_back();
            table.set("path", TomlValue::string(row["path"].value_or(std::string())))
                .set("enabled", TomlValue::boolean(row["enabled"].value_or(true)))
                .set("on_success", TomlValue::string("delete"))
                .set("min_free_bytes",
                     TomlValue::integer(i == 1234 ? 2000000 : row["min_free_bytes"].value_or(0)));
        }
        document->replace_with_tables("autoadd", tables);
        Result<std::string> out = document->to_text();
        benchmark::DoNotOptimize(out.ok());
    }
    state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_OneValueEditTableRewrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The row operations of a list save on the 5,000-row list: one row removed, one appended, the
// last one moved to the top, then the checked printing.
void BM_RowOperations(benchmark::State& state) {
    const std::string text = bench::five_thousand_watch_dirs();
    const TomlRows rows{"", "autoadd"};
    for (auto _ : state) {
        Result<TomlDocument> document = TomlDocument::parse(text);
        if (!document.ok()) {
            state.SkipWithError(document.error().c_str());
            break;
        }
        const std::size_t gone[] = {1234};
        document->remove_rows(rows, gone);
        document->append_row(rows, TomlTable().set("path", TomlValue::string("/srv/new")));
        std::vector<std::size_t> order(document->row_count(rows));
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = (i + order.size() - 1) % order.size();
        document->arrange_rows(rows, order);
        Result<std::string> out = document->to_text();
        benchmark::DoNotOptimize(out.ok());
    }
}
BENCHMARK(BM_RowOperations)->Unit(benchmark::kMillisecond);

// One parse (toml++ validation plus the statement scan), the unit the flow above repeats.
void BM_Parse(benchmark::State& state) {
    const std::string text = large_document();
    for (auto _ : state)
        benchmark::DoNotOptimize(TomlDocument::parse(text).ok());
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

// toml++'s validation alone: the floor under every parse above.
void BM_ValidateOnly(benchmark::State& state) {
    const std::string text = large_document();
    for (auto _ : state)
        benchmark::DoNotOptimize(toml::parse(text).size());
}
BENCHMARK(BM_ValidateOnly)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace quillet

BENCHMARK_MAIN();
