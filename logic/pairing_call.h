#pragma once

#include "core/hub/certificate_pin.h"
#include "core/hub/hub_client.h"
#include "core/text/l10n.h"
#include "services/dialogs.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morrowlamp {

// One try at pairing, as the pairing window asks for it: the typed address normalised,
// the certificate to trust for it (the one the user chose in the window, or the one
// trusted already for that hub, among those of the paired hubs), the code sent under this
// computer's name, and what came of it told back. A pairing the hub grants goes to `store` before
// the window hears.
class PairingCall {
public:
    using Store =
        std::function<void(const std::string& base, const HubClient::Paired& paired,
                           const std::string& trustedCertificate, PairRequest::Stored stored)>;

    PairingCall(L10n text, std::shared_ptr<Transport> transport, std::string clientName,
                std::vector<CertificatePin> trusted, Store store)
        : text_(std::move(text)), transport_(std::move(transport)),
          clientName_(std::move(clientName)), trusted_(std::move(trusted)),
          store_(std::move(store)) {}

    void operator()(const std::string& address, const std::string& code,
                    const std::optional<CertificatePin>& chosen,
                    const PairRequest::Answer& answer) const;

    // The certificate to trust for `base` (DER): the one chosen for it, else the one
    // trusted already for it, else none (empty: the system's authorities vouch).
    std::string trustedFor(const std::string& base,
                           const std::optional<CertificatePin>& chosen) const;

private:
    L10n text_;
    std::shared_ptr<Transport> transport_;
    std::string clientName_;
    std::vector<CertificatePin> trusted_;
    Store store_;
};

} // namespace morrowlamp
