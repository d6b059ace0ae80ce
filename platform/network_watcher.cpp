/*
 * Turns two events of Qt's network information into one back() signal. Both handlers share last_:
 * reachability changes update it, medium changes only read it.
 */
#include "platform/network_watcher.h"

namespace morrowlamp {

using Reachability = QNetworkInformation::Reachability;

NetworkWatcher::NetworkWatcher(const QString& backend, QObject* parent) : QObject(parent) {
    watching_ =
        backend.isEmpty()
            ? QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)
            : QNetworkInformation::loadBackendByName(backend);
    QNetworkInformation* information = QNetworkInformation::instance();
    if (!watching_ || information == nullptr) {
        watching_ = false;
        return;
    }
    // Without this first reading, last_ would stay Unknown and a medium change while already
    // online would go unreported.
    last_ = information->reachability();
    connect(information, &QNetworkInformation::reachabilityChanged, this, [this](Reachability now) {
        const Reachability before = last_;
        last_ = now;
        if (cameBack(before, now)) {
            Q_EMIT back();
        }
    });
    connect(information, &QNetworkInformation::transportMediumChanged, this, [this] {
        // While offline a medium change stays silent; the later turn to Online reports it.
        if (last_ == Reachability::Online) {
            Q_EMIT back();
        }
    });
}

bool NetworkWatcher::cameBack(Reachability before, Reachability now) {
    return now == Reachability::Online && before != Reachability::Online;
}

} // namespace morrowlamp
