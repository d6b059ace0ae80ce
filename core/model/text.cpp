#include "core/model/text.h"

#include <ostream>

namespace morrowlamp {

std::ostream& operator<<(std::ostream& out, const Text& text) {
    return out << text.view();
}

} // namespace morrowlamp
