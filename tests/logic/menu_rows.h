#pragma once

#include "services/menu_entry.h"

#include <string>
#include <vector>

namespace morrowlamp::testing {

// The menu as short rows: "-" for a separator, "title" for an entry, with "[x]" for a
// check mark, "(off)" for a disabled one, "^k" for a shortcut, ">" for a submenu.
inline std::vector<std::string> rows(const std::vector<MenuEntry>& menu) {
    std::vector<std::string> out;
    for (const auto& entry : menu) {
        if (entry.separator) {
            out.push_back("-");
            continue;
        }
        std::string row = entry.title;
        if (entry.checkable) {
            row += entry.checked ? " [x]" : " [ ]";
        }
        if (!entry.enabled) {
            row += " (off)";
        }
        if (!entry.shortcut.empty()) {
            row += " ^" + entry.shortcut;
        }
        if (!entry.submenu.empty()) {
            row += " >";
        }
        out.push_back(row);
    }
    return out;
}

} // namespace morrowlamp::testing
