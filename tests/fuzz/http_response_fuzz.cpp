// A response as any peer could send it: read or refused within the bounds, never a
// crash, and the same whichever way its bytes were cut into pieces.
#include "core/hub/http_response_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using morrowlamp::HttpResponseReader;

HttpResponseReader::Limits small() {
    HttpResponseReader::Limits limits;
    limits.headerBytes = 512; // small, so that the bounds are reached often
    limits.headerFields = 8;
    limits.bodyBytes = 4096;
    return limits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte: where the rest is cut in two, and whether the peer then closes.
    const std::size_t cut = data[0] % size;
    const bool closes = (data[0] & 0x80) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    HttpResponseReader whole(small());
    whole.take(bytes);
    HttpResponseReader pieces(small());
    pieces.take(bytes.substr(0, cut));
    pieces.take(bytes.substr(std::min(cut, bytes.size())));
    if (closes) {
        whole.closed();
        pieces.closed();
    }
    if (whole.fault() != pieces.fault() || whole.complete() != pieces.complete() ||
        whole.bodySize() > small().bodyBytes) {
        std::abort();
    }
    if (whole.complete() &&
        (whole.status() != pieces.status() || whole.takeBody() != pieces.takeBody() ||
         whole.status() < 200 || whole.status() > 599)) {
        std::abort();
    }
    return 0;
}
