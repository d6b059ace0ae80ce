/*
 * Turns calls on one hub into HTTPS requests and the transport's answers into decoded values or
 * errors. A call first builds its request from the base address, which is checked for https each
 * time, and adds the bearer token once its characters have passed the check. The request then goes
 * through `send`, which hands it to the transport and sorts the outcome with `classify`. A 2xx
 * body goes on to a decoder, so the caller's callback sees one result type for both hub errors and
 * decode errors. The client's members are only read here, so calls share no changing state.
 */
#include "core/hub/hub_client.h"

#include "core/hub/uri_reference.h"
#include "core/model/json_object.h"
#include "core/model/json_writer.h"
#include "core/model/unicode_text.h"

#include <algorithm>
#include <array>

namespace morrowlamp {

namespace {

constexpr int defaultTimeout = 20;
// The limit for a wait, which the hub may hold open in silence; `fleetWaitRequest` therefore sets
// no stall limit beside it.
constexpr int waitTimeout = 45;
// A read whose connection stands still this long is stuck (a dead tunnel, a wedged
// proxy): it fails then, rather than at its timeout, so that another can go.
constexpr int readStall = 8;

// Compares plain ASCII ranges, so the locale has no say and bytes from 0x80 up fail: a UTF-8
// letter is escaped byte by byte.
bool isUnreserved(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Characters a path segment may carry as they are. Query encoding must not use this set: a raw "&"
// or "=" inside a value would read as a separator.
bool isSubDelim(unsigned char c) noexcept {
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
        return true;
    default:
        return false;
    }
}

// Takes an unsigned byte because the shift makes a table index: 0xE9 gives 14 and 9, so "%E9",
// where a negative char would index before the table.
void appendEscaped(std::string& out, unsigned char c) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 0xF];
}

// Query names and values keep only unreserved characters as they are.
std::string encodeQueryPart(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            out += c;
        } else {
            appendEscaped(out, byte);
        }
    }
    return out;
}

// scheme://host[:port] of an address, or nothing when it is not https.
std::optional<std::string> httpsOrigin(std::string_view address) {
    const auto uri = UriReference::parse(address);
    if (!uri || uri->scheme() != "https") {
        return std::nullopt;
    }
    // Only host and port are copied from here on, so user info, path, query and fragment fall
    // away.
    const auto host = uri->host();
    if (!host || host->empty()) {
        return std::nullopt;
    }
    std::string out = "https://";
    // `host()` comes without the brackets of an IP literal. They go back on, or the colons of
    // "::1" would run into the one before the port.
    out += uri->hostIsLiteral() ? "[" + *host + "]" : *host;
    if (const auto port = uri->port(); port && !port->empty()) {
        out += ':';
        out += *port;
    }
    return out;
}

// Joins the two ways to fail into one `Failure`: a hub error skips the decoder, and a decode error
// takes its place otherwise. `decode` gets a view of a body that dies with the calling callback,
// so the value it returns must own its data.
template <class T>
HubClient::Result<T> passUp(Expected<std::string, HubError>&& body,
                            Expected<T, DecodeError> (*decode)(std::string_view)) {
    if (!body) {
        return failure(HubClient::Failure(body.error()));
    }
    auto decoded = decode(*body);
    if (!decoded) {
        return failure(HubClient::Failure(decoded.error()));
    }
    return std::move(decoded).value();
}

// False, and nothing added, for a token that may not go on the wire.
bool authorize(HubRequest& request, const std::optional<std::string>& token) {
    // No token is not an error: the request goes out without an Authorization header.
    if (!token) {
        return true;
    }
    if (!HubClient::usableToken(*token)) {
        return false;
    }
    request.headers.emplace_back("Authorization", "Bearer " + *token);
    return true;
}

HubError unusableToken() {
    return HubError::unauthorized("The stored token cannot be used.");
}

} // namespace

bool HubClient::usableToken(std::string_view token) {
    if (token.empty() || token.size() > longestToken) {
        return false;
    }
    // Steps back over the trailing "=" padding, so the alphabet check below covers only what
    // precedes it. "ab==" checks "ab" and passes; "a=b" has no padding at its end, so its "=" is
    // checked and fails.
    std::size_t end = token.size();
    while (end > 0 && token[end - 1] == '=') {
        --end;
    }
    // A token of nothing but "=" has no characters left to check, and `all_of` would accept the
    // empty range.
    if (end == 0) {
        return false;
    }
    return std::all_of(token.begin(), token.begin() + static_cast<std::ptrdiff_t>(end), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.' || c == '_' || c == '~' || c == '+' || c == '/';
    });
}

std::optional<std::string> HubClient::normalize(std::string_view typed) {
    const std::string_view text = UnicodeText::trimmed(typed);
    if (text.empty()) {
        return std::nullopt;
    }
    if (text.find("://") == std::string_view::npos) {
        return httpsOrigin("https://" + std::string(text));
    }
    return httpsOrigin(text);
}

