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
    SecretServiceKeychain();
    ~SecretServiceKeychain() override;
    SecretServiceKeychain(const SecretServiceKeychain&) = delete;
    SecretServiceKeychain& operator=(const SecretServiceKeychain&) = delete;

    std::optional<std::string> load(const std::string& account) override;
    bool save(const std::string& token, const std::string& account) override;
    bool remove(const std::string& account) override;

private:
    void forgetItem();

    // The store's item for the last account read: its secret is read afresh through it
    // each time, which costs one call and nothing that stays behind, where a new search
    // leaves a little memory in libsecret every time. Never the token itself.
    std::string itemAccount_;
    void* item_ = nullptr; // SecretItem*, kept out of this header
};

} // namespace morrowlamp
