#pragma once

#include <functional>
#include <optional>
#include <string>

namespace morrowlamp {

// The hub's token, one secret per hub address, in the desktop's secret store.
// The token leaves it only to go into the Authorization header.
//
// Every call answers later, on the event loop's thread: the store may be slow to start,
// locked, or waiting for the user to type a password into its unlock prompt, and none
// of that may hold up the panel item.
class Keychain {
public:
    // What a look-up found: the token; no token for that address (or one that is not
    // UTF-8); a token the store holds but keeps locked; or no usable store at all.
    enum class Found { token, none, locked, unavailable };
    struct Lookup {
        Found found = Found::unavailable;
        std::optional<std::string> token; // with Found::token only

        bool operator==(const Lookup&) const = default;
    };
    using Looked = std::function<void(Lookup)>;
    using Done = std::function<void(bool)>;

    virtual ~Keychain() = default;

    // Looks the token up; with `unlock`, a locked store may ask the user to unlock it.
    virtual void lookup(const std::string& account, bool unlock, Looked looked) = 0;
    // Replaces any token of the account; true when the new one was stored. One that was
    // not leaves the old token as it was.
    virtual void store(const std::string& account, const std::string& token, Done done) = 0;
    // True when a token was there and is gone.
    virtual void erase(const std::string& account, Done done) = 0;
    // `changed` runs whenever the store may have become usable or its contents changed:
    // the service appearing on the bus, a collection locked or unlocked.
    virtual void onChange(std::function<void()> changed) = 0;
};

} // namespace morrowlamp
