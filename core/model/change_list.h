#pragma once

#include "core/model/change.h"
#include "core/model/fleet.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace morrowlamp {

// The changes found between two snapshots, each kept as its place in them: 16 bytes a
// change, where a Change with its texts takes 144. A large fleet that changes as a
// whole (a million servers down at once) then costs a few bytes a server beside the
// snapshots it was found in, which the list holds; each change is made, with its
// texts, only when it is told.
class ChangeList {
public:
    struct Place {
        Change::Kind kind = Change::Kind::down;
        // The server in the new snapshot; for what the hub did on its own, the action.
        std::uint32_t server = 0;
        // Resolved: the same server in the old snapshot.
        std::uint32_t was = 0;
        // Bad, warn: the problem in the new snapshot; resolved: in the old one.
        std::uint32_t problem = 0;

        friend bool operator==(const Place&, const Place&) = default;
    };

    ChangeList() = default;
    // Places found between `from` and `to`, both then held.
    ChangeList(std::vector<Place> places, std::shared_ptr<const Fleet> from,
               std::shared_ptr<const Fleet> to);
    // Changes made as they are, found in no snapshot held here.
    ChangeList(std::vector<Change> made); // NOLINT(google-explicit-constructor): a list as well
    ChangeList(std::initializer_list<Change> made) : ChangeList(std::vector<Change>(made)) {}

    std::size_t size() const noexcept { return made_.empty() ? places_.size() : made_.size(); }
    bool empty() const noexcept { return size() == 0; }

    // What is needed to sort and count a change, without making it.
    Change::Kind kind(std::size_t i) const;
    std::string_view server(std::size_t i) const;
    ActionStateWord state(std::size_t i) const;

    // The change, made with its texts.
    Change operator[](std::size_t i) const;
    std::vector<Change> all() const;

    // The change at `place` between `from` and `to`.
    static Change make(const Place& place, const Fleet& from, const Fleet& to);

private:
    std::vector<Place> places_;
    std::shared_ptr<const Fleet> from_;
    std::shared_ptr<const Fleet> to_;
    std::vector<Change> made_;
};

static_assert(sizeof(ChangeList::Place) == 16);

} // namespace morrowlamp