Expected<HubRequest, HubError> HubClient::request(std::string_view path, const Query& query,
                                                  std::string_view method) const {
    // Reduces the base to its origin again, as the constructor takes any string. `path` is
    // appended unescaped, so it must start with "/" and be encoded already.
    const auto origin = httpsOrigin(base_);
    if (!origin) {
        return failure(HubError::notHTTPS());
    }
    HubRequest out;
    out.url = *origin + std::string(path);
    if (!query.empty()) {
        // The first pair follows "?", later ones "&": a=1 and b=x y give "?a=1&b=x%20y".
        char separator = '?';
        for (const auto& [name, value] : query) {
            out.url += separator;
            out.url += encodeQueryPart(name);
            out.url += '=';
            out.url += encodeQueryPart(value);
            separator = '&';
        }
    }
    out.method = std::string(method);
    out.timeoutSeconds = defaultTimeout;
    out.bypassCache = true;
    out.headers.emplace_back("Accept", "application/json");
    out.pinnedCertificate = pinned_;
    return out;
}

Expected<HubRequest, HubError> HubClient::fleetRequest(std::string_view lang) const {
    auto out = request(HubPaths::fleet, {{"lang", std::string(lang)}}, "GET");
    if (out) {
        if (!authorize(*out, token_)) {
            return failure(unusableToken());
        }
        out->headers.emplace_back("Accept-Language", std::string(lang));
        // A snapshot read should keep moving, so 8 silent seconds end it well before the 20-second
        // timeout.
        out->stallSeconds = readStall;
    }
    return out;
}

Expected<HubRequest, HubError> HubClient::fleetWaitRequest(std::uint64_t since) const {
    auto out = request(HubPaths::fleetWait, {{"since", std::to_string(since)}}, "GET");
    if (out) {
        if (!authorize(*out, token_)) {
            return failure(unusableToken());
        }
        // Replaces the 20 seconds from `request`; the stall limit stays 0, or a quiet hub would
        // end each wait early.
        out->timeoutSeconds = waitTimeout;
    }
    return out;
}

Expected<HubRequest, HubError> HubClient::pairRequest(std::string_view code,
                                                      std::string_view name) const {
    auto out = request(HubPaths::pair, {}, "POST");
    if (out) {
        out->body = pairBody(code, name);
        out->headers.emplace_back("Content-Type", "application/json");
        // The hub takes pairing calls only with this header: it marks a program's call,
        // which a page in a browser cannot send without the hub's leave (a custom
        // header needs a CORS preflight), so no site can pair in the user's name.
        out->headers.emplace_back("X-ML", "1");
        // The result is not looked at: a stored token that fails the check is left out and pairing
        // still goes ahead, as its answer brings a new token.
        authorize(*out, token_);
    }
    return out;
}

Expected<std::string, HubError> HubClient::classify(TransportResult result) {
    if (auto* failed = std::get_if<TransportFailure>(&result)) {
        if (failed->untrusted) {
            return failure(
                HubError::untrusted(std::move(failed->description), std::move(*failed->untrusted)));
        }
        return failure(HubError::unreachable(std::move(failed->description)));
    }
    auto& response = std::get<TransportResponse>(result);
    // The body as trimmed text; a body that is not UTF-8 says nothing.
    const auto bodyText = [&response] {
        const bool valid = simdjson::validate_utf8(response.body.data(), response.body.size());
        return valid ? std::string(UnicodeText::trimmed(response.body)) : std::string();
    };
    // Tested apart from other refusals so callers can tell a rejected token by its kind. Whatever
    // is neither 401 nor 2xx, redirects and status 0 included, ends as `refused` with its status.
    if (response.status == 401) {
        return failure(HubError::unauthorized(bodyText()));
    }
    if (response.status >= 200 && response.status <= 299) {
        // Handed on untrimmed and without the UTF-8 check, which serves only error texts; judging
        // the content is left to the decoder.
        return std::move(response.body);
    }
    return failure(HubError::refused(response.status, bodyText(), response.retryAfter));
}

Expected<std::uint64_t, DecodeError> HubClient::decodeGeneration(std::string_view body) {
    return JsonObject::decode<std::uint64_t>(body, false, [](simdjson::dom::element root) {
        enum class Field { gen };
        static constexpr JsonObject::Members<Field, 1> members{
            {{{Field::gen, "gen", JsonObject::Need::required}}}};
        const JsonPath top;
        std::uint64_t gen = 0;
        JsonObject::read(root, top, members, [&](Field field, simdjson::dom::element value) {
            gen = JsonObject::uint64(value, top, members.key(field));
        });
        return gen;
    });
}

