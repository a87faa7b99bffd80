// ListTorrents round trips (100 rows) on loopback TLS: our generic call and codec against the
// grpc++ generated stub with libprotobuf, on the same test daemon in the same run. After Google
// Benchmark's own report, an interleaved run (one call of each in turn, so that both see the same
// machine load) prints the median and 99th percentile of both and their ratio.
#include <benchmark/benchmark.h>
#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "quillet/client/call.hpp"
#include "quillet/v1/quillet.grpc.pb.h"
#include "test_daemon.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Fixture {
    quillet::testing::TestDaemon daemon{[] {
        quillet::testing::TestDaemon::Options options;
        options.relay = false;  // measure the client, not the test relay
        return options;
    }()};
    std::optional<quillet::DaemonClient> ours;
    std::unique_ptr<quillet::v1::Quillet::Stub> stub;

    Fixture() {
        daemon.add_demo_torrents(1000);
        auto client = quillet::connect_daemon(daemon.target());
        if (!client.ok()) {
            std::fprintf(stderr, "connect: %s\n", client.error().c_str());
            std::exit(1);
        }
        ours.emplace(std::move(*client));
        grpc::SslCredentialsOptions ssl;
        ssl.pem_root_certs = quillet::testing::test_certificates().ca.certificate_pem();
        auto channel = grpc::CreateChannel(daemon.url().substr(8), grpc::SslCredentials(ssl));
        channel->WaitForConnected(std::chrono::system_clock::now() + std::chrono::seconds(10));
        stub = quillet::v1::Quillet::NewStub(channel);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// One round trip through our call layer; false when it failed.
bool ours_once(Fixture& f) {
    quillet::ListTorrentsRequest request;
    request.sort = quillet::SortField::QueuePosition;
    request.offset = 200;
    request.limit = 100;
    auto page = quillet::call(*f.ours, request);
    benchmark::DoNotOptimize(page);
    return page.ok() && page->torrents.size() == 100;
}

// One round trip through the generated stub; false when it failed.
bool stub_once(Fixture& f) {
    quillet::v1::ListTorrentsRequest request;
    request.set_sort(6);
    request.set_offset(200);
    request.set_limit(100);
    grpc::ClientContext context;
    context.AddMetadata("authorization", "Bearer " + f.daemon.token());
    quillet::v1::ListTorrentsResponse response;
    auto status = f.stub->ListTorrents(&context, request, &response);
    benchmark::DoNotOptimize(response);
    return status.ok() && response.torrents_size() == 100;
}

void BM_OurCallLayer(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        if (!ours_once(f)) {
            state.SkipWithError("call failed");
            break;
        }
    }
}

void BM_GeneratedStub(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        if (!stub_once(f)) {
            state.SkipWithError("stub call failed");
            break;
        }
    }
}

template <class Call>
double timed_us(Call&& call, Fixture& f) {
    const auto start = Clock::now();
    if (!call(f)) {
        std::fprintf(stderr, "a round trip failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

BENCHMARK(BM_OurCallLayer)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_GeneratedStub)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    return v[index];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    constexpr int kRounds = 3000;
    std::vector<double> ours_us, stub_us;
    for (int i = 0; i < kRounds; ++i) {
        ours_us.push_back(timed_us(ours_once, fixture()));
        stub_us.push_back(timed_us(stub_once, fixture()));
    }
    const double ours_median = percentile(ours_us, 0.5), stub_median = percentile(stub_us, 0.5);
    const double ours_p99 = percentile(ours_us, 0.99), stub_p99 = percentile(stub_us, 0.99);
    std::printf("ListTorrents 100 rows, loopback TLS, %zu interleaved round trips each\n",
                ours_us.size());
    std::printf("  our call layer:  median %8.1f us   p99 %8.1f us\n", ours_median, ours_p99);
    std::printf("  generated stub:  median %8.1f us   p99 %8.1f us\n", stub_median, stub_p99);
    std::printf("  ratio ours/stub: median %.3f   p99 %.3f\n", ours_median / stub_median,
                ours_p99 / stub_p99);
    benchmark::Shutdown();
    return 0;
}
