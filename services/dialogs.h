#pragma once

#include "core/hub/certificate_pin.h"
#include "core/hub/hub_client.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morrowlamp {

// What the About window shows.
struct AboutInfo {
    std::string version;
    std::string tagline;  // "Your servers, at a glance in the menu bar."
    std::string siteHost; // linked to siteURL
    std::string siteURL;
    std::string legal; // "Legal:"
    std::string terms; // "Terms of use and licence", linked to termsURL
    std::string termsURL;
};

// What the pairing window needs from the application.
struct PairRequest {
    std::string address; // the prefill
    std::string clientName;
    std::shared_ptr<Transport> transport;
    // The certificate trusted for the hub paired with now, if any: pairing with that
    // hub again trusts it without asking.
    std::optional<CertificatePin> trusted;
    // Called once with the normalised address, the hub's answer and the certificate
    // the user trusted for it (DER; empty when the system's authorities vouched). The
    // application stores the pairing, then calls `stored` with nothing when it holds,
    // or with why it does not; the window stays open and says why.
    using Stored = std::function<void(const std::optional<std::string>& failure)>;
    std::function<void(const std::string& base, const HubClient::Paired& paired,
                       const std::string& trustedCertificate, Stored stored)>
        done;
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
    // Opens a new pairing window; an earlier one stays open until it is closed.
    virtual void pair(PairRequest request) = 0;
    virtual void beep() = 0;
};

} // namespace morrowlamp
