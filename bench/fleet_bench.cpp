// Costs of the fleet model against simdjson's own parse of the same bytes, measured
// in one run and reported as ratios to it.
#include "bench/snapshot_generator.h"
#include "core/model/change_detection.h"
#include "core/model/fleet.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <simdjson.h>
#include <string>

namespace {

using morrowlamp::Fleet;
using morrowlamp::bench::SnapshotGenerator;

const SnapshotGenerator& snapshots(std::size_t servers) {
    static std::map<std::size_t, std::unique_ptr<SnapshotGenerator>> made;
    auto& slot = made[servers];
    if (!slot) {
        slot = std::make_unique<SnapshotGenerator>(servers);
    }
    return *slot;
}

Fleet decoded(const std::string& bytes) {
    auto fleet = Fleet::decode(bytes);
    if (!fleet) {
        std::fprintf(stderr, "generated snapshot does not decode: %s\n",
                     fleet.error().message().c_str());
        std::abort();
    }
    return std::move(fleet).value();
}

void simdjsonParse(benchmark::State& state) {
    const auto& bytes = snapshots(static_cast<std::size_t>(state.range(0))).next();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(bytes).get(root) != simdjson::SUCCESS) {
            state.SkipWithError("parse failed");
        }
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void decode(benchmark::State& state) {
    const auto& bytes = snapshots(static_cast<std::size_t>(state.range(0))).next();
    for (auto _ : state) {
        auto fleet = Fleet::decode(bytes);
        benchmark::DoNotOptimize(fleet);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void healthAndLines(benchmark::State& state) {
    const Fleet fleet = decoded(snapshots(static_cast<std::size_t>(state.range(0))).next());
    for (auto _ : state) {
        benchmark::DoNotOptimize(fleet.health());
        auto lines = fleet.lines();
        benchmark::DoNotOptimize(lines);
    }
}

void changes(benchmark::State& state) {
    const auto& made = snapshots(static_cast<std::size_t>(state.range(0)));
    const Fleet before = decoded(made.first());
    const Fleet after = decoded(made.next());
    for (auto _ : state) {
        auto found = morrowlamp::changes(&before, after);
        benchmark::DoNotOptimize(found);
    }
}

// What the application does with every new snapshot besides decoding it.
void viewsAndChanges(benchmark::State& state) {
    const auto& made = snapshots(static_cast<std::size_t>(state.range(0)));
    const Fleet before = decoded(made.first());
    const Fleet after = decoded(made.next());
    for (auto _ : state) {
        benchmark::DoNotOptimize(after.health());
        auto lines = after.lines();
        auto found = morrowlamp::changes(&before, after);
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(found);
    }
}

void nlohmannParse(benchmark::State& state) {
    const auto& bytes = snapshots(static_cast<std::size_t>(state.range(0))).next();
    for (auto _ : state) {
        auto document = nlohmann::json::parse(bytes);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(simdjsonParse)->Apply(sizes);
BENCHMARK(decode)->Apply(sizes);
BENCHMARK(healthAndLines)->Apply(sizes);
BENCHMARK(changes)->Apply(sizes);
BENCHMARK(viewsAndChanges)->Apply(sizes);
BENCHMARK(nlohmannParse)->Apply(sizes);

// Prints as usual and keeps each result's time for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions, the median stands for the benchmark.
        for (const auto& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            if (run.run_type == Run::RT_Iteration && !medians_.contains(run.run_name.str())) {
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_.insert(run.run_name.str());
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
    }

    void printRatios() const {
        std::printf("\nRatios to simdjson's own parse of the same bytes (lower is better):\n");
        std::printf("%-10s %10s %16s %14s %16s\n", "servers", "decode", "health+lines", "changes",
                    "nlohmann::json");
        for (const char* size : {"1000", "10000", "100000"}) {
            const auto floor = find("simdjsonParse", size);
            if (floor <= 0) {
                continue;
            }
            std::printf("%-10s %9.2fx %15.2fx %13.2fx %15.2fx\n", size,
                        find("decode", size) / floor, find("healthAndLines", size) / floor,
                        find("changes", size) / floor, find("nlohmannParse", size) / floor);
            std::printf("%-10s %27s %.2fx\n", "",
                        "health+lines+changes together:", find("viewsAndChanges", size) / floor);
        }
    }

private:
    double find(const std::string& name, const std::string& size) const {
        const auto it = times_.find(name + "/" + size);
        return it == times_.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> times_;
    std::set<std::string> medians_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
