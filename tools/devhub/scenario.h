#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace morrowlamp::devhub {

// The fleet the development hub plays: its built-in story of a small fleet, or the
// snapshot files of a folder in name order, served as they are. Each step gives the
// next snapshot, starting over after the last.
class Scenario {
public:
    // The built-in story, told by a hub of that name.
    static Scenario builtin(const std::string& name = "devhub");
    // Throws std::runtime_error for a folder without .json files.
    static Scenario folder(const std::filesystem::path& path);

    const std::string& current() const { return steps_[position_]; }
    const std::string& step();
    std::size_t size() const noexcept { return steps_.size(); }

private:
    std::vector<std::string> steps_;
    std::size_t position_ = 0;
};

} // namespace morrowlamp::devhub
