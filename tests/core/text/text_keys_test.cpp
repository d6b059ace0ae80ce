// Every text the code hands to the text table by its English key must be a row of the
// table: a key that is not shows English to Polish and Italian users, silently.
#include "core/text/l10n.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace morrowlamp {
namespace {

// The literal as the compiler reads it, for the escapes the sources use.
std::string unescaped(const std::string& literal) {
    std::string out;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] == '\\' && i + 1 < literal.size()) {
            const char next = literal[++i];
            out += next == 'n' ? '\n' : next;
        } else {
            out += literal[i];
        }
    }
    return out;
}

// Each `t("…")` of the sources (also `text.t(`, and literals split over lines), with
// where it stands.
std::map<std::string, std::string> keysInSources() {
    const std::regex call(R"re((?:^|[^A-Za-z0-9_])t\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+))re");
    const std::regex piece(R"re("((?:[^"\\]|\\.)*)")re");
    std::map<std::string, std::string> keys;
    for (const char* folder : {"core", "services", "logic", "platform", "ui", "program", "tools"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 std::filesystem::path(MORROWLAMP_SOURCE_DIR) / folder)) {
            const auto extension = entry.path().extension();
            if (extension != ".cpp" && extension != ".h") {
                continue;
            }
            std::ifstream in(entry.path());
            std::stringstream content;
            content << in.rdbuf();
            const std::string text = content.str();
            for (std::sregex_iterator found(text.begin(), text.end(), call), end; found != end;
                 ++found) {
                const std::string literals = (*found)[1];
                std::string key;
                for (std::sregex_iterator part(literals.begin(), literals.end(), piece);
                     part != std::sregex_iterator(); ++part) {
                    key += unescaped((*part)[1]);
                }
                keys.emplace(key, entry.path().filename().string());
            }
        }
    }
    return keys;
}

TEST(TextKeys, EveryKeyTheCodeUsesIsARowOfTheTable) {
    const auto keys = keysInSources();
    // Enough to show the scan finds the calls at all.
    EXPECT_GT(keys.size(), 40U);
    const auto& table = L10n::table();
    for (const auto& [key, where] : keys) {
        EXPECT_TRUE(table.contains(key))
            << "\"" << key << "\" (" << where << ") is not in the table";
    }
}

TEST(TextKeys, TheScanReadsCallsAsTheCompilerDoes) {
    // The scan's own check: a key it reads wrong would pass or fail for no reason.
    const auto keys = keysInSources();
    EXPECT_TRUE(keys.contains("{n} changes on the fleet"));
    EXPECT_TRUE(
        keys.contains("The hub's certificate has changed: pair again to trust the new one"));
    EXPECT_FALSE(keys.contains(""));
}

} // namespace
} // namespace morrowlamp
