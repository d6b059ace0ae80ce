#pragma once

#include "core/hub/hub_error.h"
#include "core/hub/hub_paths.h"
#include "core/hub/hub_request.h"
#include "core/hub/transport.h"
#include "core/model/decode_error.h"
#include "core/model/expected.h"
#include "core/model/fleet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace morrowlamp {

// Access to one hub: its base address, the token it gave at pairing, the certificate
// the user trusted for it (if any), and the transport that carries the requests. An immutable
// value, rebuilt whenever needed. Building a request and reading an answer are pure functions,
// tested without a network; the calls join them around the transport.
class HubClient {
public:
    // Whether a token may go into an Authorization header: 1 to 4,096 characters of
    // RFC 6750's token alphabet (letters, digits, "-._~+/", then "=" at the end only).
    // A hub's answer is outside input: a CR or LF would add a header of its own to every
    // request, a NUL would go raw.
    static bool usableToken(std::string_view token);
    static constexpr std::size_t longestToken = 4096;

    // The answer of a successful pairing.
    struct Paired {
        std::string token;
        std::string user;
        std::string hubName; // "hub": the name the hub gives itself, as it claims it

        static Expected<Paired, DecodeError> decode(std::string_view body);
        bool operator==(const Paired&) const = default;
    };

    // A call fails with a HubError, or with the reader's error when a successful
    // answer cannot be decoded.
    using Failure = std::variant<HubError, DecodeError>;
    template <class T> using Result = Expected<T, Failure>;
    template <class T> using Callback = std::function<void(Result<T>)>;
    using Query = std::vector<std::pair<std::string, std::string>>;

    HubClient(std::string base, std::optional<std::string> token,
              std::shared_ptr<Transport> transport, std::string pinnedCertificate = {})
        : base_(std::move(base)), token_(std::move(token)), transport_(std::move(transport)),
          pinned_(std::move(pinnedCertificate)) {}

    const std::string& base() const noexcept { return base_; }
    const std::optional<std::string>& token() const noexcept { return token_; }
    const std::string& pinnedCertificate() const noexcept { return pinned_; }

    // The hub's base address from what the user typed: https only, a host, the port as
    // typed, nothing else ("box.lan:8490/x?y#z" gives "https://box.lan:8490").
    static std::optional<std::string> normalize(std::string_view typed);

    // The request every call starts from: path and query on the base address, no
    // local cache, 20 seconds, the method, Accept and the pinned certificate; the
    // calls add the bearer token.
    Expected<HubRequest, HubError> request(std::string_view path, const Query& query,
                                           std::string_view method) const;
    Expected<HubRequest, HubError> fleetRequest(std::string_view lang) const;
    Expected<HubRequest, HubError> fleetWaitRequest(std::uint64_t since) const;
    Expected<HubRequest, HubError> pairRequest(std::string_view code, std::string_view name) const;

    // What `send` makes of an answer: the body of a 2xx, else the HubError for it.
    static Expected<std::string, HubError> classify(TransportResult result);
    // The generation in a wait answer: {"gen": unsigned 64-bit}.
    static Expected<std::uint64_t, DecodeError> decodeGeneration(std::string_view body);
    // {"code": …, "name": …} as compact JSON.
    static std::string pairBody(std::string_view code, std::string_view name);

    // Performs one request; `done` receives the body of a 2xx answer or the HubError.
    // A request that cannot be built fails through `done` before this returns.
    std::shared_ptr<TransportCall>
    send(Expected<HubRequest, HubError> request,
         std::function<void(Expected<std::string, HubError>)> done) const;

    // Where a fleet answer's body is decoded before `done` hears of it. By default at
    // once, on the caller's thread; the watch moves a large one off the event loop.
    using Decoded = std::function<void(Expected<Fleet, DecodeError>)>;
    using FleetDecoding = std::function<void(std::string body, Decoded decoded)>;
    static void decodeAtOnce(const std::string& body, const Decoded& decoded);

    std::shared_ptr<TransportCall> fleet(std::string_view lang, Callback<Fleet> done,
                                         FleetDecoding decoding = decodeAtOnce) const;
    std::shared_ptr<TransportCall> fleetWait(std::uint64_t since,
                                             Callback<std::uint64_t> done) const;
    // Whether the path to the hub is alive, without a snapshot: a wait since generation
    // 0, which a hub whose generation is not 0 answers at once, given a few seconds to
    // start answering (a path that went dead under a held wait says nothing else).
    Expected<HubRequest, HubError> probeRequest() const;
    std::shared_ptr<TransportCall> probe(Callback<std::uint64_t> done) const;
    static constexpr int probeTimeout = 6;
    static constexpr int probeStall = 3;
    std::shared_ptr<TransportCall> pair(std::string_view code, std::string_view name,
                                        Callback<Paired> done) const;

    // The server's page on the hub (base/agents/NAME/), or the hub itself when no
    // name is given. The name is always exactly one path segment.
    std::string page(const std::optional<std::string>& server) const;

    // Percent-encodes a path segment so that nothing in it can leave the segment.
    static std::string encodeSegment(std::string_view segment);

private:
    std::string base_;
    std::optional<std::string> token_;
    std::shared_ptr<Transport> transport_;
    std::string pinned_;
};

} // namespace morrowlamp
