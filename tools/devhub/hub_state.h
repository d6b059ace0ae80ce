#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace morrowlamp::devhub {

// Everything the development hub knows, shared between its request threads, its
// scenario clock and its control channel.
class HubState {
public:
    using Clock = std::chrono::steady_clock;

    // A chosen answer in place of the normal one.
    struct Override {
        int status = 0;
        std::string body;
        std::optional<int> retryAfter = std::nullopt; // seconds, sent as Retry-After
    };

    // A fresh one-time pairing code (XXXX-XXXX), valid for ten minutes.
    std::string newCode();
    // The token for a valid code, which is then used up; spoilt as the token mode says.
    std::optional<std::string> pair(const std::string& code);
    // How the pairing answer spoils its token (Misbehaviour::spoilt); empty: it does not.
    void setTokenMode(std::string mode);
    bool authorized(const std::string& token) const;
    void revokeAll();

    // Replaces the snapshot and moves the generation on.
    void setFleet(std::string body);
    std::string fleet() const;
    std::uint64_t generation() const;
    // Holds until the generation differs from `since` or `hold` passes; while churning,
    // moves the generation on and answers at once, as a hub whose fleet never rests.
    std::uint64_t waitForChange(std::uint64_t since, std::chrono::milliseconds hold);
    void setChurning(bool churning);

    void setWaitOverride(std::optional<Override> answer);
    void setFleetOverride(std::optional<Override> answer);
    std::optional<Override> waitOverride() const;
    std::optional<Override> fleetOverride() const;
    // How the fleet call misbehaves (see the control commands); empty when it does not.
    void setFleetMode(std::string mode);
    std::string fleetMode() const;

    // The product site's update manifest, when this hub plays that site too.
    void setManifest(std::optional<Override> answer);
    std::optional<Override> manifest() const;

    void setDelay(std::chrono::milliseconds delay);
    std::chrono::milliseconds delay() const;

    // Sends every API call to another origin (a 307 to the same path there); empty: no.
    void setRedirectTo(std::string base);
    // Every API call answered with a header that never ends.
    void setEndlessHeaders(bool endless);
    bool endlessHeaders() const;
    std::string redirectTo() const;

    // What came in, by path: how many requests, and how many of them carried an
    // Authorization header (whatever its value).
    struct Seen {
        std::uint64_t total = 0;
        std::uint64_t withAuthorization = 0;
    };
    void noteRequest(const std::string& path, bool withAuthorization);
    Seen seen(const std::string& path) const;

    // Wakes every held wait call, so the server can stop.
    void shutDown();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t generation_ = 0;
    std::string fleet_;
    std::set<std::string> tokens_;
    std::map<std::string, Clock::time_point> codes_;
    std::optional<Override> waitOverride_;
    std::optional<Override> fleetOverride_;
    std::optional<Override> manifest_;
    std::string fleetMode_;
    std::string tokenMode_;
    std::chrono::milliseconds delay_{0};
    std::string redirectTo_;
    std::map<std::string, Seen, std::less<>> seen_;
    bool churning_ = false;
    bool endlessHeaders_ = false;
    bool stopping_ = false;
};

} // namespace morrowlamp::devhub
