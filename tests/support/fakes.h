#pragma once

// Stand-ins for everything the application reaches outside itself, driven by hand.

#include "services/app_services.h"

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace morrowlamp::testing {

class FakeSettings : public SettingsStore {
public:
    std::optional<std::string> string(std::string_view key) const override;
    std::optional<bool> boolean(std::string_view key) const override;
    bool setString(std::string_view key, const std::string& value) override;
    bool setBoolean(std::string_view key, bool value) override;
    bool remove(std::string_view key) override;
    std::optional<std::vector<std::string>> strings(std::string_view key) const override;
    bool set(const Values& changes) override;

    std::optional<Unread> unread() const override { return unreadAtStart; }
    std::optional<SaveTrouble> saveTrouble() const override { return trouble; }
    std::string location() const override { return "/home/ana/.config/settings.json"; }
    void onChange(std::function<void()> then) override { changed = std::move(then); }

    std::map<std::string, Value, std::less<>> values;
    bool failWrites = false;                             // a settings file that cannot be written
    SaveTrouble::Kind failure = SaveTrouble::Kind::full; // why, when it cannot
    std::optional<SaveTrouble> trouble;                  // of the last write, until one lands
    std::optional<Unread> unreadAtStart;
    std::function<void()> changed; // what another copy's save calls
};

// A secret store that answers at once, or, with `hold`, when the test runs `held`.
class FakePins : public PinStore {
public:
    std::optional<CertificatePin> load(const std::string& hub) const override { return of(hub); }
    bool save(const CertificatePin& next, Rank rank) override {
        if (!works) {
            return false;
        }
        held[next.hub] = next;
        if (rank == Rank::first) {
            first = next.hub;
        } else if (first == next.hub) {
            first.reset();
        }
        return true;
    }
    bool remove(const std::string& hub) override {
        held.erase(hub);
        if (first == hub) {
            first.reset();
        }
        return true;
    }
    std::string location(const std::string& hub) const override { return "pins/" + hub; }

    std::optional<CertificatePin> of(const std::string& hub) const {
        const auto found = held.find(hub);
        return found == held.end() ? std::nullopt : std::optional(found->second);
    }
    void trust(const CertificatePin& pin) { held[pin.hub] = pin; }

    std::map<std::string, CertificatePin> held; // by hub
    std::optional<std::string> first;           // the hub saved as the first
    bool works = true;
};

class FakeKeychain : public Keychain {
public:
    void lookup(const std::string& account, bool unlock, Looked looked) override;
    void store(const std::string& account, const std::string& token, Done done) override;
    void erase(const std::string& account, Done done) override;
    void onChange(std::function<void()> then) override { changed = std::move(then); }

    // Runs the answers held so far, oldest first.
    void release();

    std::map<std::string, std::string> tokens;
    bool failSaves = false;
    std::vector<std::string> removed;
    // A store that is locked or not there answers every look-up with this.
    std::optional<Found> unusable;
    // The `unlock` of every look-up, in order.
    std::vector<bool> lookups;
    std::function<void()> changed;
    bool hold = false;
    std::vector<std::function<void()>> held;

private:
    void answer(std::function<void()> work);
};

class FakeNotifier : public Notifier {
public:
    void post(const Notification& notification) override { posted.push_back(notification); }
    void onClick(Click click) override { clicked = std::move(click); }
    void onAvailability(const Availability& heard) override { availability = heard; }

    std::vector<Notification> posted;
    Click clicked;
    Availability availability; // says whether a notification service answers
};

class FakeLoginItem : public LoginItem {
public:
    bool enabled() const override { return on; }
    bool enable() override { return !fails && (on = true); }
    bool disable() override { return !fails && !(on = false); }

    bool on = false;
    bool fails = false;
};

class FakeBrowsers : public Browsers {
public:
    std::vector<BrowserEntry> list() override { return entries; }
    bool installed(const std::string& id) override;
    void open(const std::string& url, const std::optional<std::string>& chosen,
              const std::string& activationToken) override {
        opened.emplace_back(url, chosen);
        tokens.push_back(activationToken);
    }

    std::vector<BrowserEntry> entries;
    std::vector<std::pair<std::string, std::optional<std::string>>> opened;
    std::vector<std::string> tokens; // the activation token of each opening
};

class FakeStatus : public StatusView {
public:
    void show(const IconLook& look) override { shown.push_back(look); }
    void setMenuSource(std::function<std::vector<MenuEntry>()> source) override {
        menu = std::move(source);
    }
    std::string takeActivationToken() override { return std::exchange(token, std::string()); }
    void present(const std::string& activationToken) override {
        presented.push_back(activationToken);
    }
    void onPanel(const std::function<void(bool shown)>& then) override { panel = then; }

    std::vector<IconLook> shown;
    std::function<std::vector<MenuEntry>()> menu;
    std::string token;                  // as the panel gave it before a click
    std::vector<std::string> presented; // the window's showings, by their tokens
    std::function<void(bool)> panel;    // says whether a panel shows the eye
};

class FakeDialogs : public Dialogs {
public:
    void alert(const std::string& message, const std::string& informative) override {
        alerts.emplace_back(message, informative);
    }
    int ask(const std::string& message, const std::string& informative,
            const std::vector<std::string>& buttons) override {
        asked.push_back({message, informative, buttons});
        return answer;
    }
    void about(const AboutInfo& info) override { abouts.push_back(info); }
    void pair(PairRequest request) override { pairs.push_back(std::move(request)); }
    void beep() override { ++beeps; }

    struct Asked {
        std::string message;
        std::string informative;
        std::vector<std::string> buttons;
    };
    std::vector<std::pair<std::string, std::string>> alerts;
    std::vector<Asked> asked;
    int answer = 1;
    std::vector<AboutInfo> abouts;
    std::vector<PairRequest> pairs;
    int beeps = 0;
};

class FakeWake : public WakeSource {
public:
    void onWake(std::function<void()> woke) override { wake = std::move(woke); }
    void onNetworkBack(std::function<void()> back) override { networkBack = std::move(back); }
    std::function<void()> wake;
    std::function<void()> networkBack;
};

class FakeClock : public Clock {
public:
    TimePoint now() const override { return time; }
    TimePoint time = TimePoint(std::chrono::hours(24 * 365 * 56));
};

// A moment as "HH:MM" in UTC: what tests give the application for the locale's own.
std::string utcMinute(Clock::TimePoint when);

// Timers that run only when the test moves the time on.
class FakeTimers : public Timers {
public:
    std::shared_ptr<TimerHandle> repeat(std::chrono::milliseconds interval,
                                        std::function<void()> work) override;
    std::shared_ptr<TimerHandle> once(std::chrono::milliseconds delay,
                                      std::function<void()> work) override;

    // Runs everything due within the next `span`, in time order.
    void advance(std::chrono::milliseconds span);
    std::size_t pending() const;
    // Moves `clock` along with the timers (never back: a test may move it ahead by
    // hand), so that what runs at a timer sees the time it runs at.
    void follow(FakeClock& clock);

    struct Entry;
    std::chrono::milliseconds now{0};
    std::vector<std::shared_ptr<Entry>> entries;
    FakeClock* clock = nullptr;
    Clock::TimePoint clockAtZero{};

private:
    void tick();
};

// A transport whose requests wait until the test answers them.
class FakeTransport : public Transport {
public:
    std::shared_ptr<TransportCall> perform(const HubRequest& request, Done done) override;

    struct Call;
    // The oldest unanswered request whose URL contains `part`, or none.
    std::shared_ptr<Call> find(const std::string& part) const;
    // Answers it; false when there is none.
    bool answer(const std::string& part, TransportResult result);
    std::size_t count(const std::string& part) const;

    std::vector<std::shared_ptr<Call>> calls;
};

struct FakeTransport::Call : TransportCall {
    HubRequest request;
    Transport::Done done;
    bool finished = false;

    void cancel() override { complete(TransportFailure{"cancelled"}); }
    void complete(TransportResult result) {
        if (!finished) {
            finished = true;
            done(std::move(result));
        }
    }
};

// Every fake, and the application's services made of them.
struct FakeRig {
    AppServices services();

    FakeSettings settings;
    FakeKeychain keychain;
    FakePins pins;
    FakeNotifier notifier;
    FakeLoginItem login;
    FakeBrowsers browsers;
    FakeStatus status;
    FakeDialogs dialogs;
    FakeWake wake;
    FakeTimers timers;
    FakeClock clock;
    InlineBackground background;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    // A real status item in place of the fake, when a test gives one.
    StatusView* statusView = nullptr;

    FakeRig() { timers.follow(clock); }
    FakeRig(const FakeRig&) = delete;
    FakeRig& operator=(const FakeRig&) = delete;
};

} // namespace morrowlamp::testing
