#pragma once

#include "core/hub/hub_client.h"
#include "core/text/l10n.h"
#include "logic/announcer.h"
#include "logic/hubs.h"
#include "logic/pairing_call.h"
#include "logic/status_presenter.h"
#include "services/app_services.h"

#include <QObject>
#include <optional>
#include <string>

namespace morrowlamp {

// The pairing window as the application opens it: with which address, trusting what
// was trusted for the hubs paired; and what follows a pairing the hub granted: kept by
// the hubs, said in a notification, or the window told why it was not.
class PairingFlow : public QObject {
    Q_OBJECT

public:
    struct Needs {
        const AppServices& services;
        const L10n& text;
        Hubs& hubs;
        StatusPresenter& presenter;
        Announcer& announcer;
    };

    explicit PairingFlow(Needs needs, QObject* parent = nullptr);

    // At start: with no hub paired, the window, with the address `offered` (`--hub`)
    // filled in, and the keyring asked how it stands; else the window for an offered
    // hub not paired, and each hub's token asked for: a hub whose keyring holds none is
    // paired again.
    void launch(const std::optional<std::string>& offered, const std::string& activationToken);
    // The program was started again, with `--hub` or without: the window for that hub
    // when it is not paired (with none paired, its address filled in); else the window
    // when a pairing is due, or what the menu shows. A pairing is never replaced from
    // here.
    void activate(const std::optional<std::string>& hub, const std::string& activationToken);

    // The window, with the address offered, else that of a hub to pair again (refused,
    // or its token gone); else none, to pair a further hub.
    void show(const std::string& activationToken = {});
    // Whether a pairing is wanted: none holds, or a hub is to be paired again.
    bool due() const;
    // The window, with `address` filled in; brought to the front with the token given,
    // else the one the panel gave.
    void open(const std::string& address, const std::string& activationToken = {});
    // Keeps a pairing the hub granted; `stored` hears whether it holds, or why not.
    void keep(const std::string& base, const HubClient::Paired& answer,
              const std::string& trustedCertificate = {}, PairRequest::Stored stored = {});

private:
    // Fills in the offered address when none is paired; opens the window for it when
    // that hub is not paired while others are. True when the window is to come for it.
    bool takeOffer(const std::string& hub, const std::string& activationToken);
    // The address of the first hub to pair again: refused, or without its token.
    std::optional<std::string> toPairAgain() const;
    void kept(const std::string& base, const HubClient::Paired& answer,
              const std::optional<Pairing::Unkept>& unkept, const PairRequest::Stored& stored);

    Needs needs_;
};

} // namespace morrowlamp
