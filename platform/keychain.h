#pragma once

#include <optional>
#include <string>

namespace morrowlamp {

// The hub's token, one secret per hub address, in the desktop's secret store.
// The token leaves it only to go into the Authorization header.
class Keychain {
public:
    virtual ~Keychain() = default;

    // The token, or nothing when there is none, it cannot be read, or it is not UTF-8.
    virtual std::optional<std::string> load(const std::string& account) = 0;
    // Replaces any token of the account; true when the new one was stored.
    virtual bool save(const std::string& token, const std::string& account) = 0;
    // True when a token was there and is gone.
    virtual bool remove(const std::string& account) = 0;
};

} // namespace morrowlamp
