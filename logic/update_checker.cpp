/*
 * Looks for a newer release on the product site, on a timer and on request, and keeps the last one
 * found for the menu to open. Both ways in go through one asynchronous look, whose answer returns
 * to a single handler; the `quiet` flag carried along decides between a notification and a dialog.
 * The newest find and the time of the last answer live in memory only, so a restart begins with
 * neither.
 */
#include "logic/update_checker.h"

#include "logic/notification_target.h"

#include <QPointer>
#include <utility>

namespace morrowlamp {

namespace {

// Why a look on request failed, for its alert.
std::string reason(const Updates::Failure& failure) {
    // A refusal with status 503 reads "HTTP 503"; one without a positive status falls back to the
    // error's message.
    if (const auto* hubError = std::get_if<HubError>(&failure)) {
        // The site's own name says nothing the title does not: its status does.
        return hubError->kind() == HubError::Kind::refused && hubError->status() > 0
                   ? std::string("HTTP ").append(std::to_string(hubError->status()))
                   : hubError->message();
    }
    if (const auto* lost = std::get_if<TransportFailure>(&failure)) {
        return lost->description;
    }
    return std::get<DecodeError>(failure).message();
}

} // namespace

UpdateChecker::UpdateChecker(Needs needs, QObject* parent)
    : QObject(parent), needs_(std::move(needs)) {}

void UpdateChecker::start() {
    check(true);
    // The callback may run after this object is destroyed; the QPointer is null by then and the
    // tick is dropped.
    const QPointer<UpdateChecker> self(this);
    timer_ = needs_.timers.repeat(interval, [self] {
        if (self) {
            self->tick();
        }
    });
}

void UpdateChecker::tick() {
    // With a 6-hour interval and a 23-hour gate, the ticks at 6, 12 and 18 hours after an answer
    // stop here and the one at 24 goes through.
    if (lastCheck_ && needs_.clock.now() - *lastCheck_ < gate) {
        return;
    }
    check(true);
}

void UpdateChecker::check(bool quiet) {
    const std::string current = needs_.version;
    const QPointer<UpdateChecker> self(this);
    Updates::check(
        current, *needs_.transport,
        [self, quiet, current](Updates::Result result) {
            if (self) {
                self->checked(quiet, current, std::move(result));
            }
        },
        needs_.site);
}

void UpdateChecker::checked(bool quiet, const std::string& current, Updates::Result result) {
    if (!result) {
        if (!quiet) {
            needs_.dialogs.alert(t("Could not check for updates"),
                                 t("{site} did not answer: {why}",
                                   {{"site", needs_.site.host}, {"why", reason(result.error())}}));
        }
        // `lastCheck_` stays as it was, so a failed look does not hold back the next tick, and a
        // version found earlier can still be opened.
        return;
    }
    lastCheck_ = needs_.clock.now();
    const std::optional<Latest>& found = *result;
    // Must be worked out before `update_` is overwritten: the same version found twice is then
    // announced once.
    const bool fresh = found && (!update_ || !(*update_ == *found));
    update_ = found;
    // A look on request has already stored its find, so a later quiet look does not notify of it
    // again.
    if (!quiet) {
        answer(found, current);
        return;
    }
    if (found && fresh) {
        const auto notes = found->notesFor(needs_.text.lang());
        needs_.post({t("Morrowlamp {version} is available", {{"version", found->version}}),
                     notes ? *notes : t("You have {version}.", {{"version", current}}), false,
                     NotificationTarget{std::nullopt, std::nullopt, true}.payload()});
    }
}

void UpdateChecker::answer(const std::optional<Latest>& latest, const std::string& current) {
    if (!latest) {
        needs_.dialogs.alert(t("Morrowlamp is up to date"),
                             t("You have {version}, the newest version.", {{"version", current}}));
        return;
    }
    std::string informative = t("You have {version}.", {{"version", current}});
    if (const auto notes = latest->notesFor(needs_.text.lang()); notes && !notes->empty()) {
        informative += "\n\n" + *notes;
    }
    const int chosen =
        needs_.dialogs.ask(t("Morrowlamp {version} is available", {{"version", latest->version}}),
                           informative, {t("Download"), t("Later")});
    // The index follows the order of the buttons passed above: 0 is "Download".
    if (chosen == 0) {
        needs_.browsers.open(latest->url, std::nullopt);
    }
}

std::string UpdateChecker::t(std::string_view key, const L10n::Values& values) const {
    return needs_.text.t(key, values);
}

void UpdateChecker::openUpdate(const std::string& activationToken) {
    if (update_) {
        needs_.browsers.open(update_->url, std::nullopt, activationToken);
    }
}

} // namespace morrowlamp
