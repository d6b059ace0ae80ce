// The single-pass decoder, as built for each kernel this CPU runs, against the tree
// decoder: the same Fleet for every snapshot it vouches for, and the tree decoder's
// verdict, word for word, for everything else.
#include "core/model/decoder_kernel.h"
#include "core/model/fleet.h"
#include "core/model/fleet_reader.h"
#include "core/model/fleet_writer.h"
#include "tests/support/fleet_builder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <vector>

namespace morrowlamp {
namespace {

using namespace testing;

// Keeps the order in which DecoderKernel::available() lists the kernels, because the test below
// compares this list with simdjson's element by element.
std::vector<std::string> kernelNames() {
    std::vector<std::string> names;
    for (const auto& kernel : DecoderKernel::available()) {
        names.emplace_back(kernel.name());
    }
    return names;
}

// The text with its padding after it, as the application's answers come, or without.
std::string padded(std::string_view text) {
    // The reserve has to come before the assign: the string then already has room for the text
    // plus SIMDJSON_PADDING, so assigning does not reallocate, and returning it hands over the
    // same buffer. The size stays that of the text, so the padding is room behind the end and not
    // part of the document.
    std::string out;
    out.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    out.assign(text);
    return out;
}

// What a kernel's decode should return for a text: true for vouches, false for defers. With
// either, the return value is left open, but a kernel that does vouch must still match the tree
// decoder.
enum class Pass { vouches, defers, either };

// Every kernel on the text, with and without padding: what it vouches for is what the
// tree decoder reads; and Fleet::decode answers exactly as the tree decoder does.
void expectAgreement(std::string_view text, Pass expected) {
    // Names the text in a failure message. Only the first 200 bytes are shown since some documents
    // run to many thousands; substr clips the count for shorter texts, the empty one included.
    SCOPED_TRACE(std::string(text.substr(0, 200)));
    // Read once and used as the reference for every kernel and for Fleet::decode below.
    const auto tree = FleetReader::tree(text, false);
    for (const auto& kernel : DecoderKernel::available()) {
        SCOPED_TRACE(std::string(kernel.name()));
        for (const bool withPadding : {false, true}) {
            // The copy and the Fleet are new for each run, so nothing an earlier kernel read can
            // make a later comparison pass.
            const std::string copy = padded(text);
            Fleet fleet;
            // The flag must agree with the buffer handed over: only the copy has the spare room
            // behind it, while the text itself may end right at the end of its storage, and so is
            // passed with false.
            const bool vouched =
                withPadding ? kernel.decode(copy, true, fleet) : kernel.decode(text, false, fleet);
            // When the kernel does not vouch, whatever it left in fleet is ignored; only a true
            // return makes its content count.
            if (vouched) {
                // An assertion and not an expectation, because the next comparison dereferences
                // tree. On failure it leaves this function, so the remaining kernels and the
                // Fleet::decode check are skipped for this text.
                ASSERT_TRUE(tree) << "the tree decoder refuses what the pass read: "
                                  << tree.error().message();
                EXPECT_EQ(fleet, *tree);
            }
            // Checked after the comparison, so a text marked either still has its content compared
            // whenever a kernel vouches for it.
            if (expected != Pass::either) {
                EXPECT_EQ(vouched, expected == Pass::vouches);
            }
        }
    }
    // The public entry is held to the tree decoder whether or not a kernel vouched, so a text
    // marked defers must still come out with the tree's fleet or the tree's error message.
    const auto dispatched = Fleet::decode(text);
    // Both must succeed or both fail; stopping here keeps the branches below from reading a value
    // or an error that is not there.
    ASSERT_EQ(bool(dispatched), bool(tree));
    if (tree) {
        EXPECT_EQ(*dispatched, *tree);
    } else {
        EXPECT_EQ(dispatched.error().message(), tree.error().message());
    }
}

TEST(DecoderKernels, TheProgramHasEveryKernelThisCpuRuns) {
#if defined(__x86_64__)
    const auto names = kernelNames();
    // The fallback kernel is looked for by name, so that an empty list on both sides could not
    // satisfy the comparison below.
    EXPECT_NE(std::find(names.begin(), names.end(), "fallback"), names.end());
    // Every kernel simdjson finds this CPU runs is built, best first as simdjson lists them.
    std::vector<std::string> runnable;
    // simdjson lists the implementations compiled into it, which can include some that this CPU
    // cannot run, so each is asked before it is expected among the kernels.
    for (const auto* implementation : simdjson::get_available_implementations()) {
        if (implementation->supported_by_runtime_system()) {
            runnable.emplace_back(implementation->name());
        }
    }
    // Vector equality, so a missing kernel, an extra one or a different order all fail.
    EXPECT_EQ(names, runnable);
#else
    // Other processors have no kernels. The loops in expectAgreement then have nothing to run, and
    // the document tests below check only Fleet::decode against the tree decoder.
    EXPECT_TRUE(kernelNames().empty());
    EXPECT_FALSE(DecoderKernel::active().has_value());
#endif
}

// A variable that is set but empty counts as not forced. The null test must come first, since
// getenv returns null for an unset variable.
bool forcedKernel() {
    const char* forced = std::getenv("MORROWLAMP_DECODER_KERNEL");
    return forced != nullptr && *forced != '\0';
}

// Holds only when the choice is left to the program, so it is skipped when the environment forces
// a kernel or when there is none to choose from.
TEST(DecoderKernels, TheOneUsedIsSimdjsonsChoiceForThisCpu) {
    if (forcedKernel() || DecoderKernel::available().empty()) {
        GTEST_SKIP() << "a kernel is forced, or none is built here";
    }
    const auto& active = DecoderKernel::active();
    // Stops before active is dereferenced, and prints the description so that the log tells why no
    // kernel was chosen.
    ASSERT_TRUE(active.has_value()) << DecoderKernel::activeDescription();
    EXPECT_EQ(active->name(), simdjson::get_active_implementation()->name());
    // Without forcing, the description is the bare name; the forced run below expects the word
    // "forced" in it instead.
    EXPECT_EQ(DecoderKernel::activeDescription(), std::string(active->name()));
}

TEST(DecoderKernels, AForcedKernelIsTheOneThatDecodes) {
    if (!forcedKernel()) {
        GTEST_SKIP() << "runs again with MORROWLAMP_DECODER_KERNEL set";
    }
    // Building a string from a null pointer would be undefined, but forcedKernel has already
    // established that the variable is set and not empty.
    const std::string forced = std::getenv("MORROWLAMP_DECODER_KERNEL");
    const auto& active = DecoderKernel::active();
    EXPECT_NE(DecoderKernel::activeDescription().find("forced"), std::string::npos);
    // The tree decoder can be forced by its own name. It is not a kernel, so active() must be
    // empty, and the checks on a kernel's name do not apply.
    if (forced == DecoderKernel::treeName) {
        EXPECT_FALSE(active.has_value());
        return;
    }
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(active->name(), forced);
    // The choice must reach simdjson too: its own active implementation has to be the forced one,
    // not just the kernel that DecoderKernel reports.
    EXPECT_EQ(simdjson::get_active_implementation()->name(), forced);
}

// A fleet with something of everything: every member, texts that need escapes, text in
// several scripts, servers down, locked and unreachable, automatic actions.
std::string fullSnapshot() {
    // Each of the 60 rounds adds four servers, 240 in all, and the number in their names keeps
    // them distinct.
    std::vector<Draft::Agent> agents;
    for (int i = 0; i < 60; ++i) {
        const std::string n = std::to_string(i);
        // The quotes, the backslash and the tab must be escaped in the JSON. The second problem's
        // since runs from 0 down to -59, which brings in negative numbers, and its instance is
        // absent.
        agents.push_back(
            reachable("web" + n,
                      {problem("bad", "disk \"/var\" at 9" + n + "%", i, "free", "/var"),
                       problem("warn", "zażółć\\gęślą \u30c7\u30a3\u30b9\u30af", -i, "load",
                               std::nullopt, "sys\tpack")},
                      "bad"));
        // Even rounds carry an error and odd ones none, so the optional member appears both
        // present and absent.
        agents.push_back(
            down("db" + n, i % 2 == 0 ? std::optional<std::string>("timeout") : std::nullopt));
        agents.push_back(unreachable("edge" + n, i % 3 == 0 ? "hub" : "slow"));
        agents.push_back(locked(reachable("lab" + n, {}, "ok")));
    }
    // The second action's id is the largest signed 64-bit integer, and its last argument is absent
    // where the first action has "restart".
    return FleetWriter::toJson(
        draft(agents, std::vector<Draft::AutoAct>{
                          action(1, "done", "web1", "restarted nginx", "restart"),
                          action(9223372036854775807, "failed", "db2", "vacuum", std::nullopt)}));
}

// A file that cannot be opened reads as an empty text. The Empty case below expects kernels to
// defer on that, so a missing fixture fails the vouches check instead of passing unnoticed.
std::string fixture(const char* name) {
    std::ifstream in(std::string(MORROWLAMP_SOURCE_DIR) + "/tests/fixtures/fleet/" + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DecoderKernels, ReadWholeSnapshotsInOnePass) {
    const std::string full = fullSnapshot();
    // Keeps the test about a large document: if the builders came to produce much less, this would
    // fail before the decoders are compared.
    ASSERT_GT(full.size(), 10000U);
    expectAgreement(full, Pass::vouches);
    expectAgreement(fixture("before.json"), Pass::vouches);
    expectAgreement(fixture("after.json"), Pass::vouches);
    // As a person would write one: spaces and new lines everywhere.
    expectAgreement(R"( {
        "hub" : { "name" : "box" , "version" : "2.1" } ,
        "agents" : [ { "name" : "web1" , "reachable" : true , "locked" : null ,
                       "worst" : "ok" , "problems" : [ ] , "reach" : null } ] ,
        "auto" : null } )",
                    Pass::vouches);
}

// One document and the answer expected from each kernel. The name becomes part of the gtest test
// name, so it must be unique and made of letters, digits or underscores.
struct Tricky {
    const char* name;
    std::string text;
    Pass pass;
};

// gtest finds this by argument-dependent lookup and prints the short name instead of the raw bytes
// of the struct.
void PrintTo(const Tricky& tricky, std::ostream* out) {
    *out << tricky.name;
}

class DecoderKernelsAgree : public ::testing::TestWithParam<Tricky> {};

TEST_P(DecoderKernelsAgree, WithTheTreeDecoder) {
    expectAgreement(GetParam().text, GetParam().pass);
}

const std::string hub = R"("hub":{"name":"box","version":"2.1"})";
// The extra text goes after the closed agents list but inside the document's object, so it brings
// its own leading comma: passing ,"auto":null adds a member, and passing a lone comma makes the
// trailing comma case.
std::string withAgent(const std::string& agent, const std::string& extra = "") {
    return "{" + hub + R"(,"agents":[)" + agent + "]" + extra + "}";
}
// The members follow "problems":[] directly and so must begin with a comma; an empty string gives
// a plain, complete server.
std::string agentWith(const std::string& members) {
    return R"({"name":"web1","reachable":true,"worst":"ok","problems":[])" + members + "}";
}
// The number is pasted in unquoted and unchecked, which lets a case put 01, a lone minus sign or
// even a quoted string where since is read.
std::string sinceOf(const std::string& number) {
    return withAgent(
        R"({"name":"web1","reachable":true,"worst":"bad","problems":[{"pack":"p","check":"c","verdict":"bad","text":"t","since":)" +
        number + "}]}");
}
// Servers as densely as a snapshot can hold them: the fewest bytes each, and no more.
std::string densest(int servers) {
    // Empty texts, empty lists and only the required members; true is used because it is a byte
    // shorter than false.
    std::string agents;
    for (int i = 0; i < servers; ++i) {
        agents += i == 0 ? "" : ",";
        agents += R"({"name":"","reachable":true,"worst":"","problems":[]})";
    }
    // Writes its own hub with empty texts, since the shared one would add bytes.
    return R"({"hub":{"name":"","version":""},"agents":[)" + agents + "]}";
}
// Puts the value under a key the snapshot does not define: unknown("tru") ends the server with
// "extra":tru. The value is not wanted, yet a malformed one must still make the kernel defer.
std::string unknown(const std::string& value) {
    return withAgent(agentWith(R"(,"extra":)" + value));
}

// A case marked defers says only that the kernel returns false; Fleet::decode must then still
// answer as the tree decoder does. Several cases sit at a limit: since takes -9223372036854775808
// but not one less, and 60 nested brackets under an unknown key are vouched for while 200 are not.
// The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Documents, DecoderKernelsAgree,
    ::testing::Values(
        // Numbers, classed as the tree's parse classes them.
        Tricky{"SinceZero", sinceOf("0"), Pass::vouches},
        Tricky{"SinceNegativeZero", sinceOf("-0"), Pass::either},
        Tricky{"SinceWithFraction", sinceOf("1.0"), Pass::defers},
        Tricky{"SinceWithExponent", sinceOf("1e2"), Pass::defers},
        Tricky{"SinceLeadingZero", sinceOf("01"), Pass::defers},
        Tricky{"SinceSmallest", sinceOf("-9223372036854775808"), Pass::vouches},
        Tricky{"SinceBelowRange", sinceOf("-9223372036854775809"), Pass::defers},
        Tricky{"SinceAboveSigned", sinceOf("9223372036854775808"), Pass::defers},
        Tricky{"SinceAboveUnsigned", sinceOf("18446744073709551616"), Pass::defers},
        Tricky{"SinceAString", sinceOf("\"1\""), Pass::defers},
        Tricky{"SinceTruncated", sinceOf("-"), Pass::defers},
        // Texts.
        Tricky{"EscapesInAText", withAgent(agentWith(R"(,"error":"a\"b\\c\u00e9\n")")),
               Pass::vouches},
        Tricky{"BadEscapeInAText", withAgent(agentWith(R"(,"error":"a\xb")")), Pass::defers},
        Tricky{"LoneSurrogateInAText", withAgent(agentWith(R"(,"error":"\ud800")")), Pass::defers},
        Tricky{"ControlCharacterInAText", withAgent(agentWith(",\"error\":\"a\tb\"")),
               Pass::defers},
        Tricky{"NotUtf8", withAgent(agentWith(",\"error\":\"\xff\"")), Pass::defers},
        // A text read in place is still stepped over, not left for the iterator to take
        // for a key when a colon follows it (it would then skip to the brace after, and
        // read on past it as if the object went on).
        Tricky{"ColonAfterAText",
               withAgent(R"({"name":"w","reachable":true,"problems":[],"worst":"ok":"x"},)"
                         R"("error":"e"})"),
               Pass::defers},
        Tricky{"ColonAfterAWord", withAgent(agentWith(R"(,"error":"timeout":"x"},"locked":true)")),
               Pass::defers},
        Tricky{"TextWhereTrueOrFalse",
               withAgent(R"({"name":"w","reachable":"yes","worst":"ok","problems":[]})"),
               Pass::defers},
        // Keys.
        Tricky{"EscapedKnownKey",
               withAgent(R"({"na\u006de":"w","reachable":true,"worst":"ok","problems":[]})"),
               Pass::defers},
        Tricky{"EscapedUnknownKey", withAgent(agentWith(R"(,"col\u006fr":1)")), Pass::defers},
        Tricky{"RepeatedKey", withAgent(agentWith(R"(,"name":"second")")), Pass::defers},
        Tricky{"NullRequired",
               withAgent(R"({"name":null,"reachable":true,"worst":"ok","problems":[]})"),
               Pass::defers},
        Tricky{"NullRequiredTrueOrFalse",
               withAgent(R"({"name":"w","reachable":null,"worst":"ok","problems":[]})"),
               Pass::defers},
        Tricky{"NullRequiredList",
               withAgent(R"({"name":"w","reachable":true,"worst":"ok","problems":null})"),
               Pass::defers},
        Tricky{"NullRequiredNumber", sinceOf("null"), Pass::defers},
        Tricky{"NullRequiredObject", R"({"hub":null,"agents":[]})", Pass::defers},
        Tricky{
            "NullOptionals",
            withAgent(agentWith(R"(,"locked":null,"error":null,"reach":null)"), R"(,"auto":null)"),
            Pass::vouches},
        Tricky{"MissingRequired", withAgent(R"({"reachable":true,"worst":"ok","problems":[]})"),
               Pass::defers},
        Tricky{"KeyPrefixOfAKnownOne", withAgent(agentWith(R"(,"nam":1,"names":2)")),
               Pass::vouches},
        // Values nobody asked for, read to their end.
        Tricky{"UnknownNested", unknown(R"({"a":[1,-2.5e3,true,false,null,"x\n",{"b":[]}]})"),
               Pass::vouches},
        Tricky{"UnknownBadAtom", unknown("tru"), Pass::defers},
        Tricky{"UnknownBadNull", unknown("nul"), Pass::defers},
        Tricky{"UnknownBadNumber", unknown("[1.]"), Pass::defers},
        Tricky{"UnknownHugeNumber", unknown("1e400"), Pass::either},
        Tricky{"UnknownBigInteger", unknown("123456789012345678901234567890"), Pass::either},
        Tricky{"UnknownDoubleComma", unknown("[1,,2]"), Pass::defers},
        Tricky{"UnknownMismatchedBrackets", unknown("[1}"), Pass::defers},
        Tricky{"UnknownMissingColon", unknown(R"({"a" 1})"), Pass::defers},
        Tricky{"UnknownBadEscape", unknown(R"("\q")"), Pass::defers},
        Tricky{"UnknownNested60", unknown(std::string(60, '[') + std::string(60, ']')),
               Pass::vouches},
        Tricky{"UnknownNested200", unknown(std::string(200, '[') + std::string(200, ']')),
               Pass::defers},
        Tricky{"UnknownNested2000", unknown(std::string(2000, '[') + std::string(2000, ']')),
               Pass::defers},
        // The document as a whole.
        Tricky{"TrailingGarbage", withAgent(agentWith("")) + "x", Pass::defers},
        Tricky{"TwoDocuments", withAgent(agentWith("")) + "{}", Pass::defers},
        Tricky{"TrailingComma", withAgent(agentWith(""), ","), Pass::defers},
        Tricky{"Unclosed", "{" + hub + R"(,"agents":[)", Pass::defers},
        Tricky{"NotAnObject", "[]", Pass::defers}, Tricky{"Empty", "", Pass::defers},
        Tricky{"OnlySpaces", "   ", Pass::defers},
        Tricky{"EmptyAgentsAndActions", "{" + hub + R"(,"agents":[],"auto":[]})", Pass::vouches},
        Tricky{"OneServerAsDenseAsCanBe", densest(1), Pass::vouches},
        Tricky{"ServersAsDenseAsCanBe", densest(3000), Pass::vouches}),
    [](const ::testing::TestParamInfo<Tricky>& each) { return std::string(each.param.name); });

} // namespace
} // namespace morrowlamp
