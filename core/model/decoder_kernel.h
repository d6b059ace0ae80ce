#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morrowlamp {

struct Fleet;

// One build of the single-pass snapshot decoder, compiled for one of simdjson's
// kernels (the instruction sets of a family of CPUs). The program holds one per kernel
// its architecture has; the one for the CPU it runs on is chosen once, at first use.
class DecoderKernel {
public:
    // What one build offers: a decode that fills `out` and says true, or says false,
    // leaving `out` alone, for anything it cannot vouch for (the tree decoder then
    // answers); and a way to give back the buffers its parser keeps on this thread.
    struct Build {
        std::string_view name;
        bool (*decode)(std::string_view bytes, bool padded, Fleet& out);
        void (*releaseBuffers)() noexcept;
    };

    // Names the tests give MORROWLAMP_DECODER_KERNEL, besides a kernel's.
    static constexpr std::string_view treeName = "tree";

    explicit DecoderKernel(const Build& build) noexcept : build_(&build) {}

    std::string_view name() const noexcept { return build_->name; }
    // `padded`: SIMDJSON_PADDING readable bytes follow the text, which spares a copy.
    bool decode(std::string_view bytes, bool padded, Fleet& out) const {
        return build_->decode(bytes, padded, out);
    }
    void releaseBuffers() const noexcept { build_->releaseBuffers(); }

    // The kernels built into the program that this CPU runs, best first.
    static std::vector<DecoderKernel> available();

    // The kernel decoding uses, or none for the tree decoder alone. It is the one
    // simdjson chose for this CPU, unless MORROWLAMP_DECODER_KERNEL (for tests) names
    // another this CPU runs, or "tree"; a forced kernel is simdjson's choice too, so that
    // all of decoding runs on it.
    static const std::optional<DecoderKernel>& active();
    // How the choice was made, for the debug log and `--version`: "icelake", or
    // "fallback (forced by MORROWLAMP_DECODER_KERNEL)", and so on.
    static const std::string& activeDescription();

private:
    const Build* build_;
};

} // namespace morrowlamp
