/*
 * Tells changes back from a compact list that comes in two forms: places pointing into two held
 * snapshots, or changes already made. Whether made_ is empty selects the form in each accessor.
 * kind, server and state answer from a place without building a Change, while operator[] and all
 * go through make for places, which copies the texts out of the snapshots.
 */
#include "core/model/change_list.h"

#include <stdexcept>
#include <utility>

namespace morrowlamp {

namespace {

// The action at a place that names one. Such a place is only found in a snapshot that
// lists actions.
const Fleet::AutoAct& actionAt(const Fleet& fleet, std::uint32_t at) {
    if (!fleet.autoActions) {
        throw std::out_of_range("a change of an action in a snapshot without actions");
    }
    return (*fleet.autoActions)[at];
}

} // namespace

ChangeList::ChangeList(std::vector<Place> places, std::shared_ptr<const Fleet> from,
                       std::shared_ptr<const Fleet> to)
    : places_(std::move(places)), from_(std::move(from)), to_(std::move(to)) {}

// from_ and to_ stay null here. With an empty vector the accessors would take the places branch,
// but size() is then 0, so no valid index leads there.
ChangeList::ChangeList(std::vector<Change> made) : made_(std::move(made)) {}

Change::Kind ChangeList::kind(std::size_t i) const {
    return made_.empty() ? places_[i].kind : made_[i].kind;
}

std::string_view ChangeList::server(std::size_t i) const {
    if (!made_.empty()) {
        return made_[i].server;
    }
    const auto& place = places_[i];
    // For an automatic change the place's server field counts actions, not agents, so this test
    // has to come before agents is indexed.
    if (place.kind == Change::Kind::automatic) {
        return actionAt(*to_, place.server).server;
    }
    return to_->agents[place.server].name;
}

ActionStateWord ChangeList::state(std::size_t i) const {
    if (!made_.empty()) {
        return made_[i].state;
    }
    const auto& place = places_[i];
    if (place.kind != Change::Kind::automatic) {
        return {};
    }
    return ActionStateWord(actionAt(*to_, place.server).state);
}

Change ChangeList::operator[](std::size_t i) const {
    return made_.empty() ? make(places_[i], *from_, *to_) : made_[i];
}

std::vector<Change> ChangeList::all() const {
    std::vector<Change> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) {
        out.push_back((*this)[i]);
    }
    return out;
}

Change ChangeList::make(const Place& place, const Fleet& from, const Fleet& to) {
    using Kind = Change::Kind;
    if (place.kind == Kind::automatic) {
        const auto& act = actionAt(to, place.server);
        return {Kind::automatic, act.server.str(), act.text.str(), ActionStateWord(act.state),
                std::string(act.action.value_or(""))};
    }
    const auto& agent = to.agents[place.server];
    switch (place.kind) {
    case Kind::down:
        return {Kind::down, agent.name.str(), std::string(agent.error.value_or(""))};
    case Kind::back:
        return {Kind::back, agent.name.str(), std::string()};
    // A resolved problem has no entry in the new snapshot, so its text comes from the old one:
    // {resolved, 5, 3, 1} takes the name from to.agents[5] and the text from
    // from.agents[3].problems[1].
    case Kind::resolved:
        return {Kind::resolved, agent.name.str(),
                from.agents[place.was].problems[place.problem].text.str()};
    default: // bad, warn
        return {place.kind, agent.name.str(), agent.problems[place.problem].text.str()};
    }
}

} // namespace morrowlamp
