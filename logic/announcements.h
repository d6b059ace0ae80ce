#pragma once

#include "core/model/change.h"
#include "core/text/l10n.h"
#include "logic/notification_kind.h"
#include "services/notifier.h"

#include <functional>
#include <vector>

namespace morrowlamp {

// What the user is told of a batch of changes: one notification for each change of a
// kind they want, or, from five such changes on, one that counts them (the menu lists
// them). Pure: the caller posts them.
std::vector<Notification> announcements(const std::vector<Change>& changes,
                                        const std::function<bool(const NotificationKind&)>& wanted,
                                        const L10n& text);

} // namespace morrowlamp
