#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morrowlamp {

// Where a value sits in a JSON document, built on the stack as a reader descends
// and spelled out only when something there is wrong ("agents[3].problems[0]").
class JsonPath {
public:
    JsonPath() = default;

    JsonPath member(std::string_view key) const { return JsonPath(this, key, 0, false); }
    JsonPath element(std::size_t index) const { return JsonPath(this, {}, index, true); }

    // "the top level" for the document itself.
    std::string text() const;

private:
    JsonPath(const JsonPath* parent, std::string_view key, std::size_t index, bool isElement)
        : parent_(parent), key_(key), index_(index), isElement_(isElement) {}

    void append(std::string& out) const;

    const JsonPath* parent_ = nullptr;
    std::string_view key_;
    std::size_t index_ = 0;
    bool isElement_ = false;
};

} // namespace morrowlamp
