// morrowlamp-inspect [--previous OLD.json] NEW.json
//
// Decodes a fleet snapshot as the application would and prints its health, its
// summary lines and, given an earlier snapshot, the changes between the two.
#include "core/build_config.h"
#include "core/model/decoder_kernel.h"
#include "core/model/fleet.h"
#include "tools/inspect/inspector.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The exit status for wrong arguments, an unreadable or undecodable snapshot and a failed write
// alike.
constexpr int failed = 2;

constexpr const char* synopsis = "usage: morrowlamp-inspect [--previous OLD.json] NEW.json\n";

int usage() {
    std::cerr << synopsis;
    return failed;
}

int help() {
    std::cout << synopsis
              << "\nDecodes a fleet snapshot as Morrowlamp does and prints, as one JSON object, "
                 "its health,\nthe servers shown, the summary lines and, given an earlier "
                 "snapshot, the changes.\n\n"
                 "  --previous OLD.json  an earlier snapshot to compare with\n"
                 "  -h, --help           show this help and exit\n"
                 "  -v, --version        show the version and exit\n";
    return 0;
}

// The decoded snapshot, or nothing after saying on standard error why not.
std::optional<morrowlamp::Fleet> load(const std::string& path) {
    std::error_code error;
    // Checked before opening because `fopen` can succeed on a directory on Linux and fail only at
    // the first read. The overload with an error code reports trouble as false instead of
    // throwing.
    if (!std::filesystem::is_regular_file(path, error)) {
        std::cerr << "morrowlamp-inspect: " << path << ": "
                  << (std::filesystem::exists(path, error) ? "not a regular file" : "no such file")
                  << '\n';
        return std::nullopt;
    }
    // Read whole into a string the decoder can read in place: one buffer of the file's
    // size, not a growing one and then a copy.
    std::string bytes;
    // Closes the file on every way out; the deleter is not called when `fopen` gave null.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (file) {
        const auto size = std::filesystem::file_size(path, error);
        // The size only saves reallocation: should it be unavailable, or the file grow meanwhile,
        // `append` still makes room. A 1000-byte file reserves 1000 plus `readAhead`, so the spare
        // capacity is still there for the decoder afterwards.
        bytes.reserve((error ? 0 : size) + morrowlamp::Fleet::readAhead);
        char buffer[1 << 16];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
            bytes.append(buffer, n);
        }
    }
    // `fread` returns 0 at the end and on an error alike, so only `ferror` tells a complete read
    // from a broken one. The null test must come first, as `ferror` needs an open file.
    if (!file || std::ferror(file.get())) {
        std::cerr << "morrowlamp-inspect: " << path << ": cannot be read\n";
        return std::nullopt;
    }
    auto fleet = morrowlamp::Fleet::decode(bytes);
    if (!fleet) {
        std::cerr << "morrowlamp-inspect: " << path << ": " << fleet.error().message() << '\n';
        return std::nullopt;
    }
    return std::move(fleet).value();
}

} // namespace

int main(int argc, char** argv) {
    std::optional<std::string> previousPath;
    std::optional<std::string> nowPath;
    // Arguments are handled in order, so help or version answers at once, unless something wrong
    // stands before it.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return help();
        }
        if (arg == "--version" || arg == "-v") {
            std::cout << "morrowlamp-inspect " << morrowlamp::build::version << '\n'
                      << "snapshot decoder: " << morrowlamp::DecoderKernel::activeDescription()
                      << '\n';
            return 0;
        }
        if (arg == "--previous") {
            // Refuses a missing value and a second earlier snapshot. A second one written with "="
            // fails the next condition instead and, starting with a dash, ends in the last branch.
            if (i + 1 >= argc || previousPath) {
                return usage();
            }
            previousPath = argv[++i];
        } else if (arg.starts_with("--previous=") && !previousPath) {
            // Cuts at the first "=", so `--previous=a=b.json` gives "a=b.json".
            previousPath = std::string(arg.substr(arg.find('=') + 1));
        } else if (!nowPath && !(arg.size() > 1 && arg.front() == '-')) {
            // A lone "-" is taken as a file of that name, not as standard input; anything longer
            // that starts with a dash is an unknown option.
            nowPath = std::string(arg);
        } else {
            return usage(); // an unknown option, or a third file
        }
    }
    if (!nowPath) {
        return usage();
    }

    // Loaded before the new snapshot, so when both are bad only the earlier one is reported.
    std::optional<morrowlamp::Fleet> previous;
    if (previousPath) {
        previous = load(*previousPath);
        if (!previous) {
            return failed;
        }
    }
    const auto now = load(*nowPath);
    if (!now) {
        return failed;
    }
    // A null pointer tells the report that there is nothing to compare with.
    std::cout << morrowlamp::Inspector::report(previous ? &*previous : nullptr, *now) << '\n';
    std::cout.flush();
    // The flush before this brings out write errors, such as a full disk, while the exit status
    // can still show them.
    return std::cout ? 0 : failed;
}
