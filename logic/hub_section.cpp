/*
 * Turns a hub's snapshot, minus its muted servers, into problem lines, a worst health and a
 * one-line heading. The heading counts what lines() returns, so muting a server lowers its number
 * too.
 */
#include "logic/hub_section.h"

#include "core/model/unicode_text.h"

#include <algorithm>

namespace morrowlamp {

std::vector<Line> HubSection::lines() const {
    if (!fleet) {
        return {};
    }
    auto all = fleet->lines();
    if (!muted.empty()) {
        // Erases from a copy, so the snapshot itself keeps the muted servers' lines.
        std::erase_if(all, [this](const Line& line) {
            return std::any_of(muted.begin(), muted.end(), [&line](const MutedServer& server) {
                return UnicodeText::equal(server.server, line.server);
            });
        });
    }
    return all;
}

Health HubSection::health() const {
    if (!fleet) {
        // An unread hub also gives ok: check `fleet` to tell it from a healthy one.
        return Health::ok;
    }
    if (muted.empty()) {
        return fleet->health();
    }
    Health worst = Health::ok;
    for (const auto* agent : fleet->shown()) {
        const auto server = agent->name.view();
        if (std::none_of(muted.begin(), muted.end(), [server](const MutedServer& one) {
                return UnicodeText::equal(one.server, server);
            })) {
            worst = std::max(worst, agent->health());
        }
    }
    return worst;
}

std::string followedBy(std::string first, std::string_view then) {
    first += " \u00B7 ";
    first += then;
    return first;
}

std::string lineDetail(const Line& line, const L10n& text) {
    return line.verdict == Verdict::down ? text.t("does not answer")
                                         : UnicodeText::shown(line.text);
}

std::string hubHeading(const HubSection& hub, const L10n& text) {
    std::string state;
    // Tested first, so trouble hides the count of an older snapshot; a hub that needs pairing
    // falls through to the tests below.
    if (hub.trouble && !hub.needsPair) {
        state = text.t("does not answer");
    } else if (hub.dark()) {
        state = text.t("cannot be read");
    } else if (!hub.fleet) {
        state = text.t("reading…");
    } else if (const auto n = hub.lines().size(); n == 0) {
        state = text.t("all in order");
    } else {
        state = text.t("{n} problems", {{"n", std::to_string(n)}});
    }
    return followedBy(hub.name, state);
}

} // namespace morrowlamp
