#pragma once

#include "core/hub/hub_client.h"
#include "core/model/change.h"
#include "core/model/fleet.h"
#include "core/text/l10n.h"
#include "logic/long_poll.h"
#include "services/background.h"
#include "services/clock.h"
#include "services/timers.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morrowlamp {

// The watch over the fleet: reads of the snapshot (decoded off the event loop's thread
// when large), the long poll that asks for them, and what they left: the last
// snapshot, when it was read, and the trouble of the last read. Each change between
// two snapshots goes to `changed`; every new state to `redraw`.
class FleetWatch : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // The stored pairing's client; none when not paired or the token is not read yet.
        std::function<std::optional<HubClient>()> client;
        std::function<void(const std::vector<Change>&)> changed;
        std::function<void()> redraw;
    };

    FleetWatch(Timers& timers, Background& background, const Clock& clock, const L10n& text,
               Hooks hooks, QObject* parent = nullptr);

    // One read; dropped, not queued, while another is under way.
    void read();
    // The long poll saw the generation move: read, at most once a second. The first
    // change after a quiet second is read at once; later ones within the second fold
    // into one read at its end, and one that comes while a read is under way is read
    // once that read is done.
    void changeSeen();

    static constexpr std::chrono::seconds readSpacing{1};
    // The long poll, afresh with the current client.
    void startWaiting();
    void stopWaiting();
    // The keyring no longer holds the token: nothing can be read until the hub is paired
    // again, and the trouble says so.
    void tokenGone();
    // The network came back, or moved: read now, and send the wait again.
    void networkBack();
    // Another pairing begins, or none: what was read goes, and answers of reads made
    // for the old pairing are dropped.
    void reset();

    const std::shared_ptr<const Fleet>& fleet() const noexcept { return fleet_; }
    const std::optional<Clock::TimePoint>& lastRead() const noexcept { return lastRead_; }
    const std::optional<std::string>& trouble() const noexcept { return trouble_; }
    bool needsPair() const noexcept { return needsPair_; }
    bool reading() const noexcept { return reading_; }
    const std::shared_ptr<LongPoll>& waiter() const noexcept { return waiter_; }

private:
    void readFinished(std::uint64_t pairing, HubClient::Result<Fleet> result);
    // Reads a change the long poll saw, when the second allows and no read is under way.
    void readOwed();

    Timers& timers_;
    Background& background_;
    const Clock& clock_;
    const L10n& text_;
    Hooks hooks_;
    std::shared_ptr<const Fleet> fleet_;
    std::optional<Clock::TimePoint> lastRead_;
    std::optional<std::string> trouble_;
    bool needsPair_ = false;
    bool reading_ = false;
    std::uint64_t pairing_ = 0; // counts pairings; a read's answer belongs to its own
    std::shared_ptr<LongPoll> waiter_;
    bool owed_ = false;                       // a change seen and not read yet
    std::shared_ptr<TimerHandle> readSpacer_; // running for a second after such a read
};

} // namespace morrowlamp
