#pragma once

#include "core/model/health.h"
#include "core/model/hub_word.h"

#include <array>
#include <span>
#include <string_view>

namespace morrowlamp {

// The hub's word for how a server or one of its checks stands: a problem's `verdict`
// and a server's `worst`.
enum class Verdict { other, ok, unknown, warn, bad, down };

inline constexpr std::array<std::string_view, 6> verdictWords{"",     "ok",  "unknown",
                                                              "warn", "bad", "down"};
constexpr std::span<const std::string_view> hubWords(Verdict) noexcept {
    return verdictWords;
}

// Bad, warn, down and unknown name their health; every other word reads as ok.
constexpr Health healthOf(Verdict verdict) noexcept {
    switch (verdict) {
    case Verdict::bad:
        return Health::bad;
    case Verdict::warn:
        return Health::warn;
    case Verdict::down:
        return Health::down;
    case Verdict::unknown:
        return Health::unknown;
    case Verdict::ok:
    case Verdict::other:
        break;
    }
    return Health::ok;
}

using VerdictWord = HubWord<Verdict>;

} // namespace morrowlamp
