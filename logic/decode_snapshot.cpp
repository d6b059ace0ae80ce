#include "logic/decode_snapshot.h"

#include "core/model/change_detection.h"

#include <utility>

namespace morrowlamp {

namespace {

// About 10,000 servers: decoded in a few milliseconds.
constexpr std::size_t inlineDecodeLimit = std::size_t{1} << 20;

} // namespace

void decodeSnapshot(
    Background& pool, std::string body, std::shared_ptr<const Fleet> from,
    std::function<void(Expected<Fleet, DecodeError> fleet, DetectedChanges changes)> done) {
    InlineBackground here;
    Background& where = body.size() > inlineDecodeLimit ? pool : here;
    const bool away = &where != &here;
    where.run([bytes = std::move(body), away, from = std::move(from),
               done = std::move(done)]() mutable {
        auto fleet = Fleet::decode(bytes);
        // Gone before the comparison, so that the answer, the parser's buffers and the
        // changes are never held at once.
        bytes = std::string();
        if (away) {
            // The next large read is a second away at least, maybe on another thread:
            // the parser's buffers, several times this answer, would only sit there.
            Fleet::releaseDecodeBuffers();
        }
        auto found = fleet ? changePlaces(from.get(), *fleet) : std::vector<ChangeList::Place>();
        return [done = std::move(done), fleet = std::move(fleet),
                changes = DetectedChanges{std::move(from), std::move(found)}]() mutable {
            done(std::move(fleet), std::move(changes));
        };
    });
}

} // namespace morrowlamp
