// From a change at the hub to the notification on the desktop, with the real
// application over loopback: the development hub, HTTPS, the Secret Service, the
// notification service on a private session bus (run it inside tests/run-in-session).
//
// For each fleet size it flips the hub between two snapshots of the same fleet, one
// with about 1% of its servers changed, and times each flip until the notification
// service has the notification. The baseline, measured in the same run, is what the
// hub alone takes: a fleet read of the same snapshot over the same connection kind.
// It also reports the resident memory after start and after many changes, and the
// context switches while the application only watches. With "hubs", it watches 1, 2
// and 5 development hubs of 1,000 servers each: the first hub's latency while the
// others are quiet and while they churn (a new generation at every wait), and the heap
// each further hub takes against the heap one decoded snapshot takes.
#include "bench/snapshot_generator.h"
#include "core/model/decoder_kernel.h"
#include "logic/app_delegate.h"
#include "tests/support/first_hub.h"
#include "tests/support/live_rig.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <sys/resource.h>

namespace {

using namespace morrowlamp;
using morrowlamp::testing::watchOf;

// A figure of /proc/self/status in KiB: "VmRSS:", "VmHWM:".
long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(field.size()));
        }
    }
    return -1;
}

long residentKiB() {
    return statusKiB("VmRSS:");
}

long contextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

