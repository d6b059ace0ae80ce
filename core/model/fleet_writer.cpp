/*
 * Turns a snapshot into JSON text in a single walk: the hub first, then the agents with their
 * problems, then the automatic actions. Both public overloads go through one template, so decoded
 * snapshots and drafts cannot drift apart in format. An optional value that is not set leaves its
 * key out instead of writing a null. The keys have to match the tables `FleetReader` uses, since
 * `Fleet::build` decodes this output again.
 */
#include "core/model/fleet_writer.h"

#include "core/model/json_writer.h"

namespace morrowlamp {

namespace {

// The same for a decoded snapshot and a draft: their fields differ only in how they
// hold their values.
template <class Values> std::string write(const FleetFields<Values>& fleet) {
    // Members are written in the order of the reader's enums, so its guess at the next key is
    // mostly right; another order would still decode, with more comparisons.
    JsonWriter out;
    out.beginObject().key("hub").beginObject();
    out.key("name").string(fleet.hub.name).key("version").string(fleet.hub.version).endObject();
    out.key("agents").beginArray();
    for (const auto& agent : fleet.agents) {
        out.beginObject().key("name").string(agent.name).key("reachable").boolean(agent.reachable);
        if (agent.locked) {
            out.key("locked").boolean(*agent.locked);
        }
        // `text()` gives the hub's spelling for a known word and for any other, so an unfamiliar
        // verdict is written out as it came in.
        out.key("worst").string(agent.worst.text());
        if (agent.error) {
            out.key("error").string(*agent.error);
        }
        out.key("problems").beginArray();
        for (const auto& problem : agent.problems) {
            out.beginObject().key("pack").string(problem.pack).key("check").string(problem.check);
            if (problem.instance) {
                out.key("instance").string(*problem.instance);
            }
            out.key("verdict").string(problem.verdict.text()).key("text").string(problem.text);
            out.key("since").number(problem.since).endObject();
        }
        out.endArray();
        if (agent.reach) {
            out.key("reach").beginObject().key("why").string(agent.reach->why);
            out.key("by").string(agent.reach->by).endObject();
        }
        out.endObject();
    }
    out.endArray();
    // Tests whether the list is there, not whether it has entries: an empty one is written as
    // "auto":[] and decodes to an empty list again.
    if (fleet.autoActions) {
        out.key("auto").beginArray();
        for (const auto& action : *fleet.autoActions) {
            out.beginObject().key("id").number(action.id).key("server").string(action.server);
            out.key("text").string(action.text);
            if (action.action) {
                out.key("action").string(*action.action);
            }
            out.key("state").string(action.state.text());
            if (action.error) {
                out.key("error").string(*action.error);
            }
            out.endObject();
        }
        out.endArray();
    }
    out.endObject();
    return out.text();
}

} // namespace

std::string FleetWriter::toJson(const Fleet& fleet) {
    return write(fleet);
}

std::string FleetWriter::toJson(const Fleet::Draft& draft) {
    return write(draft);
}

} // namespace morrowlamp
