#include "core/model/change_detection.h"

#include "core/model/unicode_text.h"

#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morrowlamp {

namespace {

using Agent = Fleet::Agent;
using Problem = Fleet::Problem;
using Kind = Change::Kind;

// Problem keys of one comparison, made canonical and kept alive for its maps.
class ProblemKeys {
public:
    std::string_view operator()(const Problem& problem) {
        return canonical_.key(texts_.emplace_back(problem.key()));
    }

private:
    std::deque<std::string> texts_;
    UnicodeText::Keys canonical_;
};

using ProblemMap = std::unordered_map<std::string_view, const Problem*>;

// The map from key to problem, and each problem's key in list order.
ProblemMap mapByKey(const std::vector<Problem>& problems, ProblemKeys& keys,
                    std::vector<std::string_view>& listed) {
    ProblemMap map;
    map.reserve(problems.size());
    listed.reserve(problems.size());
    for (const auto& problem : problems) {
        listed.push_back(keys(problem));
        map.try_emplace(listed.back(), &problem); // the first of equal keys stays
    }
    return map;
}

bool renewed(const Problem& now, const Problem& before) {
    return UnicodeText::equal(now.verdict, before.verdict) && now.since != before.since &&
           !UnicodeText::equal(now.text, before.text);
}

void compareProblems(const Agent& before, const Agent& now, std::vector<Change>& out) {
    if (before.problems.empty() && now.problems.empty()) {
        return;
    }
    ProblemKeys keys;
    std::vector<std::string_view> beforeKeys;
    std::vector<std::string_view> nowKeys;
    const ProblemMap previous = mapByKey(before.problems, keys, beforeKeys);
    const ProblemMap current = mapByKey(now.problems, keys, nowKeys);

    for (std::size_t i = 0; i < now.problems.size(); ++i) {
        const Problem& problem = now.problems[i];
        const auto found = previous.find(nowKeys[i]);
        const Problem* old = found == previous.end() ? nullptr : found->second;
        if (problem.verdict == "bad") {
            if (old == nullptr || old->verdict != "bad" || renewed(problem, *old)) {
                out.emplace_back(Kind::bad, now.name, problem.text);
            }
        } else if (problem.verdict == "warn") {
            if (old == nullptr || old->verdict == "unknown" || renewed(problem, *old)) {
                out.emplace_back(Kind::warn, now.name, problem.text);
            }
        }
    }
    for (std::size_t i = 0; i < before.problems.size(); ++i) {
        const Problem& problem = before.problems[i];
        if ((problem.verdict == "bad" || problem.verdict == "warn") &&
            !current.contains(beforeKeys[i])) {
            out.emplace_back(Kind::resolved, now.name, problem.text);
        }
    }
}

void compareActions(const Fleet& from, const Fleet& to, std::vector<Change>& out) {
    if (!to.autoActions || to.autoActions->empty()) {
        return;
    }
    std::unordered_map<std::int64_t, const std::string*> previous;
    if (from.autoActions) {
        previous.reserve(from.autoActions->size());
        for (const auto& action : *from.autoActions) {
            previous.try_emplace(action.id, &action.state);
        }
    }
    const auto& actions = *to.autoActions;
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        if (it->state == "running") {
            continue;
        }
        const auto seen = previous.find(it->id);
        if (seen != previous.end() && UnicodeText::equal(*seen->second, it->state)) {
            continue;
        }
        out.emplace_back(Kind::automatic, it->server, it->text, it->state,
                         it->action.value_or(std::string()));
    }
}

} // namespace

std::vector<Change> changes(const Fleet* from, const Fleet& to) {
    std::vector<Change> out;
    if (from == nullptr) {
        return out;
    }
    UnicodeText::Keys names;
    std::unordered_map<std::string_view, const Agent*> previous;
    previous.reserve(from->agents.size());
    for (const auto& agent : from->agents) {
        if (!agent.locked.value_or(false)) {
            previous.try_emplace(names.key(agent.name), &agent); // the first of equal names stays
        }
    }

    for (const auto& agent : to.agents) {
        if (agent.locked.value_or(false)) {
            continue;
        }
        const auto found = previous.find(names.key(agent.name));
        if (found == previous.end()) {
            continue; // new, or locked before
        }
        const Agent& before = *found->second;
        if (agent.down() && !before.down()) {
            out.emplace_back(Kind::down, agent.name, agent.error.value_or(std::string()));
        } else if (before.down() && agent.reachable) {
            out.emplace_back(Kind::back, agent.name, std::string());
        } else if (before.reachable && agent.reachable) {
            compareProblems(before, agent, out);
        }
    }

    compareActions(*from, to, out);
    return out;
}

} // namespace morrowlamp
