#pragma once

#include "core/model/unicode_text.h"
#include "core/model/verdict.h"

#include <string>

namespace morrowlamp {

// One summary line of the menu: a server and what ails it.
struct Line {
    std::string server;
    Verdict verdict; // down, bad or warn
    std::string text;

    friend bool operator==(const Line& a, const Line& b) {
        return UnicodeText::equal(a.server, b.server) && a.verdict == b.verdict &&
               UnicodeText::equal(a.text, b.text);
    }
};

} // namespace morrowlamp
