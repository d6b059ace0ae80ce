/*
 * Picks one of four translated sentences by two questions: whether the keyring is locked or
 * absent, and whether hub names were given.
 */
#include "logic/keyring_trouble.h"

namespace morrowlamp {

std::string keyringTroubleText(KeyringTrouble trouble, const std::optional<std::string>& hubs,
                               const L10n& text) {
    if (trouble == KeyringTrouble::locked) {
        return hubs ? text.t("The keyring is locked: unlock it to watch {hub}", {{"hub", *hubs}})
                    : text.t("The keyring is locked: unlock it before pairing with a hub");
    }
    // Whatever is not `locked` lands here, so a further KeyringTrouble value would need a branch
    // above.
    return hubs ? text.t("No keyring is running: start one (GNOME Keyring, KeePassXC or "
                         "KWallet) to watch {hub}",
                         {{"hub", *hubs}})
                : text.t("No keyring is running: start one (GNOME Keyring, KeePassXC or "
                         "KWallet) before pairing with a hub");
}

} // namespace morrowlamp
