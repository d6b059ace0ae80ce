// The single pass over a fleet snapshot: simdjson's on-demand front end, read straight
// into the snapshot's arena, with no tree and no copy of the strings in between.
//
// simdjson builds its on-demand front end only for the kernel the compiler's flags
// allow, so CMake compiles this file once per kernel, with that kernel's instruction
// sets, naming it in MORROWLAMP_KERNEL; DecoderKernel picks the build for the CPU.
// Everything here has internal linkage or lives in the kernel's own namespace, so that
// no build's code stands in for another's.
//
// The pass vouches only for what it has read to the end. Anything else (any error, a
// repeated key, a key written with escapes, a value nested deeper than snapshots go)
// it leaves to the tree decoder, whose verdict and words then stand: both decoders
// accept the same snapshots, decode them alike and refuse the rest alike.
#include "core/model/decoder_kernel.h"
#include "core/model/fleet.h"
#include "core/model/fleet_members.h"
#include "core/model/fleet_reader.h"
#include "core/model/snapshot_arena.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef MORROWLAMP_KERNEL
#error "MORROWLAMP_KERNEL names the simdjson kernel this build is for"
#endif
#define MORROWLAMP_TEXT_OF(x) #x
#define MORROWLAMP_TEXT(x) MORROWLAMP_TEXT_OF(x)

