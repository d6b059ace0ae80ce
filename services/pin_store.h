#pragma once

#include "core/hub/certificate_pin.h"

#include <optional>
#include <string>

namespace morrowlamp {

// The one certificate the user trusted, for the hub the program is paired with.
class PinStore {
public:
    virtual ~PinStore() = default;

    // None when nothing was trusted, or what is stored cannot be read.
    virtual std::optional<CertificatePin> load() const = 0;
    // Replaces what was trusted before; reports whether it landed.
    virtual bool save(const CertificatePin& pin) = 0;
    // Reports whether nothing is trusted any more.
    virtual bool remove() = 0;
    // Where it is kept, as the user would look for it.
    virtual std::string location() const { return {}; }
};

} // namespace morrowlamp
