#include "core/model/change_detection.h"

#include "core/model/flat_index.h"
#include "core/model/unicode_text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morrowlamp {

namespace {

using Agent = Fleet::Agent;
using Problem = Fleet::Problem;
using Kind = Change::Kind;

// Below this many problems on either side, a scan beats building hash maps; both
// give the first problem of equal keys, so the results are the same.
constexpr std::size_t scanLimit = 8;

// From this many servers on, room for a change each is reserved up front (see changes).
constexpr std::size_t largeFleet = std::size_t{1} << 14;

// The canonical problem keys of one server in both snapshots, written into one
// buffer that is reused from server to server.
class ProblemKeys {
public:
    void fill(const Records<Problem>& before, const Records<Problem>& now) {
        buffer_.clear();
        spans_.clear();
        for (const auto* list : {&before, &now}) {
            for (const auto& problem : *list) {
                append(problem);
            }
        }
        // With two problems before and three now, split_ is 2, so before(1) reads spans_[1] and
        // now(0) reads spans_[2].
        split_ = before.size();
    }

    std::string_view before(std::size_t i) const { return view(i); }
    std::string_view now(std::size_t i) const { return view(split_ + i); }

private:
    void append(const Problem& problem) {
        const std::size_t start = buffer_.size();
        buffer_ += problem.pack;
        buffer_ += '|';
        buffer_ += problem.check;
        buffer_ += '|';
        if (problem.instance) {
            buffer_ += *problem.instance;
        }
        const std::string_view key(buffer_.data() + start, buffer_.size() - start);
        if (!UnicodeText::isQuickNFC(key)) {
            // The canonical copy is made before the buffer is cut back, because `key` points into
            // it. Its length can differ, so the span is measured afterwards.
            std::string canonical = UnicodeText::nfc(key);
            buffer_.resize(start);
            buffer_ += canonical;
        }
        spans_.emplace_back(start, buffer_.size() - start);
    }

    std::string_view view(std::size_t i) const {
        return std::string_view(buffer_).substr(spans_[i].first, spans_[i].second);
    }

    std::string buffer_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;
    std::size_t split_ = 0;
};

// Looks problems up by key among one side's problems.
class ProblemLookup {
public:
    ProblemLookup(const Records<Problem>& problems, const ProblemKeys& keys, bool before)
        : problems_(problems), keys_(keys), before_(before),
          index_(problems.size() > scanLimit ? problems.size() : 0) {
        if (problems.size() > scanLimit) {
            const auto keyAt = [this](std::uint32_t i) { return key(i); };
            for (std::uint32_t i = 0; i < problems.size(); ++i) {
                index_.tryAdd(key(i), i, keyAt);
            }
        }
    }

    const Problem* find(std::string_view wanted) const {
        // Must be the same test as in the constructor: eight problems are scanned, nine use the
        // index, which is filled only in that case.
        if (problems_.size() > scanLimit) {
            const auto found = index_.find(wanted, [this](std::uint32_t i) { return key(i); });
            return found ? &problems_[*found] : nullptr;
        }
        for (std::size_t i = 0; i < problems_.size(); ++i) {
            if (key(i) == wanted) {
                return &problems_[i];
            }
        }
        return nullptr;
    }

private:
    std::string_view key(std::size_t i) const { return before_ ? keys_.before(i) : keys_.now(i); }