// The largest resident set since the last `resetPeak`, in KiB.
long peakKiB() {
    return statusKiB("VmHWM:");
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The longest the event loop stood still, seen by a timer that asks every 5 ms.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, clock_.restart()); });
        clock_.start();
        timer_.start(5);
    }
    // The longest gap between two ticks since the last call, in milliseconds.
    qint64 take() {
        const auto longest = longest_;
        longest_ = 0;
        return longest;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

long heapInUseKiB() {
    return static_cast<long>(mallinfo2().uordblks / 1024);
}

struct Rig : testing::LiveRig {
    // `further`: hubs beside the first, sharing its certificates and its authority.
    explicit Rig(int further = 0) {
        for (int i = 0; i < further; ++i) {
            others.push_back(std::make_unique<testing::DevhubProcess>(
                QStringList{"--name", QString("hub%1").arg(i + 2), "--state", hub.state()}));
        }
    }

    std::unique_ptr<AppDelegate> app;
    std::optional<HubClient> client;
    std::vector<std::unique_ptr<testing::DevhubProcess>> others;
    std::string mutedOnFirst; // a server of the first hub muted until fine, if any

    QString write(const std::string& name, const std::string& bytes) {
        const QString path = folder.path() + "/" + QString::fromStdString(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }

    // Pairs every hub as the pairing window would, stores the pairings as the
    // application does, and launches it; says whether every first read came.
    bool start(const QString& first) {
        std::vector<testing::DevhubProcess*> all{&hub};
        for (const auto& other : others) {
            all.push_back(other.get());
        }
        std::vector<std::string> bases;
        for (auto* each : all) {
            each->control("set " + first.toStdString());
            const HubClient pairing(each->base(), std::nullopt, transport);
            std::optional<HubClient::Paired> paired;
            pairing.pair(each->code(), "bench", [&](auto result) {
                if (result) {
                    paired = *result;
                }
            });
            if (!testing::waitFor([&] { return paired.has_value(); }, 30000)) {
                return false;
            }
            keychain.save(each->base(), paired->token);
            if (each == &hub) {
                client.emplace(hub.base(), paired->token, transport);
            }
            bases.push_back(each->base());
        }
        settings.set({{"hubs", bases}, {"hub", bases.front()}});
        if (!mutedOnFirst.empty()) {
            settings.set({{"mutes", std::vector<std::string>{"fine " + bases.front() + " " +
                                                             mutedOnFirst}}});
        }
        app = std::make_unique<AppDelegate>(services());
        app->launch();
        return testing::waitFor(
            [&] {
                return std::all_of(app->hubs().begin(), app->hubs().end(), [](const auto& each) {
                    return each->watch().fleet() != nullptr;
                });
            },
            60000);
    }
};

// Between two changes: longer than the read spacing, and than the hub's budget allows
// between notifications (six a minute), so that each change is told at once, as a
// user's change would be, and none folds into a summary.
constexpr int flipSpacingMs = std::max<int>(
    static_cast<int>(FleetWatch::readSpacing.count()) * 1000 + 100,
    static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(NotificationBudget::window).count() /
        static_cast<long>(NotificationBudget::perWindow)) +
        500);

void measure(std::size_t servers, int flips) {
    Rig rig;
    QString first;
    std::vector<QString> steps; // each flip a change of other servers than the last
    {
        bench::SnapshotGenerator made(servers);
        first = rig.write("first.json", made.first());
        int written = 0;
        for (const auto& json : made.later(static_cast<std::size_t>(flips))) {
            steps.push_back(rig.write("step-" + std::to_string(++written) + ".json", json));
        }
    }
    // What making the snapshots took is not the application's: give it back before
    // measuring what the application holds.
    malloc_trim(0);
    if (!rig.start(first)) {
        std::printf("%zu servers: the application did not start\n", servers);
        return;
    }
    testing::settle(1500); // the long poll's first answer
    const long afterStart = residentKiB();

    // Watching and nothing else, on the event loop alone (no polling of ours), between
    // two ticks of the 30-second read timer.
    QEventLoop loop;
    const long switchesBefore = contextSwitches();
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const long idleSwitches = contextSwitches() - switchesBefore;

    // The baseline: the hub's own answer to a fleet read, taken over the same transport.
    std::vector<double> baseline;
    for (int i = 0; i < flips; ++i) {
        QElapsedTimer clock;
        clock.start();
        bool done = false;
        rig.client->send(rig.client->fleetRequest("en"), [&](auto) { done = true; });
        testing::waitFor([&] { return done; }, 60000);
        baseline.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }

    std::vector<double> latency;
    for (int i = 0; i < flips; ++i) {
        const std::size_t before = rig.server.received().size();
        QElapsedTimer clock;
        clock.start();
        rig.hub.control("set " + steps[static_cast<std::size_t>(i)].toStdString());
        if (!testing::waitFor([&] { return rig.server.received().size() > before; }, 60000)) {
            std::printf("%zu servers: no notification for flip %d\n", servers, i);
            std::fflush(stdout);
            return;
        }
        latency.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        // A change after a quiet spell, each: the watch reads at most once a second and
        // folds changes that come faster into one read, and the hub's budget folds more
        // than six notifications a minute into a summary.
        testing::settle(flipSpacingMs);
    }
    const long afterChanges = residentKiB();

    const double median = percentile(latency, 0.5);
    const double p95 = percentile(latency, 0.95);
    const double floor = percentile(baseline, 0.5);
    std::printf("%7zu servers: change to notification median %.1f ms, 95th %.1f ms; "
                "a bare fleet read %.1f ms (median ratio %.2fx)\n",
                servers, median, p95, floor, median / floor);
    std::printf("%7s          resident %ld KiB after start, %ld KiB after %d changes; "
                "%ld context switches in 10 s of watching\n",
                "", afterStart, afterChanges, flips, idleSwitches);
    std::fflush(stdout);
}

// Resident memory after 1,000 and after 5,000 fleet changes of a 1,000-server fleet.
void growth(int early, int late) {
    Rig rig;
    const bench::SnapshotGenerator made(1'000);
    const QString first = rig.write("first.json", made.first());
    const QString next = rig.write("next.json", made.next());
    if (!rig.start(first)) {
        std::printf("the application did not start\n");
        return;
    }
    testing::settle(1500); // the long poll's first answer
    // Only the application's own memory should count: the rig keeps nothing per change.
    rig.server.keep = false;
    long at1000 = 0;
    for (int i = 1; i <= late; ++i) {
        const std::size_t before = rig.server.count();
        rig.hub.control("set " + (i % 2 == 1 ? next : first).toStdString());
        // Read at once, as "Check now" does: the long poll alone would read these
        // changes, coming faster than one a second, once a second.
        rig.app->read();
        rig.status.shown.clear();
        if (!testing::waitFor([&] { return rig.server.count() > before; }, 60000)) {
            std::printf("no notification for change %d (reading %d)\n", i,
                        watchOf(*rig.app).reading());
            return;
        }
        if (i == early) {
            at1000 = residentKiB();
        }
    }
    const long at5000 = residentKiB();
    std::printf("resident %ld KiB after %d changes, %ld KiB after %d (%+.1f%%)\n", at1000, early,
                at5000, late,
                100.0 * static_cast<double>(at5000 - at1000) / static_cast<double>(at1000));
}

// The first hub's change-to-notification latency, median over `flips`: each a change
// of other servers than the last (see SnapshotGenerator::later).
double firstHubLatency(Rig& rig, bench::SnapshotGenerator& made, int flips) {
    static int written = 0;
    std::vector<QString> steps;
    for (const auto& json : made.later(static_cast<std::size_t>(flips))) {
        steps.push_back(rig.write("step-" + std::to_string(++written) + ".json", json));
    }
    std::vector<double> latency;
    for (const auto& step : steps) {
        const std::size_t before = rig.server.received().size();
        QElapsedTimer clock;
        clock.start();
        rig.hub.control("set " + step.toStdString());
        if (!testing::waitFor([&] { return rig.server.received().size() > before; }, 60000)) {
            return -1;
        }
        latency.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        testing::settle(flipSpacingMs);
    }
    return percentile(latency, 0.5);
}

// 1, 2 and 5 hubs of 1,000 servers: latency, quiet and beside churning hubs, and the
// heap each further hub costs.
void hubs(int flips) {
    bench::SnapshotGenerator made(1'000);
    const std::string firstJson = made.first();
    long snapshotKiB = 0;
    {
        const long before = heapInUseKiB();
        const auto decoded = Fleet::decode(firstJson);
        snapshotKiB = heapInUseKiB() - before;
    }
    std::printf("one decoded snapshot of 1,000 servers: %ld KiB of heap\n", snapshotKiB);
    long oneHubKiB = 0;
    // A first round with one hub, not shown, takes what the process allocates once
    // (the network's and the bus's set-up, the text table) out of the figures.
    for (const int count : {0, 1, 2, 5}) {
        const bool warmUp = count == 0;
        malloc_trim(0);
        const long heapBefore = heapInUseKiB();
        Rig rig(std::max(count, 1) - 1);
        const QString first = rig.write("first.json", firstJson);
        if (!rig.start(first)) {
            std::printf("%d hubs: the application did not start\n", count);
            return;
        }
        testing::settle(1500); // the long polls' first answers
        const long heapKiB = heapInUseKiB() - heapBefore;
        if (warmUp) {
            firstHubLatency(rig, made, 2);
            continue;
        }
        if (count == 1) {
            oneHubKiB = heapKiB;
        }
        std::vector<double> baseline;
        for (int i = 0; i < flips; ++i) {
            QElapsedTimer clock;
            clock.start();
            bool done = false;
            rig.client->send(rig.client->fleetRequest("en"), [&](auto) { done = true; });
            testing::waitFor([&] { return done; }, 60000);
            baseline.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
        const double floor = percentile(baseline, 0.5);
        const double quiet = firstHubLatency(rig, made, flips);
        std::printf("%d hub%s: first hub's change to notification median %.1f ms (%.2fx a bare "
                    "read of %.1f ms)",
                    count, count == 1 ? " " : "s", quiet, quiet / floor, floor);
        if (count > 1) {
            for (const auto& other : rig.others) {
                other->control("wait-mode churn");
            }
            const double churned = firstHubLatency(rig, made, flips);
            std::printf("; beside %d churning: %.1f ms (%.2fx quiet)", count - 1, churned,
                        churned / quiet);
            std::printf("\n       heap %ld KiB; each further hub %ld KiB, its snapshot and %ld "
                        "KiB more",
                        heapKiB, (heapKiB - oneHubKiB) / (count - 1),
                        (heapKiB - oneHubKiB) / (count - 1) - snapshotKiB);
        } else {
            std::printf("\n       heap %ld KiB", heapKiB);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
}

// Two hubs: the first, with one of its servers muted, goes from one server to
// `servers` in order, then to all of them unreachable, while the second hub's one
// server changes. For each step: the peak resident memory per byte of the large
// answer; the longest the event loop stood still; the second hub's change to
// notification meanwhile.
void large(std::size_t servers) {
    Rig rig(1);
    // A mute on the large hub: the read then settles it against the whole fleet.
    rig.mutedOnFirst = "s" + std::to_string(servers / 2);
    const QString small = rig.write("small.json", bench::SnapshotGenerator::uniform(1, true));
    const QString smallDown =
        rig.write("small-down.json", bench::SnapshotGenerator::uniform(1, false));
    QString steps[2];
    std::size_t bytes = 0;
    {
        const std::string fine = bench::SnapshotGenerator::uniform(servers, true);
        bytes = fine.size();
        steps[0] = rig.write("fine.json", fine);
    }
    steps[1] = rig.write("down.json", bench::SnapshotGenerator::uniform(servers, false));
    malloc_trim(0);
    if (!rig.start(small)) {
        std::printf("the application did not start\n");
        return;
    }
    testing::settle(1500); // the long polls' first answers
    const long baseline = residentKiB();
    std::printf("%zu servers, %.1f MB of JSON; the application holds %ld KiB before\n", servers,
                static_cast<double>(bytes) / 1e6, baseline);
    const auto& watch = rig.app->hubs().front()->watch();
    // The hubs share a name, so the program tells them apart by address.
    const QString otherHub = QString::fromStdString(rig.others.front()->base()).section("//", 1);
    StallMeter stalls;
    long held = baseline; // what the application holds before each step
    for (int step = 0; step < 2; ++step) {
        resetPeak();
        stalls.take();
        const std::size_t before = rig.server.received().size();
        QElapsedTimer clock;
        clock.start();
        rig.hub.control("set " + steps[step].toStdString());
        rig.others.front()->control("set " + (step == 0 ? smallDown : small).toStdString());
        // The second hub's notification, while the first hub's answer comes and is read.
        double other = -1;
        const bool read = testing::waitFor(
            [&] {
                for (std::size_t i = before; other < 0 && i < rig.server.received().size(); ++i) {
                    if (rig.server.received()[i].summary.contains(otherHub)) {
                        other = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                    }
                }
                const auto& fleet = watch.fleet();
                return other >= 0 && fleet && fleet->agents.size() == servers &&
                       fleet->agents.front().reachable == (step == 0);
            },
            120000);
        const double took = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        testing::settle(3000); // what the read leaves behind, notifications among it
        const long peak = peakKiB();
        const auto perByte = [&](long from) {
            return static_cast<double>(peak - from) * 1024 / static_cast<double>(bytes);
        };
        std::printf("%s: %s in %.0f ms; peak %ld KiB: %.2f bytes per byte of JSON beyond what "
                    "it held before, %.2f beyond the application before the large reads; "
                    "longest stall %lld ms; the other hub notified in %.0f ms\n",
                    step == 0 ? "all in order" : "all unreachable", read ? "read" : "NOT read",
                    took, peak, perByte(held), perByte(baseline),
                    static_cast<long long>(stalls.take()), other);
        held = residentKiB();
        std::fflush(stdout);
    }
}

} // namespace

// morrowlamp_notify_latency [FLIPS]     latency, memory after start, idle wake-ups
// morrowlamp_notify_latency hubs [FLIPS]  1, 2 and 5 hubs: latency and heap per hub
// morrowlamp_notify_latency growth      memory after 1,000 and 5,000 changes (minutes)
// morrowlamp_notify_latency large [SERVERS]  a fleet of a million beside a small one
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QApplication application(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "hubs") {
        hubs(argc > 2 ? std::atoi(argv[2]) : 20);
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "large") {
        large(argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : 1'000'000);
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "growth") {
        growth(argc > 2 ? std::atoi(argv[2]) : 1'000, argc > 3 ? std::atoi(argv[3]) : 5'000);
        return 0;
    }
    const int flips = argc > 1 ? std::atoi(argv[1]) : 40;
    std::printf("snapshot decoder: %s\n", DecoderKernel::activeDescription().c_str());
    measure(1'000, flips);
    measure(100'000, std::max(4, flips / 8));
    return 0;
}
