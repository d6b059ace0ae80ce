/*
 * Settles which compiled decoder the program uses, or that it uses none and leaves decoding to the
 * tree decoder. available() narrows the linked builds to those that have a decode and that the CPU
 * runs, choose() picks from these by the environment variable or by simdjson's own selection, and
 * choice() keeps the result. active() and activeDescription() read that one result, so they agree
 * with each other, and a later change of the variable has no effect.
 */
#include "core/model/decoder_kernel.h"

#include <array>
#include <cstdlib>
#include <simdjson.h>
#include <span>
#include <utility>

// Each kernel's build of the single pass (fleet_on_demand.cpp), where the build system
// made them (MORROWLAMP_DECODER_KERNELS); a decode left empty when the compiler's flags
// made that build another kernel's.
#if MORROWLAMP_DECODER_KERNELS
namespace morrowlamp::icelake {
extern const DecoderKernel::Build build;
}
namespace morrowlamp::haswell {
extern const DecoderKernel::Build build;
}
namespace morrowlamp::westmere {
extern const DecoderKernel::Build build;
}
namespace morrowlamp::fallback {
extern const DecoderKernel::Build build;
}
#endif

namespace morrowlamp {

namespace {

std::span<const DecoderKernel::Build* const> builds() {
#if MORROWLAMP_DECODER_KERNELS
    static const std::array<const DecoderKernel::Build*, 4> all{&icelake::build, &haswell::build,
                                                                &westmere::build, &fallback::build};
    return all;
#else
    return {};
#endif
}

// Null both when simdjson has no kernel of that name and when the CPU lacks the instructions it
// needs.
const simdjson::implementation* runnable(std::string_view name) {
    const auto* implementation = simdjson::get_available_implementations()[name];
    return implementation != nullptr && implementation->supported_by_runtime_system()
               ? implementation
               : nullptr;
}

struct Choice {
    std::optional<DecoderKernel> kernel;
    std::string description;
};

Choice choose() {
    const auto kernels = DecoderKernel::available();
    const auto find = [&](std::string_view name) -> std::optional<DecoderKernel> {
        for (const auto& kernel : kernels) {
            if (kernel.name() == name) {
                return kernel;
            }
        }
        return std::nullopt;
    };
    const char* forced = std::getenv("MORROWLAMP_DECODER_KERNEL");
    std::string note;
    // An empty value counts as unset.
    if (forced != nullptr && *forced != '\0') {
        const std::string_view name = forced;
        // Returns before simdjson's active implementation is assigned, so that choice stays as it
        // was.
        if (name == DecoderKernel::treeName) {
            return {std::nullopt, "tree (forced by MORROWLAMP_DECODER_KERNEL)"};
        }
        if (auto kernel = find(name)) {
            // find() searches only kernels that passed runnable() in available(), so the pointer
            // stored here is not null.
            simdjson::get_active_implementation() = runnable(name);
            return {kernel, std::string(name) + " (forced by MORROWLAMP_DECODER_KERNEL)"};
        }
        // An unusable name is not fatal: selection goes on as if nothing were forced, and the note
        // is appended to the description, as in "haswell (MORROWLAMP_DECODER_KERNEL=abc ignored:
        // ...)".
        note = " (MORROWLAMP_DECODER_KERNEL=" + std::string(name) +
               " ignored: not a kernel this program has and this CPU runs)";
    }
    // A copy: newer simdjson gives the name as a string by value, which a view would
    // outlive.
    const std::string chosen(simdjson::get_active_implementation()->name());
    if (auto kernel = find(chosen)) {
        return {kernel, std::string(chosen) + note};
    }
    return {std::nullopt,
            "tree (no single-pass build for simdjson's " + std::string(chosen) + " kernel)" + note};
}

const Choice& choice() {
    // A function-local static is initialised once even when several threads arrive together, and
    // it keeps the references returned by active() and activeDescription() valid.
    static const Choice made = choose();
    return made;
}

} // namespace

std::vector<DecoderKernel> DecoderKernel::available() {
    std::vector<DecoderKernel> kernels;
    for (const Build* build : builds()) {
        if (build->decode != nullptr && runnable(build->name) != nullptr) {
            kernels.emplace_back(*build);
        }
    }
    return kernels;
}

const std::optional<DecoderKernel>& DecoderKernel::active() {
    return choice().kernel;
}

const std::string& DecoderKernel::activeDescription() {
    return choice().description;
}

} // namespace morrowlamp
