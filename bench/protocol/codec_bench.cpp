// Reading one ListTorrents answer of 100 realistic torrents: our reader against libprotobuf's parse
// of the same bytes, in the same run; prints both and their ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "quillet/protocol/codec.hpp"
#include "quillet/v1/quillet.pb.h"

namespace {

// A page as a daemon sends it: long release names, hex info hashes, paths, mixed states and rates.
std::string realistic_page() {
    // The fixed seed gives the same values on every run, so times from different runs are for the
    // same page.
    std::mt19937_64 random(7);
    const char* words[] = {"Ubuntu",  "Debian", "Fedora", "Arch",    "Linux", "Server",
                           "Desktop", "amd64",  "arm64",  "netinst", "Live",  "DVD"};
    const char* labels[] = {"", "linux", "iso", "archive"};
    quillet::v1::ListTorrentsResponse page;
    for (int i = 0; i < 100; ++i) {
        auto* t = page.add_torrents();
        t->set_id(1000 + i);
        std::string name;
        for (int w = 0; w < 5; ++w) {
            if (w)
                name += '.';
            name += words[random() % 12];
        }
        // Row 7, for example, ends in "-22.04.7.iso": 20 + 7 % 5 is 22.
        name += "-" + std::to_string(20 + i % 5) + ".04." + std::to_string(i) + ".iso";
        t->set_name(name);
        t->set_total_bytes(700'000'000ull + random() % 4'000'000'000ull);
        t->set_state(static_cast<int>(1 + random() % 7));
        // The remainder runs from 0 to 1000, so progress covers 0.0 to 1.0 with both ends
        // included.
        t->set_progress(static_cast<float>(random() % 1001) / 1000.0f);
        t->set_download_rate(random() % 20'000'000);
        t->set_upload_rate(random() % 5'000'000);
        // Rows 0, 17, 34, 51, 68 and 85 carry an error; the others leave the field unset.
        if (i % 17 == 0)
            t->set_error("tracker: connection refused");
        t->set_seeds(static_cast<std::uint32_t>(random() % 200));
        t->set_peers(static_cast<std::uint32_t>(random() % 500));
        t->set_eta_seconds(static_cast<std::uint32_t>(random() % 100000));
        t->set_save_path("/srv/downloads/" + std::string(labels[i % 4]));
        // Every ninth row from row 0 gets -1, so the readers meet negative values too.
        t->set_queue_position(i % 9 == 0 ? -1 : i);
        // 40 hex digits and the terminator, which set_infohash needs because it is given a C
        // string.
        char hash[41];
        for (int h = 0; h < 40; ++h)
            hash[h] = "0123456789abcdef"[random() % 16];
        hash[40] = 0;
        t->set_infohash(hash);
        if (i % 5 == 0)
            t->set_pause_reasons(1);
        t->set_label(labels[i % 4]);
        t->set_sequential(i % 3 == 0);
        t->set_super_seeding(i % 11 == 0);
    }
    page.set_total(4321);
    return page.SerializeAsString();
}

// Built on the first call and kept, so both benchmarks read the same bytes. They call this before
// their loops, which keeps the building out of the timing.
const std::string& page_bytes() {
    static const std::string bytes = realistic_page();
    return bytes;
}

void BM_OursDecode(benchmark::State& state) {
    const std::string& bytes = page_bytes();
    for (auto _ : state) {
        auto page = quillet::decode<quillet::ListTorrentsResponse>(bytes);
        if (!page.ok())
            state.SkipWithError(page.error().c_str());
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_OursDecode);

void BM_LibprotobufParse(benchmark::State& state) {
    const std::string& bytes = page_bytes();
    for (auto _ : state) {
        // A new message in each iteration, as in BM_OursDecode, so both sides pay for allocating
        // and freeing their result.
        quillet::v1::ListTorrentsResponse page;
        if (!page.ParseFromString(bytes))
            state.SkipWithError("libprotobuf refused the page");
        benchmark::DoNotOptimize(page);
    }
    // Read after the loop, when iterations() holds the full count; the library turns the total
    // into bytes per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LibprotobufParse);

// Collects the mean time per iteration of each benchmark to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregates and failed runs are left out. A benchmark that failed thus has no entry,
            // and Finalize prints no ratio.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                ns_[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        // The base class still prints the usual table.
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        // These names must match the registered functions. Renaming one, or giving it an argument
        // (which adds a suffix such as "/1"), makes the lookup fail and the summary vanish without
        // a message. Filtering one out on the command line does the same.
        const auto ours = ns_.find("BM_OursDecode");
        const auto theirs = ns_.find("BM_LibprotobufParse");
        if (ours == ns_.end() || theirs == ns_.end() || theirs->second <= 0)
            return;
        std::printf("page: %zu bytes, 100 torrents\n", page_bytes().size());
        // The stored times are in nanoseconds, the default unit: 50,000 prints as 50.0 us. Setting
        // another Unit on a benchmark would make this division wrong.
        std::printf("ours:        %.1f us per page\n", ours->second / 1000.0);
        std::printf("libprotobuf: %.1f us per page\n", theirs->second / 1000.0);
        // Below 1 means our reader is faster: 30,000 against 60,000 gives 0.50.
        std::printf("ratio (ours / libprotobuf): %.2f\n", ours->second / theirs->second);
    }

  private:
    std::map<std::string, double> ns_;
};

}  // namespace

// Written out in place of BENCHMARK_MAIN so that the reporter can be passed in. Initialize takes
// the flags it knows out of argv, so whatever is left is reported as an error.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