Expected<HubClient::Paired, DecodeError> HubClient::Paired::decode(std::string_view body) {
    return JsonObject::decode<Paired>(body, false, [](simdjson::dom::element root) {
        enum class Field { token, user, hub };
        using Need = JsonObject::Need;
        static constexpr JsonObject::Members<Field, 3> members{{{
            {Field::token, "token", Need::required},
            {Field::user, "user", Need::required},
            {Field::hub, "hub", Need::required},
        }}};
        const JsonPath top;
        Paired paired;
        // `assign` copies each text, so the result owns its strings and outlives the body. The
        // token is taken as it comes; `authorize` checks it when a request is built.
        JsonObject::read(root, top, members, [&](Field field, simdjson::dom::element value) {
            const auto text = JsonObject::text(value, top, members.key(field));
            switch (field) {
            case Field::token:
                paired.token.assign(text);
                break;
            case Field::user:
                paired.user.assign(text);
                break;
            case Field::hub:
                paired.hubName.assign(text);
                break;
            }
        });
        return paired;
    });
}

std::string HubClient::pairBody(std::string_view code, std::string_view name) {
    JsonWriter out;
    out.beginObject().key("code").string(code).key("name").string(name).endObject();
    return out.text();
}

std::shared_ptr<TransportCall>
HubClient::send(Expected<HubRequest, HubError> request,
                std::function<void(Expected<std::string, HubError>)> done) const {
    // Here `done` runs inside the call and the returned pointer is null, so a caller must be ready
    // for both.
    if (!request) {
        done(failure(request.error()));
        return nullptr;
    }
    // The callback holds `done` but not the client, so the client object need not outlive the call
    // for the answer to be sorted.
    return transport_->perform(*request, [done = std::move(done)](TransportResult result) {
        done(classify(std::move(result)));
    });
}

void HubClient::decodeAtOnce(const std::string& body, const Decoded& decoded) {
    decoded(Fleet::decode(body));
}

std::shared_ptr<TransportCall> HubClient::fleet(std::string_view lang, Callback<Fleet> done,
                                                FleetDecoding decoding) const {
    // `mutable` lets the callback move `done` out of its capture, which leaves it good for one
    // run; that relies on the transport calling back exactly once. `done` travels on with the
    // decoding, which may finish after this callback has returned.
    return send(fleetRequest(lang), [done = std::move(done), decoding = std::move(decoding)](
                                        Expected<std::string, HubError> body) mutable {
        if (!body) {
            done(failure(Failure(body.error())));
            return;
        }
        decoding(std::move(body).value(),
                 [done = std::move(done)](Expected<Fleet, DecodeError> decoded) {
                     if (decoded) {
                         done(std::move(decoded).value());
                     } else {
                         done(failure(Failure(decoded.error())));
                     }
                 });
    });
}

std::shared_ptr<TransportCall> HubClient::fleetWait(std::uint64_t since,
                                                    Callback<std::uint64_t> done) const {
    return send(fleetWaitRequest(since), [done = std::move(done)](auto body) {
        done(passUp<std::uint64_t>(std::move(body), decodeGeneration));
    });
}

Expected<HubRequest, HubError> HubClient::probeRequest() const {
    // Starts from a wait, token included, then cuts its limits from 45 seconds and no stall to 6
    // and 3.
    auto out = fleetWaitRequest(0);
    if (out) {
        out->timeoutSeconds = probeTimeout;
        out->stallSeconds = probeStall;
    }
    return out;
}

std::shared_ptr<TransportCall> HubClient::probe(Callback<std::uint64_t> done) const {
    return send(probeRequest(), [done = std::move(done)](auto body) {
        done(passUp<std::uint64_t>(std::move(body), decodeGeneration));
    });
}

std::shared_ptr<TransportCall> HubClient::pair(std::string_view code, std::string_view name,
                                               Callback<Paired> done) const {
    return send(pairRequest(code, name), [done = std::move(done)](auto body) {
        done(passUp<Paired>(std::move(body), Paired::decode));
    });
}

std::string HubClient::encodeSegment(std::string_view segment) {
    // The loop below keeps dots, so a name that is just "." or ".." would stay a relative path
    // step; these two are escaped whole.
    if (segment == ".") {
        return "%2E";
    }
    if (segment == "..") {
        return "%2E%2E";
    }
    std::string out;
    out.reserve(segment.size());
    for (const char c : segment) {
        const auto byte = static_cast<unsigned char>(c);
        // "/", "?", "#" and "%" are in none of these sets and get escaped: "a/b c" becomes
        // "a%2Fb%20c".
        if (isUnreserved(byte) || isSubDelim(byte) || byte == ':' || byte == '@') {
            out += c;
        } else {
            appendEscaped(out, byte);
        }
    }
    return out;
}

std::string HubClient::page(const std::optional<std::string>& server) const {
    if (!server || server->empty()) {
        return base_;
    }
    return base_ + std::string(HubPaths::serverPages) + encodeSegment(*server) + "/";
}

} // namespace morrowlamp
