/*
 * Parses an address with uriparser and copies its scheme, host and port into owned strings, so the
 * result depends on neither the input nor the library's structures.
 */
#include "core/hub/uri_reference.h"

#include <uriparser/Uri.h>

namespace morrowlamp {

namespace {

std::optional<std::string> text(const UriTextRangeA& range) {
    if (range.first == nullptr) {
        return std::nullopt;
    }
    return std::string(range.first, range.afterLast);
}

} // namespace

std::optional<UriReference> UriReference::parse(std::string_view input) {
    UriUriA uri{};
    const char* errorAt = nullptr;
    if (uriParseSingleUriExA(&uri, input.data(), input.data() + input.size(), &errorAt) !=
        URI_SUCCESS) {
        return std::nullopt;
    }
    // Frees what uriparser allocated inside the local `uri` on leaving, even if a string copy
    // throws.
    const std::unique_ptr<UriUriA, void (*)(UriUriA*)> owned(&uri, &uriFreeUriMembersA);
    UriReference out;
    out.scheme_ = text(uri.scheme);
    out.host_ = text(uri.hostText);
    out.port_ = text(uri.portText);
    out.literal_ = uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr;
    return out;
}

} // namespace morrowlamp
