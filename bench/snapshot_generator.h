#pragma once

#include "core/model/fleet.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace morrowlamp::bench {

// Realistic fleets made the same way on every run: about one server in ten with
// problems, a few unreachable, a few automatic actions, names mostly ASCII with some
// Polish, German and Japanese ones. `next` is the same fleet with about 1% of its
// servers changed (down, back, new or resolved problems, a finished action).
class SnapshotGenerator {
public:
    explicit SnapshotGenerator(std::size_t servers, std::uint64_t seed = 20261216);

    // A fleet of short-named servers, all in order or all unreachable, with nothing
    // else: about the fewest bytes a server can take, so the most servers an answer
    // within its bound can hold.
    static std::string uniform(std::size_t servers, bool reachable);

    const std::string& first() const noexcept { return first_; }
    const std::string& next() const noexcept { return next_; }
    // `count` fleets after `next` (or after the last of a call before), each with about
    // 1% of its servers changed from the one before, chosen afresh: a server seldom
    // changes twice in a few dozen, so none of them keeps changing as a flapping one
    // does (told of once, then not).
    std::vector<std::string> later(std::size_t count);

private:
    std::string first_;
    std::string next_;
    Fleet::Draft fleet_; // as the last fleet made
    std::mt19937_64 random_;
};

} // namespace morrowlamp::bench
