#pragma once

#include "core/hub/hub_client.h"
#include "core/hub/hub_error.h"

#include <functional>
#include <memory>

namespace morrowlamp {

// After a first failure, the path to a hub asked again over several fresh connections
// at once: the first answer says the path is alive; only when every one of them is lost
// is the failure real. Dropping the round (or the round itself going) cancels what is
// under way, and no answer of a dropped round is heard.
class ConfirmingRound {
public:
    ConfirmingRound() = default;
    ~ConfirmingRound() { drop(); }
    ConfirmingRound(const ConfirmingRound&) = delete;
    ConfirmingRound& operator=(const ConfirmingRound&) = delete;

    // Sends `probes` probes over `hub`, in place of a round under way. `answered` hears
    // the first answer that is not a loss; `lost` the last loss, once all were lost.
    // Either may drop or start a round; they may be heard before this returns.
    void start(const HubClient& hub, int probes, std::function<void()> answered,
               std::function<void(const HubError&)> lost);
    void drop();
    bool running() const noexcept { return round_ && round_->left > 0; }

private:
    struct Round {
        int left = 0; // probes not heard yet
        std::vector<std::shared_ptr<TransportCall>> calls;
        std::function<void()> answered;
        std::function<void(const HubError&)> lost;
    };
    // Which answers count: those of the round still held.
    std::shared_ptr<Round> round_;
};

} // namespace morrowlamp
