#pragma once

#include "core/hub/certificate_pin.h"
#include "core/hub/hub_client.h"
#include "core/hub/peer_certificate.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morrowlamp {

// What the About window shows.
struct AboutInfo {
    std::string version;
    std::string tagline;  // "Your servers, at a glance on the panel."
    std::string siteHost; // linked to siteURL
    std::string siteURL;
    std::string legal; // "Legal:"
    std::string terms; // "Terms of use and licence", linked to termsURL
    std::string termsURL;
    // What lets the window come to the front (see PairRequest); empty for none.
    std::string activationToken;
};

// What the pairing window needs from the application: the address to fill in, and the
// call that pairs. The window holds no transport and makes no call of its own.
struct PairRequest {
    std::string address; // the prefill
    // The desktop's token for bringing the window to the front, from what the user acted
    // on (a launcher, the panel); empty for none.
    std::string activationToken;

    // What one try came to: paired and stored (the window closes), a certificate this
    // computer cannot verify (shown for the user to trust, for that hub alone), or why
    // not, in the user's words.
    struct Outcome {
        struct Untrusted {
            std::string hub; // the normalised address it was shown for
            PeerCertificate certificate;
        };
        std::optional<std::string> failure;
        std::optional<Untrusted> untrusted;
    };
    using Answer = std::function<void(const Outcome& outcome)>;
    // Pairs with the hub at `address` as typed, sending `code`; `chosen` is a certificate
    // the user trusted in the window, for its hub. `answer` hears once what came of it,
    // possibly after the window has gone: the pairing completes all the same.
    std::function<void(const std::string& address, const std::string& code,
                       const std::optional<CertificatePin>& chosen, Answer answer)>
        pair;

    // How the application answers a pairing the hub granted once it has stored it:
    // nothing when it holds, or why it does not.
    using Stored = std::function<void(const std::optional<std::string>& failure)>;
};

// The application's windows and alerts.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A modal alert with one default button.
    virtual void alert(const std::string& message, const std::string& informative) = 0;
    // A modal alert with these buttons, the first the default; gives the index chosen.
    virtual int ask(const std::string& message, const std::string& informative,
                    const std::vector<std::string>& buttons) = 0;
    virtual void about(const AboutInfo& info) = 0;
    // Opens the pairing window, or raises the one open with this request in its place.
    virtual void pair(PairRequest request) = 0;
    virtual void beep() = 0;
};

} // namespace morrowlamp