namespace morrowlamp::MORROWLAMP_KERNEL {

namespace {

using namespace fleet_members;
namespace od = simdjson::SIMDJSON_BUILTIN_IMPLEMENTATION::ondemand;

// Flags that reach beyond this kernel (say -march=native) build simdjson's front end for
// a better one, which another build then carries: this one offers nothing.
constexpr bool builtForKernel =
    std::string_view(MORROWLAMP_TEXT(SIMDJSON_BUILTIN_IMPLEMENTATION)) ==
    std::string_view(MORROWLAMP_TEXT(MORROWLAMP_KERNEL));

// Snapshots nest four deep; a value nobody asked for may nest deeper, up to this, before
// the pass leaves it to the tree decoder (which reads up to simdjson's limit).
constexpr int deepest = 64;

// Thrown, and caught at the top, when the pass leaves the snapshot to the tree decoder.
struct Unsure {};

[[noreturn]] void unsure() {
    throw Unsure{};
}

// The value of a result that must have succeeded, in place: copying the iterator's small
// records costs more than reading them (the copies stall on the stores just made).
template <class T> T& ok(simdjson::simdjson_result<T>& result) {
    if (result.error() != simdjson::SUCCESS) {
        unsure();
    }
    return result.value_unsafe();
}

template <class T> T take(simdjson::simdjson_result<T>&& result) {
    T value{};
    if (std::move(result).get(value) != simdjson::SUCCESS) {
        unsure();
    }
    return value;
}

// The parser and, for text without padding after it, a padded copy: one per thread.
struct ThreadBuffers {
    od::parser parser;
    std::string copy;
};

ThreadBuffers& buffers() {
    thread_local ThreadBuffers mine;
    return mine;
}

// An allocator of this file's own, so that the lists below are types of this build only.
template <class T> struct LocalAllocator : std::allocator<T> {
    template <class U> struct rebind {
        using other = LocalAllocator<U>; // the same allocator, for another type
    };
    LocalAllocator() = default;
    template <class U> explicit LocalAllocator(const LocalAllocator<U>& /*unused*/) noexcept {}
};
template <class T> using List = std::vector<T, LocalAllocator<T>>;

// Whether a key holds an escape: it might then be one of ours, spelled otherwise.
bool escaped(const od::raw_json_string& key) {
    // The first unescaped quote ends the key; stage one has found one.
    for (const char* at = reinterpret_cast<const char*>(key.raw()); *at != '"'; ++at) {
        if (*at == '\\') {
            return true;
        }
    }
    return false;
}

// Whether a key read from the document is `name`, which has neither quotes nor
// escapes: its bytes, then the closing quote. The document's padding makes reading
// past a shorter key safe.
[[gnu::always_inline]] inline bool sameKey(const od::raw_json_string& key,
                                           std::string_view name) noexcept {
    const char* raw = reinterpret_cast<const char*>(key.raw());
    return raw[name.size()] == '"' && JsonObject::sameKey(name, std::string_view(raw, name.size()));
}

// Whether a text in the document holds a backslash, eight bytes at a time: texts are
// short, and the document's padding makes reading a little past one safe.
[[gnu::always_inline]] inline bool hasBackslash(std::string_view text) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    constexpr std::uint64_t backslashes = 0x5C5C5C5C5C5C5C5C;
    const auto holds = [](std::uint64_t word) {
        word ^= backslashes; // a backslash becomes a zero byte
        return ((word - ones) & ~word & highs) != 0;
    };
    const char* at = text.data();
    std::size_t left = text.size();
    std::uint64_t word = 0;
    for (; left >= 8; left -= 8, at += 8) {
        std::memcpy(&word, at, 8);
        if (holds(word)) {
            return true;
        }
    }
    if (left == 0) {
        return false;
    }
    std::memcpy(&word, at, 8);
    // Bytes past the text become ones, which no backslash is.
    word |= ~std::uint64_t{0} << (8 * left);
    return holds(word);
}

// Reads a value nobody asked for through to its end, as the tree decoder's parse does,
// so that no fault in it goes unseen.
void validate(od::value& value, int depth) {
    if (depth > deepest) {
        unsure();
    }
    switch (take(value.type())) {
    case od::json_type::object:
        for (auto member : take(value.get_object())) {
            od::field& field = ok(member);
            (void)take(field.unescaped_key());
            validate(field.value(), depth + 1);
        }
        break;
    case od::json_type::array:
        for (auto item : take(value.get_array())) {
            validate(ok(item), depth + 1);
        }
        break;
    case od::json_type::string:
        (void)take(value.get_string());
        break;
    case od::json_type::number:
        (void)take(value.get_number());
        break;
    case od::json_type::boolean:
        (void)take(value.get_bool());
        break;
    case od::json_type::null:
        if (!take(value.is_null())) {
            unsure();
        }
        break;
    }
}

// Calls visit(field, value) for each member of the table, but an optional one whose
// value is null, and vouches for the object only if each required one came, and none
// twice. `visit` reads its value to the end, and refuses a null.
template <class Field, std::size_t N, class Visit>
void readObject(od::object object, const Members<Field, N>& members, Visit&& visit) {
    std::uint32_t seen = 0;
    std::uint32_t present = 0;
    std::size_t next = 0; // hubs send members in a steady order: try the one after the last
    for (auto member : object) {
        od::field& field = ok(member);
        const od::raw_json_string key = field.key();
        std::size_t found = N;
        for (std::size_t tried = 0, i = next; tried < N; ++tried, i = i + 1 == N ? 0 : i + 1) {
            if (sameKey(key, members.keys[i])) {
                found = i;
                break;
            }
        }
        if (found == N) {
            if (escaped(key)) {
                unsure();
            }
            validate(field.value(), 1);
            continue;
        }
        const std::uint32_t bit = std::uint32_t{1} << found;
        if ((seen & bit) != 0) {
            unsure();
        }
        seen |= bit;
        next = found + 1 == N ? 0 : found + 1;
        od::value& value = field.value();
        // A null stands for an absent optional member. A required one is read as its
        // type, which a null is not: the pass then defers, as it would for it absent.
        if ((members.required & bit) == 0 && take(value.is_null())) {
            continue;
        }
        present |= bit;
        visit(static_cast<Field>(found), value);
    }
    if ((members.required & ~present) != 0) {
        unsure();
    }
}

template <class Field, std::size_t N, class Visit>
void readObject(od::value& value, const Members<Field, N>& members, Visit&& visit) {
    readObject(take(value.get_object()), members, std::forward<Visit>(visit));
}

// A string, as a view into the document where it has no escapes (stage one has checked
// its UTF-8 and control characters), else unescaped into the parser's buffer.
std::string_view text(od::value& value) {
    // The token runs from the opening quote to the closing one and any spaces after it.
    const std::string_view token = value.raw_json_token();
    if (token.empty() || token.front() != '"') {
        unsure();
    }
    const std::size_t close = token.back() == '"' ? token.size() - 1 : token.find_last_of('"');
    const std::string_view inner = token.substr(1, close - 1);
    if (!hasBackslash(inner)) {
        // Stepped over all the same: a value left unread is skipped by the iterator, which
        // takes a string with a colon after it for a key and skips on to the next brace,
        // so that `"worst":"ok":"x"},"error":…` would read as one object.
        (void)take(value.get_raw_json_string());
        return inner;
    }
    return take(value.get_string());
}

[[gnu::always_inline]] inline bool boolean(od::value& value) {
    return take(value.get_bool());
}

// A whole number in the signed 64-bit range, classed as the tree decoder's parse does.
std::int64_t int64(od::value& value) {
    const od::number number = take(value.get_number());
    if (number.get_number_type() != od::number_type::signed_integer) {
        unsure();
    }
    return number.get_int64();
}

class Pass {
public:
    explicit Pass(SnapshotArena& arena, std::size_t size)
        : arena_(arena), mostServers_(size / leastServerBytes + 1) {}

