// The development hub, the tests and the benchmarks serve snapshots through the
// writer: whatever the reader takes, the writer must be able to send.
#include "core/model/fleet.h"
#include "core/model/fleet_writer.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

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
    EXPECT_EQ(*again, *read);
}

} // namespace
} // namespace morrowlamp
