// Costs of the fleet model against simdjson's own parse of the same bytes, measured
// in one run and reported as ratios to it.
#include "bench/snapshot_generator.h"
#include "core/model/change_detection.h"
#include "core/model/decoder_kernel.h"
#include "core/model/fleet.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <set>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <thread>

// Every allocation of this program goes through malloc's family, which these stand in
// for: they count the bytes in use (as malloc sizes them, its rounding included) and
// the most ever in use since a reset. Counting under operator new would miss the
// blocks that the snapshot's arena takes from malloc directly.
// NOLINTBEGIN(bugprone-reserved-identifier): glibc's own entry points
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* block);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* counted(void* block) {
    if (block != nullptr) {
        const std::size_t now = liveBytes += malloc_usable_size(block);
        std::size_t peak = peakBytes.load();
        while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
        }
    }
    return block;
}

} // namespace

extern "C" {
void* malloc(std::size_t size) {
    return counted(__libc_malloc(size));
}
void* calloc(std::size_t count, std::size_t size) {
    return counted(__libc_calloc(count, size));
}
void* realloc(void* block, std::size_t size) {
    const std::size_t before = block == nullptr ? 0 : malloc_usable_size(block);
    void* moved = __libc_realloc(block, size);
    if (moved != nullptr || size == 0) {
        liveBytes -= before;
        return counted(moved);
    }
    return nullptr; // the block stays as it was
}
void* memalign(std::size_t alignment, std::size_t size) {
    return counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return counted(__libc_memalign(alignment, size));
}
void* valloc(std::size_t size) {
    return counted(__libc_valloc(size));
}
void* pvalloc(std::size_t size) {
    return counted(__libc_pvalloc(size));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* block = counted(__libc_memalign(alignment, size));
    if (block == nullptr) {
        return ENOMEM;
    }
    *out = block;
    return 0;
}
void free(void* block) {
    if (block != nullptr) {
        liveBytes -= malloc_usable_size(block);
        __libc_free(block);
    }
}
}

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

// What a decoded snapshot keeps, and the most decoding one holds at once, both as
// counted by the allocator above.
struct Footprint {
    double retainedPerServer = 0; // bytes the Fleet keeps, per server
    double jsonPerServer = 0;     // bytes of the snapshot's JSON, per server
    double peakPerJsonByte = 0;   // allocated: the answer held whole, the parser and the Fleet
};

Footprint footprint(std::size_t servers) {
    const std::string& made = snapshots(servers).next();
    Footprint out;
    out.jsonPerServer = static_cast<double>(made.size()) / static_cast<double>(servers);

    // The parser's buffers are reused between reads and are not the snapshot's: a first
    // decode sizes them, so that the second one counts only what the Fleet keeps.
    decoded(made);
    const std::size_t before = liveBytes;
    auto fleet = std::make_unique<Fleet>(decoded(made));
    out.retainedPerServer = static_cast<double>(liveBytes - before) / static_cast<double>(servers);
    fleet.reset();

    // From nothing held: a fresh thread, whose parser starts empty, reads the answer
    // as the transport hands it over (a string with room to read ahead) and decodes it.
    // The parser allocates for the document's size more than it writes to, so this
    // overstates what is resident; bench/decode-peak measures that from outside.
    std::size_t peak = 0;
    std::thread([&] {
        const std::size_t start = liveBytes;
        peakBytes = start;
        {
            std::string answer;
            answer.reserve(made.size() + Fleet::readAhead);
            answer.append(made);
            Fleet read = decoded(answer);
            benchmark::DoNotOptimize(read);
        }
        peak = peakBytes - start;
    }).join();
    out.peakPerJsonByte = static_cast<double>(peak) / static_cast<double>(made.size());
    return out;
}

void printFootprints() {
    std::printf("\nMemory, counted by the allocator (lower is better):\n");
    std::printf("%-10s %14s %14s %10s %22s\n", "servers", "kept/server", "JSON/server", "ratio",
                "allocated/JSON byte");
    for (const std::size_t servers : {1'000, 10'000, 100'000}) {
        const auto f = footprint(servers);
        std::printf("%-10zu %13.1fB %13.1fB %9.2fx %22.2f\n", servers, f.retainedPerServer,
                    f.jsonPerServer, f.retainedPerServer / f.jsonPerServer, f.peakPerJsonByte);
    }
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

// Whether a run ended in an error: benchmark 1.8 renamed the field (Debian 13 has it).
template <class Run> bool failed(const Run& run) {
    if constexpr (requires { run.skipped; }) {
        return static_cast<bool>(run.skipped);
    } else {
        return run.error_occurred;
    }
}

// Prints as usual and keeps each result's time for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions, the median stands for the benchmark.
        for (const auto& run : runs) {
            if (failed(run)) {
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
        std::printf("\nSnapshot decoder: %s; simdjson's kernel: %s\n",
                    morrowlamp::DecoderKernel::activeDescription().c_str(),
                    simdjson::get_active_implementation()->name().c_str());
        std::printf("Ratios to simdjson's own parse of the same bytes (lower is better):\n");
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

// simdjson's parse of each file, read as the inspector reads it, and nothing more: the
// floor a whole process that decodes snapshots is measured against.
int parseFiles(int count, char** paths) {
    simdjson::dom::parser parser;
    for (int i = 0; i < count; ++i) {
        std::string bytes;
        const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(paths[i], "rb"), &std::fclose);
        if (!file) {
            std::fprintf(stderr, "morrowlamp_bench: %s: cannot be read\n", paths[i]);
            return 2;
        }
        std::error_code error;
        const auto size = std::filesystem::file_size(paths[i], error);
        bytes.reserve((error ? 0 : size) + simdjson::SIMDJSON_PADDING);
        char buffer[1 << 16];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
            bytes.append(buffer, n);
        }
        simdjson::dom::element root;
        if (parser.parse(bytes.data(), bytes.size(), false).get(root) != simdjson::SUCCESS) {
            std::fprintf(stderr, "morrowlamp_bench: %s: not JSON\n", paths[i]);
            return 1;
        }
    }
    return 0;
}

} // namespace

// For measuring the tools from outside:
//   morrowlamp_bench --snapshot=SERVERS [--first]   writes the generated snapshot of that
//       many servers (or the one before it, about 1% different) to standard output;
//   morrowlamp_bench --parse FILE...                 only parses the files.
int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "--parse") {
        return parseFiles(argc - 2, argv + 2);
    }
    if ((argc == 2 || (argc == 3 && std::string_view(argv[2]) == "--first")) &&
        std::string_view(argv[1]).starts_with("--snapshot=")) {
        const auto servers = std::strtoul(argv[1] + std::strlen("--snapshot="), nullptr, 10);
        if (servers == 0) {
            std::fprintf(stderr, "usage: morrowlamp_bench --snapshot=SERVERS [--first]\n");
            return 2;
        }
        const std::string& bytes =
            argc == 3 ? snapshots(servers).first() : snapshots(servers).next();
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    printFootprints();
    benchmark::Shutdown();
    return 0;
}
