#include "logic/eye_look.h"

#include <cstddef>
#include <string>
#include <utility>

namespace morrowlamp {

namespace {

std::string countTitle(std::size_t n) {
    if (n == 0) {
        return {};
    }
    // Appended rather than `" " + std::to_string(n)`: GCC 12 at -O3 takes the inlined
    // insert of that operator for an overlapping copy and warns (-Wrestrict), falsely.
    std::string title(1, ' ');
    title += std::to_string(n);
    return title;
}

// Worse pupils rank higher.
int rank(Pupil pupil) {
    switch (pupil) {
    case Pupil::green:
        return 0;
    case Pupil::grey:
        return 1;
    case Pupil::yellow:
        return 2;
    case Pupil::red:
        return 3;
    }
    return 1;
}

Pupil pupilOf(Health health) {
    switch (health) {
    case Health::ok:
        return Pupil::green;
    case Health::unknown:
        return Pupil::grey;
    case Health::warn:
        return Pupil::yellow;
    case Health::bad:
    case Health::down:
        return Pupil::red;
    }
    return Pupil::grey;
}

} // namespace

std::optional<IconLook> eyeLook(const std::vector<HubSection>& hubs, const L10n& text) {
    if (hubs.size() == 1) {
        const auto& hub = hubs.front();
        const Fleet* fleet = hub.fleet.get();
        if (hub.paired && !hub.needsPair && !hub.trouble && fleet == nullptr) {
            // The first read still under way: the icon stays as it is, unless the store
            // keeps the token from the program, which the menu then explains.
            return hub.keyring ? std::optional(IconLook{Pupil::grey, " ?"}) : std::nullopt;
        }
        if (!hub.paired || hub.needsPair || (hub.trouble && fleet == nullptr)) {
            return IconLook{Pupil::grey, " ?"};
        }
        const std::string count = countTitle(hub.lines().size());
        return IconLook{hub.trouble ? Pupil::grey : pupilOf(hub.health()), count};
    }
    bool anyDark = false;
    bool anyRead = false;
    std::size_t count = 0;
    Pupil pupil = Pupil::green;
    std::string tip;
    for (const auto& hub : hubs) {
        if (!tip.empty()) {
            tip += '\n';
        }
        tip += hubHeading(hub, text);
        anyDark = anyDark || hub.dark();
        count += hub.lines().size();
        if (hub.fleet && !hub.dark()) {
            anyRead = true;
            const Pupil its = pupilOf(hub.health());
            pupil = rank(its) > rank(pupil) ? its : pupil;
        }
    }
    if (!anyDark && !anyRead) {
        return std::nullopt; // every first read still under way
    }
    if (anyDark) {
        // Never fine while a hub is dark: the pupil says so on panels without the count.
        return IconLook{Pupil::grey, countTitle(count) + " ?", std::move(tip)};
    }
    return IconLook{pupil, countTitle(count), std::move(tip)};
}

} // namespace morrowlamp