    const Records<Problem>& problems_;
    const ProblemKeys& keys_;
    bool before_;
    FlatIndex<std::string_view> index_;
};

// Both the start time and the text must have changed, so a new text under the old time is not
// reported again. A changed verdict is left to the caller.
bool renewed(const Problem& now, const Problem& before) {
    return now.verdict == before.verdict && now.since != before.since &&
           !UnicodeText::equal(now.text, before.text);
}

using Place = ChangeList::Place;

void compareProblems(const Agent& before, const Agent& now, std::uint32_t was, std::uint32_t server,
                     ProblemKeys& keys, std::vector<Place>& out) {
    if (before.problems.empty() && now.problems.empty()) {
        return;
    }
    keys.fill(before.problems, now.problems);
    const ProblemLookup previous(before.problems, keys, true);
    const ProblemLookup current(now.problems, keys, false);

    for (std::size_t i = 0; i < now.problems.size(); ++i) {
        const Problem& problem = now.problems[i];
        if (problem.verdict != Verdict::bad && problem.verdict != Verdict::warn) {
            continue;
        }
        const Problem* old = previous.find(keys.now(i));
        if (problem.verdict == Verdict::bad) {
            if (old == nullptr || old->verdict != Verdict::bad || renewed(problem, *old)) {
                out.push_back({Kind::bad, server, was, static_cast<std::uint32_t>(i)});
            }
        } else if (old == nullptr || old->verdict == Verdict::unknown || renewed(problem, *old)) {
            out.push_back({Kind::warn, server, was, static_cast<std::uint32_t>(i)});
        }
    }
    for (std::size_t i = 0; i < before.problems.size(); ++i) {
        const Problem& problem = before.problems[i];
        if ((problem.verdict == Verdict::bad || problem.verdict == Verdict::warn) &&
            current.find(keys.before(i)) == nullptr) {
            out.push_back({Kind::resolved, server, was, static_cast<std::uint32_t>(i)});
        }
    }
}

void compareActions(const Fleet& from, const Fleet& to, std::vector<Place>& out) {
    if (!to.autoActions || to.autoActions->empty()) {
        return;
    }
    static const Records<Fleet::AutoAct> none;
    const auto& known = from.autoActions ? *from.autoActions : none;
    const auto idAt = [&known](std::uint32_t i) { return known[i].id; };
    FlatIndex<std::int64_t> previous(known.size());
    for (std::uint32_t i = 0; i < known.size(); ++i) {
        previous.tryAdd(known[i].id, i, idAt);
    }
    const auto& actions = *to.autoActions;
    for (std::size_t i = actions.size(); i-- > 0;) {
        const auto& act = actions[i];
        if (act.state == ActionState::running) {
            continue;
        }
        const auto seen = previous.find(act.id, idAt);
        if (seen && known[*seen].state == act.state) {
            continue;
        }
        out.push_back({Kind::automatic, static_cast<std::uint32_t>(i), 0, 0});
    }
}

} // namespace

std::vector<ChangeList::Place> changePlaces(const Fleet* from, const Fleet& to) {
    std::vector<Place> out;
    if (from == nullptr) {
        return out;
    }
    UnicodeText::Keys names;
    const auto& before = from->agents;
    std::vector<std::string_view> beforeNames(before.size());
    const auto nameAt = [&beforeNames](std::uint32_t i) { return beforeNames[i]; };
    FlatIndex<std::string_view> previous(before.size());
    bool unique = true;
    for (std::uint32_t i = 0; i < before.size(); ++i) {
        if (!before[i].locked.value_or(false)) {
            beforeNames[i] = names.key(before[i].name);
            unique = previous.tryAdd(beforeNames[i], i, nameAt) && unique;
        }
    }

    // A large fleet may change as a whole, every server down at once. Growing the list
    // would then copy it while both snapshots are held; the room reserved instead is only
    // an address range, whose pages are not touched until a change fills them.
    if (to.agents.size() >= largeFleet) {
        out.reserve(to.agents.size());
    }
    ProblemKeys keys;
    for (std::size_t i = 0; i < to.agents.size(); ++i) {
        const Agent& agent = to.agents[i];
        if (agent.locked.value_or(false)) {
            continue;
        }
        // Hubs mostly list servers in the same order each time. With no name given
        // twice before, the server at the same place under the same name is the one
        // the index would find.
        std::uint32_t was = 0;
        if (unique && i < before.size() && !before[i].locked.value_or(false) &&
            before[i].name == agent.name) {
            was = static_cast<std::uint32_t>(i);
        } else if (const auto found = previous.find(names.key(agent.name), nameAt)) {
            was = *found;
        } else {
            continue; // new, or locked before
        }
        const Agent& old = before[was];
        const auto server = static_cast<std::uint32_t>(i);
        if (agent.down() && !old.down()) {
            out.push_back({Kind::down, server, was, 0});
        } else if (old.down() && agent.reachable) {
            out.push_back({Kind::back, server, was, 0});
        } else if (old.reachable && agent.reachable) {
            compareProblems(old, agent, was, server, keys, out);
        }
    }

    compareActions(*from, to, out);
    if (out.capacity() >= largeFleet && out.size() < out.capacity() / 2) {
        out.shrink_to_fit();
    }
    return out;
}

std::vector<Change> changes(const Fleet* from, const Fleet& to) {
    if (from == nullptr) {
        return {};
    }
    std::vector<Change> out;
    for (const auto& place : changePlaces(from, to)) {
        out.push_back(ChangeList::make(place, *from, to));
    }
    return out;
}

} // namespace morrowlamp
