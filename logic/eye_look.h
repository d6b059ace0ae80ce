#pragma once

#include "core/text/l10n.h"
#include "logic/hub_section.h"
#include "services/status_view.h"

#include <optional>
#include <vector>

namespace morrowlamp {

// The eye for the hubs; none to leave it as it is (the first read still under way).
// With one hub: its pupil and count, grey while it cannot be read. With several: the
// worst pupil and the sum of the counts; while any hub cannot be read, the pupil is
// grey and " ?" follows the count, and the tooltip gives each hub's heading.
std::optional<IconLook> eyeLook(const std::vector<HubSection>& hubs, const L10n& text);

} // namespace morrowlamp
