#pragma once

#include "core/hub/certificate_pin.h"

#include <optional>
#include <string>

namespace morrowlamp {

// The certificates the user trusted: at most one for each paired hub. The first paired
// hub's is kept where a version of the program that knows one hub looks for it.
class PinStore {
public:
    // The hub's place among the paired hubs.
    enum class Rank { first, further };

    virtual ~PinStore() = default;

    // None when nothing was trusted for `hub`, or what is stored cannot be read.
    virtual std::optional<CertificatePin> load(const std::string& hub) const = 0;
    // Replaces what was trusted for the pin's hub before; reports whether it landed.
    virtual bool save(const CertificatePin& pin, Rank rank) = 0;
    // Reports whether nothing is trusted for `hub` any more.
    virtual bool remove(const std::string& hub) = 0;
    // Where `hub`'s certificate is kept, as the user would look for it.
    virtual std::string location(const std::string& /*hub*/) const { return {}; }
};

} // namespace morrowlamp
