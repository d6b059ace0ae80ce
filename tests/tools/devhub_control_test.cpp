// The development hub's control commands, as the tests and scripts that drive it
// send them on its standard input.
#include "tools/devhub/control.h"
#include "tools/devhub/hub_state.h"
#include "tools/devhub/scenario.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace morrowlamp::devhub {
namespace {

// Each test gets a fresh hub state and drives it through run(), then checks both the reply and the
// state itself, since a reply alone would not show what changed.
class DevhubControl : public ::testing::Test {
protected:
    DevhubControl() { state.setFleet(scenario.current()); }

    std::string run(const std::string& line) { return control.run(line); }

    // The order of the members counts: control is built from the ones above it, so it comes last
    // and is destroyed first.
    HubState state;
    Scenario scenario = Scenario::builtin();
    std::mutex scenarioMutex;
    // Lines the control says apart from its replies, such as the pairing code after "code".
    std::vector<std::string> said;
    Control control{state, scenario, scenarioMutex,
                    [this](const std::string& line) { said.push_back(line); }};
};

TEST_F(DevhubControl, MistakesAreRefusedAndChangeNothing) {
    const struct {
        const char* line;
        const char* reply;
    } cases[] = {
        {"jump", "error: unknown command jump"},
        {"fleet-status", "error: fleet-status takes a status from 0 to 999"},
        {"wait-status 1000", "error: wait-status takes a status from 0 to 999"},
        {"manifest-status x", "error: manifest-status takes a status from 0 to 999"},
        {"fleet-bytes 1", "error: fleet-bytes takes a size of at least 2"},
        {"fleet-mode slow",
         "error: fleet-mode takes drip, cut, short, redirect-http or redirect-loop"},
        {"wait-mode calm", "error: wait-mode takes churn"},
        {"redirect-to ftp://127.0.0.1:1",
         "error: redirect-to takes a base address such as https://127.0.0.1:8491"},
        {"delay -5", "error: delay takes milliseconds"},
        {"set /nonexistent/fleet.json", "error: cannot read /nonexistent/fleet.json"},
    };
    // Read after the fixture has set the fleet, so the check below compares with the state just
    // before the commands and not with a fixed number.
    const auto generation = state.generation();
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.line), c.reply) << c.line;
    }
    // A command that stored its value before checking it could still give the right error; these
    // lines would catch it, for instance a 1000 left behind in waitOverride().
    EXPECT_EQ(state.generation(), generation);
    EXPECT_FALSE(state.fleetOverride());
    EXPECT_FALSE(state.waitOverride());
    EXPECT_FALSE(state.manifest());
    EXPECT_EQ(state.fleetMode(), "");
    EXPECT_EQ(state.redirectTo(), "");
    EXPECT_EQ(state.delay().count(), 0);
}

TEST_F(DevhubControl, ChosenAnswersHoldUntilNormal) {
    // The first word after the command is the status and the rest of the line, spaces included, is
    // the body: 503 and "busy now". Without a rest the body is empty, as for the 404 below.
    EXPECT_EQ(run("fleet-status 503 busy now"), "ok: fleet-status 503 busy now");
    EXPECT_EQ(run("wait-status 404"), "ok: wait-status 404");
    EXPECT_EQ(run("manifest-status 200 {}"), "ok: manifest-status 200 {}");
    EXPECT_EQ(run("fleet-mode drip"), "ok: fleet-mode drip");
    EXPECT_EQ(run("redirect-to https://127.0.0.1:8491"), "ok: redirect-to https://127.0.0.1:8491");
    EXPECT_EQ(run("delay 250"), "ok: delay 250");
    EXPECT_EQ(run("endless-headers"), "ok: endless-headers");

    // ASSERT rather than EXPECT, because the next lines dereference the optional.
    ASSERT_TRUE(state.fleetOverride());
    EXPECT_EQ(state.fleetOverride()->status, 503);
    EXPECT_EQ(state.fleetOverride()->body, "busy now");
    ASSERT_TRUE(state.waitOverride());
    EXPECT_EQ(state.waitOverride()->status, 404);
    EXPECT_EQ(state.waitOverride()->body, "");
    ASSERT_TRUE(state.manifest());
    EXPECT_EQ(state.manifest()->body, "{}");
    EXPECT_EQ(state.fleetMode(), "drip");
    EXPECT_EQ(state.redirectTo(), "https://127.0.0.1:8491");
    EXPECT_EQ(state.delay().count(), 250);
    EXPECT_TRUE(state.endlessHeaders());

    // One command clears all the chosen misbehaviour at once, however many were set.
    EXPECT_EQ(run("normal"), "ok: normal");
    EXPECT_FALSE(state.fleetOverride());
    EXPECT_FALSE(state.waitOverride());
    EXPECT_EQ(state.fleetMode(), "");
    EXPECT_EQ(state.redirectTo(), "");
    EXPECT_EQ(state.delay().count(), 0);
    EXPECT_FALSE(state.endlessHeaders());
    // The manifest is the site's content, not a misbehaviour: it stays.
    EXPECT_TRUE(state.manifest());
}

