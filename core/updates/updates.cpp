/*
 * Asks the product site for its manifest and decides whether it names a version newer than the
 * running one. check() sends the request and hands the answer to evaluate(), which passes on
 * failures, decodes the body, requires the download to be on the site, and only then compares
 * versions. The same Site serves both ends: its authority builds the request's address, its host
 * judges the answer.
 */
#include "core/updates/updates.h"

#include "core/build_config.h"
#include "core/hub/uri_reference.h"

#include <algorithm>
#include <charconv>

namespace morrowlamp {

Updates::Site Updates::Site::fromBuild() {
    return Site{build::siteHost, build::siteHost};
}

std::optional<Updates::Site> Updates::Site::parse(std::string_view authority) {
    // Letters, digits and the punctuation of host names, IP literals and a port: no
    // "@", "/", "?" or "#" can slip a user, a path or another host in.
    const bool plain =
        !authority.empty() && std::all_of(authority.begin(), authority.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
        });
    if (!plain) {
        return std::nullopt;
    }
    const auto address = UriReference::parse("https://" + std::string(authority) + "/");
    const auto host = address ? address->host() : std::nullopt;
    if (!host || host->empty()) {
        return std::nullopt;
    }
    // "localhost:8443" gives host "localhost" for comparing and keeps the port in the authority
    // for base().
    return Site{*host, std::string(authority)};
}

std::string Updates::manifest(const Site& site) {
    return site.base() + std::string(manifestPath);
}

std::vector<std::int64_t> Updates::parts(std::string_view version) {
    while (!version.empty() && (version.front() == ' ' || version.front() == '\t')) {
        version.remove_prefix(1);
    }
    while (!version.empty() && (version.back() == ' ' || version.back() == '\t')) {
        version.remove_suffix(1);
    }
    if (!version.empty() && version.front() == 'v') {
        version.remove_prefix(1);
    }
    // The suffix plays no part in comparing: "v1.4.0-rc1" and "1.4.0" both read as 1, 4, 0, so
    // neither is newer.
    version = version.substr(0, version.find_first_of("-+"));
    std::vector<std::int64_t> out;
    while (!version.empty()) {
        const auto dot = version.find('.');
        const std::string_view piece = version.substr(0, dot);
        version = dot == std::string_view::npos ? std::string_view() : version.substr(dot + 1);
        if (piece.empty()) {
            continue;
        }
        std::int64_t number = 0;
        const auto [end, error] =
            std::from_chars(piece.data(), piece.data() + piece.size(), number);
        const bool digitsOnly = piece.find_first_not_of("0123456789") == std::string_view::npos;
        // An unreadable piece keeps its place as 0, so "1.x.3" reads as 1, 0, 3; a number too
        // large for 64 bits also becomes 0.
        out.push_back(
            digitsOnly && error == std::errc() && end == piece.data() + piece.size() ? number : 0);
    }
    return out;
}

bool Updates::isNewer(std::string_view a, std::string_view b) {
    const auto left = parts(a);
    const auto right = parts(b);
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        // Places compare as numbers, so 1.10 is newer than 1.9, and 1.2 equals 1.2.0.
        const std::int64_t x = i < left.size() ? left[i] : 0;
        const std::int64_t y = i < right.size() ? right[i] : 0;
        if (x != y) {
            return x > y;
        }
    }
    return false;
}

HubRequest Updates::manifestRequest(std::string_view current, const Site& site) {
    HubRequest request;
    request.url = manifest(site);
    request.method = "GET";
    request.timeoutSeconds = 20;
    // A manifest cached earlier could hide a version released since.
    request.bypassCache = true;
    request.headers.emplace_back("User-Agent", "Morrowlamp/" + std::string(current) + " (" +
                                                   std::string(platformWord) + ")");
    return request;
}

Updates::Result Updates::evaluate(const TransportResult& answer, std::string_view current,
                                  const Site& site) {
    if (const auto* failed = std::get_if<TransportFailure>(&answer)) {
        return failure(Failure(*failed));
    }
    const auto& response = std::get<TransportResponse>(answer);
    if (response.status != 200) {
        return failure(Failure(HubError::refused(response.status, site.host)));
    }
    auto latest = Latest::decode(response.body);
    if (!latest) {
        return failure(Failure(latest.error()));
    }
    const auto address = UriReference::parse(latest->url);
    const auto host = address ? address->host() : std::nullopt;
    // The dot before the host matters: for "example.org" it admits "dl.example.org" but not
    // "myexample.org".
    const bool onSite = address && address->scheme() == "https" && host && !host->empty() &&
                        (*host == site.host || host->ends_with("." + site.host));
    if (!onSite) {
        // Checked before the versions, so an address elsewhere is a failure even when there is
        // nothing newer to offer.
        return failure(Failure(HubError::refused(0, "the download is not on " + site.host)));
    }
    if (isNewer(latest->version, current)) {
        return std::optional<Latest>(std::move(latest).value());
    }
    // A success holding nothing, which callers must tell apart from a failure.
    return std::optional<Latest>();
}

std::shared_ptr<TransportCall> Updates::check(const std::string& current, Transport& transport,
                                              std::function<void(Result)> done, const Site& site) {
    // The callback keeps its own copies of the version and site, since the references passed in
    // may be gone when the answer comes.
    return transport.perform(
        manifestRequest(current, site),
        [current, site, done = std::move(done)](const TransportResult& answer) {
            done(evaluate(answer, current, site));
        });
}

} // namespace morrowlamp