    void read(od::document& document, Fleet& fleet) {
        readObject(take(document.get_object()), fleetMembers, [&](FleetField field, od::value& v) {
            switch (field) {
            case FleetField::hub:
                readHub(v, fleet.hub);
                break;
            case FleetField::agents:
                readServers(v, fleet.agents);
                break;
            case FleetField::autoActions:
                readList(v, autoActs_, fleet.autoActions.emplace(), &Pass::readAutoAct);
                break;
            }
        });
        const char* rest = nullptr; // anything after the snapshot
        if (document.current_location().get(rest) != simdjson::OUT_OF_BOUNDS) {
            unsure();
        }
        arena_.finish();
    }

private:
    // The servers, each read straight into its place in the arena: the list that makes
    // most of a snapshot, and whose count comes only at its end.
    void readServers(od::value& value, Records<Fleet::Agent>& out) {
        Fleet::Agent* const agents = arena_.beginList<Fleet::Agent>(mostServers_);
        std::size_t count = 0;
        for (auto item : take(value.get_array())) {
            if (count == mostServers_) {
                unsure(); // more servers than the bytes can hold: never a sound snapshot
            }
            readAgent(ok(item), *new (agents + count) Fleet::Agent());
            ++count;
        }
        arena_.endList(out, count);
    }

    // Reads each item into the scratch list, then the list into its place in the arena,
    // which wants the count first.
    template <class T>
    void readList(od::value& value, List<T>& scratch, Records<T>& out,
                  void (Pass::*readOne)(od::value&, T&)) {
        scratch.clear();
        for (auto item : take(value.get_array())) {
            (this->*readOne)(ok(item), scratch.emplace_back());
        }
        T* const records = arena_.put(out, scratch.size());
        std::uninitialized_copy(scratch.begin(), scratch.end(), records);
    }

    void readHub(od::value& value, Fleet::Hub& hub) {
        readObject(value, hubMembers, [&](HubField field, od::value& v) {
            arena_.put(field == HubField::name ? hub.name : hub.version, text(v));
        });
    }

    void readProblem(od::value& value, Fleet::Problem& problem) {
        readObject(value, problemMembers, [&](ProblemField field, od::value& v) {
            switch (field) {
            case ProblemField::pack:
                arena_.putWord(problem.pack, text(v));
                break;
            case ProblemField::check:
                arena_.putWord(problem.check, text(v));
                break;
            case ProblemField::instance:
                arena_.put(problem.instance, text(v));
                break;
            case ProblemField::verdict:
                arena_.putWord(problem.verdict, text(v));
                break;
            case ProblemField::text:
                arena_.put(problem.text, text(v));
                break;
            case ProblemField::since:
                problem.since = int64(v);
                break;
            }
        });
    }