TEST_F(DevhubControl, ChurningMovesEveryWaitOnUntilNormal) {
    using std::chrono::milliseconds;
    // With a timeout of 0 each wait returns at once. If the generation is 7, a plain wait from 7
    // gives 7, and under churn it gives 8 though no fleet was set; after "normal" a wait from 8
    // stays at 8.
    const auto now = state.generation();
    EXPECT_EQ(state.waitForChange(now, milliseconds(0)), now);
    EXPECT_EQ(run("wait-mode churn"), "ok: wait-mode churn");
    EXPECT_EQ(state.waitForChange(now, milliseconds(0)), now + 1);
    EXPECT_EQ(run("normal"), "ok: normal");
    EXPECT_EQ(state.waitForChange(now + 1, milliseconds(0)), now + 1);
}

TEST_F(DevhubControl, FleetBytesServesABodyOfThatSize) {
    EXPECT_EQ(run("fleet-bytes 10"), "ok: fleet-bytes 10");
    ASSERT_TRUE(state.fleetOverride());
    EXPECT_EQ(state.fleetOverride()->status, 200);
    // Ten bytes are two brackets around eight spaces, still a valid empty JSON array. The brackets
    // alone take two, hence the least size that the command accepts.
    EXPECT_EQ(state.fleetOverride()->body, "[        ]");
}

TEST_F(DevhubControl, StepAndSetMoveTheGenerationOn) {
    // Each change adds exactly one: "step" gives first + 1 and "set" first + 2.
    const auto first = state.generation();
    const auto before = state.fleet();
    EXPECT_EQ(run("step"), "ok: step");
    EXPECT_EQ(state.generation(), first + 1);
    EXPECT_NE(state.fleet(), before);

    const auto path = std::filesystem::path(::testing::TempDir()) / "devhub-control-set.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before "set" reads it.
    std::ofstream(path) << R"({"hub":{}})";
    EXPECT_EQ(run("set " + path.string()), "ok: set " + path.string());
    EXPECT_EQ(state.generation(), first + 2);
    // The file's text is served as it stands, not parsed and written anew.
    EXPECT_EQ(state.fleet(), R"({"hub":{}})");
    std::filesystem::remove(path);
}

TEST_F(DevhubControl, CodeAndRevokeGoThroughPairing) {
    EXPECT_EQ(run("code"), "ok: code");
    ASSERT_EQ(said.size(), 1U);
    // rfind with position 0 can match only at the start, so this is a test for the prefix;
    // substr(6) below then skips its six characters.
    ASSERT_EQ(said[0].rfind("code: ", 0), 0U) << said[0];
    const auto token = state.pair(said[0].substr(6));
    ASSERT_TRUE(token);
    EXPECT_TRUE(state.authorized(*token));
    EXPECT_EQ(run("revoke"), "ok: revoke");
    EXPECT_FALSE(state.authorized(*token));
}

// Each token mode spoils the next pairings' tokens its own way, until "normal".
TEST_F(DevhubControl, TokenModesSpoilTheTokenUntilNormal) {
    // Asks for a new code for each pairing and clears `said` first, so that at(0) is the code just
    // given; at() throws if none was said.
    const auto paired = [this] {
        said.clear();
        run("code");
        return state.pair(said.at(0).substr(6)).value_or("(no pairing)");
    };
    const std::string good = paired();
    // The length of an unspoilt token, measured first so that the check after "normal" has
    // something to return to.
    ASSERT_EQ(good.size(), 44U);
    struct Case {
        const char* mode;
        std::function<bool(const std::string&)> spoilt;
    };
    const std::vector<Case> cases = {
        {"crlf", [](const std::string& token) { return token.find("\r\n") != std::string::npos; }},
        {"nul", [](const std::string& token) { return token.find('\0') != std::string::npos; }},
        {"empty", [](const std::string& token) { return token.empty(); }},
        {"huge", [](const std::string& token) { return token.size() > (1U << 20); }},
        {"spaces", [](const std::string& token) { return token.find(' ') != std::string::npos; }},
    };
    // There is no "normal" between the modes: each one replaces the last. The empty token after
    // "nul", for example, shows that nothing of "nul" is left.
    for (const Case& one : cases) {
        SCOPED_TRACE(one.mode);
        EXPECT_EQ(run(std::string("token-mode ") + one.mode),
                  std::string("ok: token-mode ") + one.mode);
        EXPECT_TRUE(one.spoilt(paired()));
    }
    EXPECT_EQ(run("token-mode bad"), "error: token-mode takes crlf, nul, empty, huge or spaces");
    EXPECT_EQ(run("normal"), "ok: normal");
    const std::string again = paired();
    EXPECT_EQ(again.size(), 44U);
    // npos means that no character falls outside the set, so the line breaks, NULs and spaces of
    // the earlier modes are gone.
    EXPECT_EQ(
        again.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"),
        std::string::npos);
}

TEST_F(DevhubControl, RequestsCountsWhatCameInByPath) {
    state.noteRequest("/api/v1/fleet", true);
    state.noteRequest("/api/v1/fleet", false);
    // The two requests differ only in their flag: the first number counts both, the second just
    // one kind. A path that never came in answers 0 0, not an error.
    EXPECT_EQ(run("requests /api/v1/fleet"), "ok: requests /api/v1/fleet 2 1");
    EXPECT_EQ(run("requests /elsewhere"), "ok: requests /elsewhere 0 0");
}

} // namespace
} // namespace morrowlamp::devhub
