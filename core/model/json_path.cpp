/*
 * Recurses up the parent pointers to the root and appends steps on the way back, so every ancestor
 * path must still be alive when text runs.
 */
#include "core/model/json_path.h"

namespace morrowlamp {

std::string JsonPath::text() const {
    if (parent_ == nullptr) {
        return "the top level";
    }
    std::string out;
    append(out);
    return out;
}

void JsonPath::append(std::string& out) const {
    if (parent_ == nullptr) {
        return;
    }
    parent_->append(out);
    if (isElement_) {
        out += '[';
        out += std::to_string(index_);
        out += ']';
        return;
    }
    if (!out.empty()) {
        out += '.';
    }
    out += key_;
}

} // namespace morrowlamp
