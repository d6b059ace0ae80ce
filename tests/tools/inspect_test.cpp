/*
 * Runs the built morrowlamp-inspect tool through the shell and compares its exit status, standard
 * output and standard error with exact expected text. Each test passes an argument string to
 * inspect(), which gathers the three results into an Outcome. Output is compared byte for byte, so
 * a change of spacing, member order or wording in the tool has to be made here too.
 */
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

struct Outcome {
    // Stays -1 when the tool could not be started or did not exit by itself, a value that no real
    // exit status, 0 to 255, can equal.
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs the tool with the given arguments (already shell-quoted where needed).
Outcome inspect(const std::string& args) {
    // popen() captures only standard output, so standard error goes to a file. The process id
    // keeps test processes running at the same time apart; within one process the calls follow
    // each other and reuse the name.
    const auto errPath =
        std::filesystem::temp_directory_path() / ("inspect-err-" + std::to_string(::getpid()));
    const std::string command =
        std::string(MORROWLAMP_INSPECT) + " " + args + " 2>" + errPath.string();
    Outcome outcome;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return outcome;
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    // Reads until the tool closes its end: a tool with more output than the pipe holds would block
    // if it were waited for first.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        outcome.out.append(buffer.data(), n);
    }
    const int raw = ::pclose(pipe);
    // pclose() gives a wait status, not the exit code: exit code 2 has to be unpacked with
    // WEXITSTATUS, and death by a signal has no exit code at all.
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.err = slurp(errPath);
    std::filesystem::remove(errPath);
    return outcome;
}

// The trailing slash lets a file name be appended directly, and the bare value serves as the
// directory argument in the failure test.
const std::string fixtures = MORROWLAMP_FIXTURES "/fleet/";

TEST(Inspect, PrintsHealthShownLinesAndChanges) {
    // The older snapshot follows the option and the newer one stands alone, so the changes read
    // from before to after.
    const auto result =
        inspect("--previous " + fixtures + "before.json " + fixtures + "after.json");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // In raw strings the backslashes are literal, so quotes and tabs are expected escaped, while
    // the "ü" is expected as plain UTF-8. Members without a value in a change are printed as empty
    // strings, not left out.
    EXPECT_EQ(
        result.out,
        R"({"health": "bad", "shown": 4, "lines": [)"
        R"({"server": "Zürich-gw", "verdict": "warn", "text": "answers too slowly"}, )"
        R"({"server": "db1", "verdict": "bad", "text": "/var 97% \"full\"\tnow"}, )"
        R"({"server": "db1", "verdict": "warn", "text": "lag 30 s"}], )"
        R"("changes": [)"
        R"({"kind": "resolved", "server": "web1", "text": "load 7.5", "state": "", "action": ""}, )"
        R"({"kind": "bad", "server": "db1", "text": "/var 97% \"full\"\tnow", "state": "", "action": ""}, )"
        R"({"kind": "warn", "server": "db1", "text": "lag 30 s", "state": "", "action": ""}, )"
        R"({"kind": "back", "server": "mail", "text": "", "state": "", "action": ""}, )"
        R"({"kind": "auto", "server": "db1", "text": "vacuum", "state": "failed", "action": ""}, )"
        R"({"kind": "auto", "server": "web1", "text": "restart php-fpm", "state": "done", "action": "restart"}]})"
        "\n");
}

TEST(Inspect, WithoutPreviousHasNoChanges) {
    const auto result = inspect(fixtures + "before.json");
    ASSERT_EQ(result.status, 0) << result.err;
    // The "changes" member is still there, as an empty list, so a reader of the output need not
    // test for it.
    EXPECT_EQ(result.out,
              R"({"health": "down", "shown": 3, "lines": [)"
              R"({"server": "mail", "verdict": "down", "text": "timeout"}, )"
              R"({"server": "web1", "verdict": "warn", "text": "load 7.5"}], "changes": []})"
              "\n");
}

TEST(Inspect, FailuresNameTheFileAndPrintNothing) {
    const struct {
        std::string args;
        std::string err;
    } cases[] = {
        {fixtures + "broken.json",
         "morrowlamp-inspect: " + fixtures +
             "broken.json: agents[0].problems[0].since must be a whole number, not a string\n"},
        {"--previous " + fixtures + "broken.json " + fixtures + "after.json",
         "morrowlamp-inspect: " + fixtures +
             "broken.json: agents[0].problems[0].since must be "
             "a whole number, not a string\n"},
        {fixtures + "missing.json",
         "morrowlamp-inspect: " + fixtures + "missing.json: no such file\n"},
        {fixtures, "morrowlamp-inspect: " + fixtures + ": not a regular file\n"},
    };
    for (const auto& [args, err] : cases) {
        // In the second case the newer file is readable, yet nothing may be printed: both files
        // have to load before any output, and the message names the one that failed.
        const auto result = inspect(args);
        EXPECT_EQ(result.status, 2) << args;
        EXPECT_EQ(result.out, "") << args;
        EXPECT_EQ(result.err, err) << args;
    }
}

TEST(Inspect, WrongUsageSaysHow) {
    // In turn: no file, an option without its value, an unknown option and one file too many. They
    // share exit status 2 with unreadable files, so only the message tells the two apart.
    for (const std::string args : {"", "--previous", "--bogus x.json", "a.json b.json"}) {
        const auto result = inspect(args);
        EXPECT_EQ(result.status, 2) << args;
        EXPECT_EQ(result.out, "") << args;
        EXPECT_EQ(result.err, "usage: morrowlamp-inspect [--previous OLD.json] NEW.json\n") << args;
    }
}

} // namespace
