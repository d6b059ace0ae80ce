// The built program against a hub that sends without end: what it sends is cut off at
// its bound, the program stays small and says the hub does not answer, and it reads
// the hub again once the hub behaves. The figures go to the test's report.
#include "tests/support/panel_host.h"
#include "tests/support/started_program.h"
#include "tests/support/wait_for.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::StartedProgram;
using testing::waitFor;

// The resident memory of process `pid` now, in KiB; 0 once it is gone.
qint64 residentKiB(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return 0;
}

class HostileProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(panel.open());
        ASSERT_FALSE(StartedProgram::storePairing(hub).empty());
        ASSERT_TRUE(program.start(hub));
        ASSERT_TRUE(waitFor([&] { return shows("Last read "); }, 15000));
    }

    // Whether the menu has a top-level entry starting so.
    bool shows(const QString& start) { return panel.entryStartingWith(start) >= 0; }

    testing::DevhubProcess hub{{"--step", "0"}};
    testing::PanelHost panel;
    StartedProgram program;
};

TEST_F(HostileProgram, AHeaderWithoutEndIsCutOffAndTheProgramStaysSmall) {
    const qint64 pid = program.process.processId();
    testing::settle(1000);
    const qint64 before = residentKiB(pid);
    ASSERT_GT(before, 0);

    hub.control("endless-headers");
    ASSERT_TRUE(waitFor([&] { return panel.entryStartingWith("Check now") >= 0; }, 5000));
    panel.click(panel.entryStartingWith("Check now"));
    qint64 peak = before;
    bool shown = false;
    QElapsedTimer clock;
    clock.start();
    // Twenty seconds of reads, waits and probes, each answered by a header without end.
    while (clock.elapsed() < 20000) {
        peak = std::max(peak, residentKiB(pid));
        shown = shown || shows("The hub does not answer");
        testing::settle(100);
    }
    RecordProperty("endless_header_growth_kib", static_cast<int>(peak - before));
    EXPECT_TRUE(shown);
    EXPECT_LT(peak - before, 30 * 1024);
    EXPECT_GT(hub.requests("/api/v1/fleet").first, 1);

    hub.control("normal");
    EXPECT_TRUE(waitFor([&] { return !shows("The hub does not answer"); }, 20000));
    EXPECT_TRUE(program.stop());
}

} // namespace
} // namespace morrowlamp
