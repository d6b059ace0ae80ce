#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace morrowlamp::devhub {

// The development hub's command line. `parse` prints the help, the version or what is
// wrong and ends the program for those.
struct Options {
    int port = 8490;
    std::filesystem::path state;
    std::string scenario = "builtin";
    int stepSeconds = 5;
    int holdSeconds = 30;
    std::optional<std::filesystem::path> manifest;
    std::string certificateName;
    bool selfSigned = false;
    std::string name = "devhub"; // the hub's own name, in its snapshots and pairings

    static Options parse(int argc, char** argv);
};

} // namespace morrowlamp::devhub
