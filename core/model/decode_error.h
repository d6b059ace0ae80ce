#pragma once

#include <string>

namespace morrowlamp {

// Why an answer could not be read: which member, of which element, and what was
// wrong with it, in words a user can act on.
struct DecodeError {
    std::string reason;

    const std::string& message() const noexcept { return reason; }
    bool operator==(const DecodeError&) const = default;
};

} // namespace morrowlamp
