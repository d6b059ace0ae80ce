// The development hub, the tests and the benchmarks serve snapshots through the
// writer: whatever the reader takes, the writer must be able to send.
#include "core/model/fleet.h"
#include "tools/common/fleet_writer.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

// Field by field: a snapshot has no == of its own.
void expectSame(const Fleet& a, const Fleet& b) {
    EXPECT_EQ(a.hub.name, b.hub.name);
    EXPECT_EQ(a.hub.version, b.hub.version);
    ASSERT_EQ(a.agents.size(), b.agents.size());
    for (std::size_t i = 0; i < a.agents.size(); ++i) {
        const auto& x = a.agents[i];
        const auto& y = b.agents[i];
        SCOPED_TRACE(std::string(x.name));
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.worst.text(), y.worst.text());
        EXPECT_EQ(x.error, y.error);
        EXPECT_EQ(x.reachable, y.reachable);
        EXPECT_EQ(x.locked, y.locked);
        EXPECT_EQ(x.reach.has_value(), y.reach.has_value());
        if (x.reach && y.reach) {
            EXPECT_EQ(*x.reach, *y.reach);
        }
        ASSERT_EQ(x.problems.size(), y.problems.size());
        for (std::size_t p = 0; p < x.problems.size(); ++p) {
            EXPECT_EQ(x.problems[p], y.problems[p]) << "problem " << p;
        }
    }
    ASSERT_EQ(a.autoActions.has_value(), b.autoActions.has_value());
    if (a.autoActions) {
        ASSERT_EQ(a.autoActions->size(), b.autoActions->size());
        for (std::size_t i = 0; i < a.autoActions->size(); ++i) {
            EXPECT_EQ((*a.autoActions)[i], (*b.autoActions)[i]) << "action " << i;
        }
    }
}

TEST(FleetWriter, WritesEveryFieldTheReaderReads) {
    // Every member the reader knows, present, with values that need escaping or the
    // ends of their range.
    const std::string every = R"({
      "hub": {"name": "box \"main\"", "version": "2.1"},
      "agents": [
        {"name": "web1", "reachable": true, "locked": false, "worst": "bad", "problems": [
          {"pack": "disk", "check": "free", "instance": "/var", "verdict": "bad",
           "text": "92% full\n", "since": -9223372036854775808},
          {"pack": "load", "check": "avg", "instance": "", "verdict": "sideways",
           "text": "odd", "since": 0}]},
        {"name": "db1", "reachable": false, "locked": true, "error": "timeout", "problems": [],
         "worst": "down", "reach": {"why": "slow", "by": "hub"}},
        {"name": "gateway-zürich", "reachable": false, "worst": "unknown", "problems": [],
         "reach": {"why": "other", "by": "route"}}
      ],
      "auto": [{"id": 9223372036854775807, "server": "web1", "text": "restarted nginx",
                "action": "restart", "state": "failed", "error": "exit 1"},
               {"id": 1, "server": "db1", "text": "noted", "state": "weird"}]
    })";
    const auto read = Fleet::decode(every);
    ASSERT_TRUE(read) << read.error().message();
    ASSERT_TRUE(read->autoActions);
    ASSERT_TRUE((*read->autoActions)[0].error); // the case the writer once left out

    const std::string written = FleetWriter::toJson(*read);
    const auto again = Fleet::decode(written);
    ASSERT_TRUE(again) << again.error().message() << "\n" << written;
    SCOPED_TRACE(written);
    expectSame(*again, *read);
}

} // namespace
} // namespace morrowlamp
