#pragma once

#include "services/menu_entry.h"

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace morrowlamp {

// The colour of the eye's pupil.
enum class Pupil { green, grey, yellow, red };

// What the status item shows: the eye with its pupil, and the count after it.
struct IconLook {
    IconLook() = default;
    IconLook(Pupil pupil_, std::string title_, std::string tip_ = {})
        : pupil(pupil_), title(std::move(title_)), tip(std::move(tip_)) {}

    Pupil pupil = Pupil::grey;
    std::string title; // " 3", " ?", " 3 ?" or empty
    // Each hub's line for the tooltip, when there are several; empty: the count says all.
    std::string tip;

    bool operator==(const IconLook&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const IconLook& look) {
    static const char* const names[] = {"green", "grey", "yellow", "red"};
    out << names[static_cast<int>(look.pupil)] << " \"" << look.title << '"';
    if (!look.tip.empty()) {
        out << " [" << look.tip << ']';
    }
    return out;
}

// The application's item in the panel.
class StatusView {
public:
    virtual ~StatusView() = default;
    virtual void show(const IconLook& look) = 0;
    // Asked for the entries every time the menu is about to open.
    virtual void setMenuSource(std::function<std::vector<MenuEntry>()> source) = 0;
    // The token the panel gave for the user's last act on the item or its menu, which
    // lets the window or the page it brings up come to the front; taken once. Empty
    // when the panel gave none.
    virtual std::string takeActivationToken() { return {}; }
    // The status window (what the menu shows, as a window) on screen and in front, with
    // the token of what the user acted on.
    // A view without a window has nothing to show.
    virtual void present(const std::string& /*activationToken*/) {}
    // Hears whether a panel shows the eye: `false` once, when none took it within a
    // grace (the window is then where the user looks), `true` whenever one takes it. A
    // view that cannot tell never says.
    virtual void onPanel(const std::function<void(bool shown)>& /*heard*/) {}
};

} // namespace morrowlamp