    void readReach(od::value& value, Boxed<Fleet::Reach>& out) {
        Fleet::Reach& reach = arena_.put(out);
        readObject(value, reachMembers, [&](ReachField field, od::value& v) {
            arena_.putWord(field == ReachField::why ? reach.why : reach.by, text(v));
        });
    }

    void readAgent(od::value& value, Fleet::Agent& agent) {
        readObject(value, agentMembers, [&](AgentField field, od::value& v) {
            switch (field) {
            case AgentField::name:
                arena_.put(agent.name, text(v));
                break;
            case AgentField::reachable:
                agent.reachable = boolean(v);
                break;
            case AgentField::locked:
                agent.locked = boolean(v);
                break;
            case AgentField::worst:
                arena_.putWord(agent.worst, text(v));
                break;
            case AgentField::error:
                arena_.putWord(agent.error, text(v));
                break;
            case AgentField::problems:
                readList(v, problems_, agent.problems, &Pass::readProblem);
                break;
            case AgentField::reach:
                readReach(v, agent.reach);
                break;
            }
        });
    }

    void readAutoAct(od::value& value, Fleet::AutoAct& action) {
        readObject(value, autoActMembers, [&](AutoActField field, od::value& v) {
            switch (field) {
            case AutoActField::id:
                action.id = int64(v);
                break;
            case AutoActField::server:
                arena_.put(action.server, text(v));
                break;
            case AutoActField::text:
                arena_.putWord(action.text, text(v));
                break;
            case AutoActField::action:
                arena_.putWord(action.action, text(v));
                break;
            case AutoActField::state:
                arena_.putWord(action.state, text(v));
                break;
            case AutoActField::error:
                arena_.putWord(action.error, text(v));
                break;
            }
        });
    }

    // The fewest bytes a server takes in a snapshot: its four required members, with
    // empty texts and no problems, and the comma after it.
    static constexpr std::size_t leastServerBytes =
        std::string_view(R"({"name":"","reachable":true,"worst":"","problems":[]},)").size();

    SnapshotArena& arena_;
    std::size_t mostServers_;
    List<Fleet::Problem> problems_;
    List<Fleet::AutoAct> autoActs_;
};

void releaseIfLarge(ThreadBuffers& mine) {
    if (mine.parser.capacity() > JsonObject::keptCapacity) {
        mine.parser = od::parser();
    }
    if (mine.copy.capacity() > JsonObject::keptCapacity) {
        mine.copy = std::string();
    }
}

bool decode(std::string_view bytes, bool padded, Fleet& out) {
    ThreadBuffers& mine = buffers();
    simdjson::padded_string_view json;
    if (padded) {
        json = simdjson::padded_string_view(bytes.data(), bytes.size(),
                                            bytes.size() + simdjson::SIMDJSON_PADDING);
    } else {
        mine.copy.reserve(bytes.size() + simdjson::SIMDJSON_PADDING);
        mine.copy.assign(bytes);
        json =
            simdjson::padded_string_view(mine.copy.data(), mine.copy.size(), mine.copy.capacity());
    }
    try {
        od::document document = take(mine.parser.iterate(json));
        Fleet fleet;
        Pass pass(FleetReader::startArena(fleet, bytes.size()), bytes.size());
        pass.read(document, fleet);
        out = std::move(fleet);
        releaseIfLarge(mine);
        return true;
    } catch (const Unsure&) {
        releaseIfLarge(mine);
        return false;
    }
}

void releaseBuffers() noexcept {
    ThreadBuffers& mine = buffers();
    mine.parser = od::parser();
    mine.copy = std::string();
}

} // namespace

extern const DecoderKernel::Build build{MORROWLAMP_TEXT(MORROWLAMP_KERNEL),
                                        builtForKernel ? &decode : nullptr, &releaseBuffers};

} // namespace morrowlamp::MORROWLAMP_KERNEL
