/*
 * Carries one pairing attempt from the typed address to the outcome told to the window. The
 * address is normalised, a certificate to trust is picked for it and the code is sent; the reply
 * then leads to the store, to an untrusted certificate handed to the window, or to a text saying
 * what went wrong. The reply's callback works on its own copies of the text, the store, the
 * address and the certificate, so it reads nothing from the PairingCall that started it.
 */
#include "logic/pairing_call.h"

#include "logic/pair_failure.h"

#include <algorithm>

namespace morrowlamp {

// Hubs are compared as plain strings, so `base` has to be normalised the way the pins' addresses
// are. A certificate chosen for another address is passed over.
std::string PairingCall::trustedFor(const std::string& base,
                                    const std::optional<CertificatePin>& chosen) const {
    if (chosen && chosen->hub == base) {
        return chosen->der;
    }
    if (const auto pin = std::find_if(trusted_.begin(), trusted_.end(),
                                      [&base](const auto& held) { return held.hub == base; });
        pin != trusted_.end()) {
        return pin->der;
    }
    return {};
}

void PairingCall::operator()(const std::string& address, const std::string& code,
                             const std::optional<CertificatePin>& chosen,
                             const PairRequest::Answer& answer) const {
    using Outcome = PairRequest::Outcome;
    const auto base = HubClient::normalize(address);
    if (!base) {
        answer(Outcome{text_.t("The address starts with https://"), std::nullopt});
        return;
    }
    // Goes to the client and later to `store`, so the certificate kept with a pairing is the one
    // its exchange was made with.
    const std::string trusted = trustedFor(*base, chosen);
    const HubClient client(*base, std::nullopt, transport_, trusted);
    client.pair(
        code, clientName_,
        [text = text_, store = store_, answer, base = *base,
         trusted](HubClient::Result<HubClient::Paired> result) {
            if (result && !HubClient::usableToken(result->token)) {
                // Kept nowhere: it could not go into a request as it is.
                answer(Outcome{text.t("The hub answered with a token that cannot be used."),
                               std::nullopt});
                return;
            }
            if (result) {
                // The window hears once the pairing is stored: a token the
                // keyring refused, or settings that cannot be written, leave it
                // open to say so.
                store(base, *result, trusted, [answer](const std::optional<std::string>& failure) {
                    // With no failure the Outcome holds neither a text nor a certificate: that is
                    // how a pairing that holds is told.
                    answer(Outcome{failure, std::nullopt});
                });
                return;
            }
            if (const auto* error = std::get_if<HubError>(&result.error())) {
                if (error->certificate()) {
                    answer(Outcome{std::nullopt, Outcome::Untrusted{base, *error->certificate()}});
                    return;
                }
                answer(Outcome{pairFailureText(*error, text), std::nullopt});
            } else {
                answer(Outcome{std::get<DecodeError>(result.error()).message(), std::nullopt});
            }
        });
}

} // namespace morrowlamp
