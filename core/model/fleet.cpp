/*
 * Condenses a snapshot into what a user is told: the servers that count, their worst health and
 * the lines to show. Locked servers are left out throughout, and an absent locked flag counts as
 * not locked. hasLine and lines share verdictRank and the same reachability test, so a change to
 * the rules of one has to be made in the other too.
 */
#include "core/model/fleet.h"

#include "core/model/unicode_text.h"

#include <algorithm>

namespace morrowlamp {

namespace {

// Problems become lines only with these verdicts, in this order.
int verdictRank(Verdict verdict) noexcept {
    switch (verdict) {
    case Verdict::bad:
        return 0;
    case Verdict::warn:
        return 1;
    // Negative means no line; callers test the sign before using the rank for sorting.
    default:
        return -1;
    }
}

} // namespace

std::vector<const Fleet::Agent*> Fleet::shown() const {
    std::vector<const Agent*> out;
    out.reserve(agents.size());
    for (const auto& agent : agents) {
        if (!agent.locked.value_or(false)) {
            out.push_back(&agent);
        }
    }
    return out;
}

Health Fleet::health() const {
    Health worst = Health::ok;
    for (const auto& agent : agents) {
        if (!agent.locked.value_or(false)) {
            // Relies on Health's values being ordered from ok to worst.
            worst = std::max(worst, agent.health());
        }
    }
    return worst;
}

bool Fleet::hasLine(const Agent& agent) noexcept {
    if (agent.locked.value_or(false)) {
        return false;
    }
    // An unreachable server gets its line whatever its problems say; lines() skips them as well.
    return !agent.reachable ||
           std::any_of(agent.problems.begin(), agent.problems.end(), [](const Problem& problem) {
               return verdictRank(problem.verdict.kind()) >= 0;
           });
}

std::vector<Line> Fleet::lines() const {
    std::vector<Line> out;
    struct Pending {
        std::size_t order; // breaks ties, which makes the sort stable
        int rank;
        std::string_view server;
        std::string_view text;
        Verdict verdict;
        const Text* serverName;
        const Text* problemText;
    };
    std::vector<Pending> problems;
    // The views in Pending are obtained from this object, so it is declared outside the loop and
    // lives until the sort is done.
    UnicodeText::Keys keys;

    for (const auto& agent : agents) {
        if (agent.locked.value_or(false)) {
            continue;
        }
        if (!agent.reachable) {
            // No reason from the hub means the server itself is down; with a reason, the path is
            // at fault and the line is only a warning.
            if (!agent.reach) {
                out.push_back(
                    {agent.name.str(), Verdict::down, std::string(agent.error.value_or(""))});
            } else if (agent.reach->why == "hub") {
                out.push_back({agent.name.str(), Verdict::warn, "hub cannot reach the fleet"});
            } else if (agent.reach->why == "slow") {
                out.push_back({agent.name.str(), Verdict::warn, "answers too slowly"});
            } else {
                out.push_back({agent.name.str(), Verdict::warn, "no path from the hub"});
            }
            continue;
        }
        for (const auto& problem : agent.problems) {
            const int rank = verdictRank(problem.verdict.kind());
            if (rank < 0) {
                continue;
            }
            problems.push_back({problems.size(), rank, keys.key(agent.name), keys.key(problem.text),
                                problem.verdict.kind(), &agent.name, &problem.text});
        }
    }

    // Keys are NFC already, so byte order is the order of canonical forms.
    std::sort(problems.begin(), problems.end(), [](const Pending& a, const Pending& b) {
        // Rank outweighs names: a bad problem on "web" precedes a warn on "db", while two bad ones
        // go "db", then "web".
        if (a.rank != b.rank) {
            return a.rank < b.rank;
        }
        if (const int byServer = a.server.compare(b.server); byServer != 0) {
            return byServer < 0;
        }
        if (const int byText = a.text.compare(b.text); byText != 0) {
            return byText < 0;
        }
        return a.order < b.order;
    });

    // Lines of unreachable servers are already in out, so they precede every problem line, even
    // for servers listed later. The text written is the original spelling, not the sort key.
    out.reserve(out.size() + problems.size());
    for (const auto& line : problems) {
        out.push_back({line.serverName->str(), line.verdict, line.problemText->str()});
    }
    return out;
}

} // namespace morrowlamp
