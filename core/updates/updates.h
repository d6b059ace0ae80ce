#pragma once

#include "core/hub/hub_error.h"
#include "core/hub/hub_request.h"
#include "core/hub/transport.h"
#include "core/updates/latest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morrowlamp {

// Learning of new versions from the product site's manifest.
class Updates {
public:
    // This build's manifest and the word it gives in its User-Agent.
    static constexpr std::string_view manifestPath = "linux/latest.json";
    static constexpr std::string_view platformWord = "Linux";

    // Where the product site is: its host name, and the host with a port when it is
    // not the usual one (tests serve it from a local port).
    struct Site {
        std::string host;
        std::string authority;

        // The build setting.
        static Site fromBuild();
        // A site given as "host" or "host:port" (a test's own server on loopback, say);
        // nothing for text that is not a bare authority: no scheme, user, path or query.
        static std::optional<Site> parse(std::string_view authority);
        std::string base() const { return "https://" + authority + "/"; }
    };

    static std::string manifest(const Site& site = Site::fromBuild());

    // The numbers of a version text: spaces and tabs trimmed, one leading "v" dropped,
    // cut at the first "-" or "+", split at ".", empty pieces dropped, and every piece
    // that is not a decimal number fitting 64 bits read as 0.
    static std::vector<std::int64_t> parts(std::string_view version);
    // True when a is newer than b, missing places counting as 0.
    static bool isNewer(std::string_view a, std::string_view b);

    // A transport failure passes up unchanged, apart from the site's refusals and
    // the reader's errors.
    using Failure = std::variant<TransportFailure, HubError, DecodeError>;
    // The newer version, or nothing when the running one is the newest.
    using Result = Expected<std::optional<Latest>, Failure>;

    static HubRequest manifestRequest(std::string_view current, const Site& site);
    // What an answer to that request means.
    static Result evaluate(const TransportResult& answer, std::string_view current,
                           const Site& site);

    static std::shared_ptr<TransportCall> check(const std::string& current, Transport& transport,
                                                std::function<void(Result)> done,
                                                const Site& site = Site::fromBuild());
};

} // namespace morrowlamp
