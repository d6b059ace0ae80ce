#pragma once

#include "platform/keychain.h"

#include <string>

namespace morrowlamp {

// The Keychain on the freedesktop Secret Service (GNOME Keyring, KWallet, KeePassXC),
// through libsecret: items of a schema named after the application identifier, with
// the attributes "service" (the application identifier) and "account" (the hub
// address), in the default collection. Without a Secret Service every call fails.
class SecretServiceKeychain : public Keychain {
public:
    std::optional<std::string> load(const std::string& account) override;
    bool save(const std::string& token, const std::string& account) override;
    bool remove(const std::string& account) override;
};

} // namespace morrowlamp
