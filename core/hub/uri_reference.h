#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morrowlamp {

// An address parsed under RFC 3986's reference syntax, its parts kept exactly as
// written (the scheme's letter case included).
class UriReference {
public:
    static std::optional<UriReference> parse(std::string_view text);

    std::optional<std::string> scheme() const { return scheme_; }
    // The host as written, without the brackets of an IP literal.
    std::optional<std::string> host() const { return host_; }
    // True for an IPv6 or IPvFuture literal, which is written in brackets.
    bool hostIsLiteral() const noexcept { return literal_; }
    std::optional<std::string> port() const { return port_; }

private:
    std::optional<std::string> scheme_;
    std::optional<std::string> host_;
    std::optional<std::string> port_;
    bool literal_ = false;
};

} // namespace morrowlamp
