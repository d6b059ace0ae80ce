#pragma once

#include "core/model/change.h"
#include "core/model/change_list.h"
#include "core/text/l10n.h"
#include "logic/notification_kind.h"
#include "services/notifier.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace morrowlamp {

// What the user is told of a batch of changes: one notification for each change of a
// kind they want, or, from `summaryFrom` such changes on (five; two for what a read
// after a wake or a long absence found at once), one that counts them (the menu lists
// them). A change of a `muted` server counts for nothing. Pure: the caller posts them.
inline constexpr std::size_t summaryFrom = 5;
inline constexpr std::size_t summaryFromAfterAbsence = 2;
using WantedKind = std::function<bool(const NotificationKind&)>;
using IsMuted = std::function<bool(std::string_view server)>;
std::vector<Notification> announcements(const ChangeList& changes, const WantedKind& wanted,
                                        const L10n& text, std::size_t from = summaryFrom,
                                        const IsMuted& muted = nullptr);
// How many of `changes` are of a kind wanted and of a server not muted.
std::size_t counted(const ChangeList& changes, const WantedKind& wanted,
                    const IsMuted& muted = nullptr);
// A change's title as its notification and the recent changes give it, its server's
// name as views show it: "db1: bad".
std::string titleOf(const Change& change, const L10n& text);
// The one notification that says the server of `change` keeps changing: `changes` of
// them within the rule's minutes.
Notification flappingOf(const Change& change, std::size_t changes, const L10n& text);
// The one notification that counts `changes` changes.
Notification summaryOf(std::size_t changes, const L10n& text);

} // namespace morrowlamp
