#include "core/model/fleet.h"

#include "core/model/snapshot_arena.h"
#include "core/model/unicode_text.h"

#include <algorithm>
#include <functional>

namespace morrowlamp {

namespace {

bool equalOptional(const OptionalText& a, const OptionalText& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a.has_value() || UnicodeText::equal(*a, *b);
}

// Problems become lines only with these verdicts, in this order.
int verdictRank(Verdict verdict) noexcept {
    switch (verdict) {
    case Verdict::bad:
        return 0;
    case Verdict::warn:
        return 1;
    default:
        return -1;
    }
}

} // namespace

Fleet::Fleet(const Fleet& other)
    : hub(other.hub), agents(other.agents), autoActions(other.autoActions) {}

Fleet& Fleet::operator=(const Fleet& other) {
    if (this != &other) {
        Fleet copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Fleet::Fleet(Fleet&& other) noexcept {
    takeOver(other);
}

Fleet& Fleet::operator=(Fleet&& other) noexcept {
    if (this != &other) {
        Fleet old(std::move(*this));
        takeOver(other);
    }
    return *this;
}

Fleet::Fleet() = default;
Fleet::~Fleet() = default;

// Moves every handle as it is, borrowed or owned, with the arena they borrow from; the
// other is left empty.
void Fleet::takeOver(Fleet& other) noexcept {
    hub.name.takeOver(other.hub.name);
    hub.version.takeOver(other.hub.version);
    agents.takeOver(other.agents);
    if (other.autoActions) {
        autoActions.emplace().takeOver(*other.autoActions);
        other.autoActions.reset();
    }
    arena_ = std::move(other.arena_);
}

bool operator==(const Fleet::Problem& a, const Fleet::Problem& b) {
    return UnicodeText::equal(a.pack, b.pack) && UnicodeText::equal(a.check, b.check) &&
           equalOptional(a.instance, b.instance) && a.verdict == b.verdict &&
           UnicodeText::equal(a.text, b.text) && a.since == b.since;
}

bool operator==(const Fleet::Reach& a, const Fleet::Reach& b) {
    return UnicodeText::equal(a.why, b.why) && UnicodeText::equal(a.by, b.by);
}

bool operator==(const Fleet::AutoAct& a, const Fleet::AutoAct& b) {
    return a.id == b.id && UnicodeText::equal(a.server, b.server) &&
           UnicodeText::equal(a.text, b.text) && equalOptional(a.action, b.action) &&
           a.state == b.state && equalOptional(a.error, b.error);
}

Health Fleet::Agent::health() const noexcept {
    if (reachable) {
        return healthOf(worst.kind());
    }
    return reach ? Health::warn : Health::down;
}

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
            worst = std::max(worst, agent.health());
        }
    }
    return worst;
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
    UnicodeText::Keys keys;

    for (const auto& agent : agents) {
        if (agent.locked.value_or(false)) {
            continue;
        }
        if (!agent.reachable) {
            if (!agent.reach) {
                out.push_back({agent.name.str(), Verdict::down, agent.error.value_or("")});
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

    out.reserve(out.size() + problems.size());
    for (const auto& line : problems) {
        out.push_back({line.serverName->str(), line.verdict, line.problemText->str()});
    }
    return out;
}

} // namespace morrowlamp
