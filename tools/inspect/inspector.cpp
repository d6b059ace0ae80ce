/*
 * Writes a fleet's health, shown count and summary lines, then its changes from an earlier fleet,
 * into one JSON object, taking the verdicts and changes from the core model rather than working
 * them out here.
 */
#include "tools/inspect/inspector.h"

#include "core/model/change_detection.h"
#include "core/model/json_writer.h"

namespace morrowlamp {

// previous may be null when there is no earlier snapshot; it goes to changes() as it is.
std::string Inspector::report(const Fleet* previous, const Fleet& now) {
    JsonWriter out(true);
    out.beginObject();
    out.key("health").string(healthName(now.health()));
    out.key("shown").number(static_cast<std::int64_t>(now.shown().size()));
    out.key("lines").beginArray();
    for (const auto& line : now.lines()) {
        out.beginObject()
            .key("server")
            .string(line.server)
            .key("verdict")
            .string(VerdictWord(line.verdict).text())
            .key("text")
            .string(line.text)
            .endObject();
    }
    out.endArray();
    out.key("changes").beginArray();
    for (const auto& change : changes(previous, now)) {
        // Every change gets the same five keys whatever its kind, so a reader need not test for
        // them.
        out.beginObject()
            .key("kind")
            .string(Change::raw(change.kind))
            .key("server")
            .string(change.server)
            .key("text")
            .string(change.text)
            .key("state")
            .string(change.state.text())
            .key("action")
            .string(change.action)
            .endObject();
    }
    out.endArray();
    out.endObject();
    return out.text();
}

} // namespace morrowlamp
