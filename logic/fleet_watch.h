#pragma once

#include "core/hub/hub_client.h"
#include "core/model/change_list.h"
#include "core/model/fleet.h"
#include "core/text/l10n.h"
#include "logic/confirming_round.h"
#include "logic/decode_snapshot.h"
#include "logic/hub_contact.h"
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
        // `afterAbsence`: the read after a wake, or after the hub was away, which may
        // find many changes at once.
        std::function<void(const ChangeList&, bool afterAbsence)> changed;
        std::function<void()> redraw;
    };

    FleetWatch(Timers& timers, Background& background, const Clock& clock, const L10n& text,
               Hooks hooks, QObject* parent = nullptr);

    // One read; dropped, not queued, while another is under way, and while the hub is
    // away or busy until its next attempt is due (see HubContact).
    void read();
    // "Check now", a wake: a new attempt at once, whatever is under way (a read stuck
    // on a dead connection is dropped), the long poll afresh, and the spacing of
    // attempts starts over. `wake`: the changes it finds are many at once.
    void checkNow(bool wake = false);
    // The long poll saw the generation move: read, at most once a second, and so that
    // reading takes at most a tenth of the time (a snapshot that took half a second to
    // read and decode is read again five seconds after, at the soonest: a hub whose
    // generation never rests costs a tenth of a core, whatever its size). The first
    // change after a quiet spell is read at once; later ones within it fold into one
    // read at its end, and one that comes while a read is under way is read once that
    // read is done.
    void changeSeen();

    static constexpr std::chrono::seconds readSpacing{1};
    static constexpr int readShare = 10; // the spacing, in the last read's durations
    // While a wait is held, the path is asked this often whether it is alive (see
    // HubClient::probe): a path that dies under a held wait is shown within 20 s.
    static constexpr std::chrono::seconds probeEvery{10};
    // After a first failure the path is asked again over this many fresh connections
    // at once, and the trouble shows only when none of them is answered: on a link
    // where one connection in three stalls, one stalled connection says nothing of the
    // path, and two in a row would still turn the eye grey every minute or so.
    static constexpr int confirmingProbes = 4;
    // The long poll, afresh with the current client.
    void startWaiting();
    void stopWaiting();
    // The keyring no longer holds the token: nothing can be read until the hub is paired
    // again, and the trouble says so.
    void tokenGone();
    // The network came back, or moved: read now, and send the wait again; the spacing
    // of attempts starts over.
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
    const HubContact& contact() const noexcept { return contact_; }

private:
    // The hub's address, for the log.
    QString where() const;
    // A read now, whatever the spacing of attempts.
    void startRead();
    // The same, in place of one under way.
    void readAfresh();
    void readFinished(std::uint64_t pairing, std::uint64_t serial, HubClient::Result<Fleet> result);
    // The hub gave no answer (a read's or a wait's), or said it is busy.
    void lost(const HubError& error, Clock::TimePoint started);
    // The long poll heard from the hub.
    void heard();
    // The next attempt, when the hub is away or busy.
    void attemptLater();
    void cancelAttempt();
    // Asks whether the path is alive, while a wait is held.
    void probe();
    void probeFinished(std::uint64_t pairing, Clock::TimePoint started,
                       const HubClient::Result<std::uint64_t>& result);
    // Whether the attempt due is the one after a first failure, made over several
    // connections; not while the hub's generation is 0, which holds a probe.
    bool confirmsFirst() const;
    void confirm();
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
    HubContact contact_;
    std::shared_ptr<TimerHandle> attempt_;    // the next attempt while the hub is away
    std::shared_ptr<TransportCall> readCall_; // the read under way
    std::uint64_t readSerial_ = 0;            // counts reads; a dropped one's answer is not heard
    Clock::TimePoint readStarted_{};
    // From the request to the decoded snapshot: what the next read's spacing follows.
    Clock::TimePoint::duration lastReadTook_{};
    std::shared_ptr<TimerHandle> probes_;      // every probeEvery while waiting
    std::shared_ptr<TransportCall> probeCall_; // the probe under way
    bool probeLost_ = false;                   // the last failure was a probe's
    ConfirmingRound confirming_;
    bool absent_ = false; // the next read is the first after a wake or an absence
    bool owed_ = false;   // a change seen and not read yet
    std::shared_ptr<TimerHandle> readSpacer_; // running for a second after such a read
    // What the decoding of the answer under way found changed, found where it decoded.
    std::optional<DetectedChanges> detected_;
};

} // namespace morrowlamp
