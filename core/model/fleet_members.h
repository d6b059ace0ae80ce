/*
 * Ties each enumerator to its JSON key and to whether the key must be present, one constexpr table
 * per object. Both decoders match incoming keys against a table and switch on the enumerator they
 * get back, so a key is spelled in one place. The single pass casts a key's position straight to
 * the enumerator and tracks members in a 32-bit mask, so rows must follow the enumerators' order
 * and a table can hold at most 32.
 */
#pragma once

#include "core/model/json_object.h"

// The members of each object of a fleet snapshot, shared by its two decoders: the
// names the code uses, the keys the hub sends, and which must be there.
namespace morrowlamp::fleet_members {

using Need = JsonObject::Need;
template <class Field, std::size_t N> using Members = JsonObject::Members<Field, N>;

enum class ProblemField { pack, check, instance, verdict, text, since };
inline constexpr Members<ProblemField, 6> problemMembers{{{
    {ProblemField::pack, "pack", Need::required},
    {ProblemField::check, "check", Need::required},
    {ProblemField::instance, "instance", Need::optional},
    {ProblemField::verdict, "verdict", Need::required},
    {ProblemField::text, "text", Need::required},
    {ProblemField::since, "since", Need::required},
}}};

enum class ReachField { why, by };
// Both are required once a `reach` object is there, though `reach` itself is optional for an
// agent.
inline constexpr Members<ReachField, 2> reachMembers{{{
    {ReachField::why, "why", Need::required},
    {ReachField::by, "by", Need::required},
}}};

enum class AgentField { name, reachable, locked, worst, error, problems, reach };
// The four required rows are also spelled out in the single pass's leastServerBytes, which caps
// how many servers it expects. Were one made optional here alone, snapshots of very short servers
// could pass that cap and fall back to the tree decoder.
inline constexpr Members<AgentField, 7> agentMembers{{{
    {AgentField::name, "name", Need::required},
    {AgentField::reachable, "reachable", Need::required},
    {AgentField::locked, "locked", Need::optional},
    {AgentField::worst, "worst", Need::required},
    {AgentField::error, "error", Need::optional},
    {AgentField::problems, "problems", Need::required},
    {AgentField::reach, "reach", Need::optional},
}}};

enum class AutoActField { id, server, text, action, state, error };
inline constexpr Members<AutoActField, 6> autoActMembers{{{
    {AutoActField::id, "id", Need::required},
    {AutoActField::server, "server", Need::required},
    {AutoActField::text, "text", Need::required},
    {AutoActField::action, "action", Need::optional},
    {AutoActField::state, "state", Need::required},
    {AutoActField::error, "error", Need::optional},
}}};

enum class HubField { name, version };
inline constexpr Members<HubField, 2> hubMembers{{{
    {HubField::name, "name", Need::required},
    {HubField::version, "version", Need::required},
}}};

enum class FleetField { hub, agents, autoActions };
// The one key that differs from its enumerator: `auto` is a C++ keyword and cannot name one.
inline constexpr Members<FleetField, 3> fleetMembers{{{
    {FleetField::hub, "hub", Need::required},
    {FleetField::agents, "agents", Need::required},
    {FleetField::autoActions, "auto", Need::optional},
}}};

} // namespace morrowlamp::fleet_members
