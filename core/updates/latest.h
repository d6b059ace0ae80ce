#pragma once

#include "core/model/decode_error.h"
#include "core/model/expected.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace morrowlamp {

// The product site's update manifest: the newest version, where to get it, and
// release notes by language.
struct Latest {
    std::string version;
    std::string url;
    std::optional<std::map<std::string, std::string>> notes;

    // The notes in that language, else the English ones, else nothing. (The manifest's
    // `notes(lang)`; C++ does not let a member function share the field's name.)
    std::optional<std::string> notesFor(std::string_view lang) const;

    // {"version": text, "url": an address, "notes": {code: text, …} or absent/null}.
    static Expected<Latest, DecodeError> decode(std::string_view body);

    bool operator==(const Latest&) const = default;
};

} // namespace morrowlamp
