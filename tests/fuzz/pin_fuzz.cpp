// The trusted-certificate file as anyone could have left it: read or refused, never a
// crash, and whatever reads is written back to the same pin.
#include "core/hub/certificate_pin.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using morrowlamp::CertificatePin;
    if (const auto pin = CertificatePin::read(text)) {
        if (CertificatePin::read(pin->text()) != pin) {
            std::abort();
        }
    }
    if (const auto bytes = CertificatePin::fromBase64(text)) {
        if (CertificatePin::base64(*bytes) != text) {
            std::abort(); // one reading per text
        }
    }
    return 0;
}
