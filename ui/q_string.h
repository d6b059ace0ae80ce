#pragma once

#include <QString>
#include <string>

namespace morrowlamp {

// The logic and the core speak UTF-8 std::string; the widgets want QString.
inline QString q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace morrowlamp
