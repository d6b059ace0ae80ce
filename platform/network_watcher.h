#pragma once

#include <QNetworkInformation>
#include <QObject>
#include <QString>

namespace morrowlamp {

// Tells when the network comes back (the system's reachability turning to online) or
// moves to another medium while online (the default route changed, from cable to
// Wi-Fi, say): a long poll open on the old network may never end, and what changed
// meanwhile was missed. Through Qt's network information (NetworkManager, or GLib's
// network monitor); where no backend runs, nothing is ever said and nothing fails.
class NetworkWatcher : public QObject {
    Q_OBJECT

public:
    // `backend`: one of Qt's backends by name; empty for any that follows reachability.
    explicit NetworkWatcher(const QString& backend = {}, QObject* parent = nullptr);

    // Whether a backend is watching.
    bool watching() const noexcept { return watching_; }

    // Online now, and not before.
    static bool cameBack(QNetworkInformation::Reachability before,
                         QNetworkInformation::Reachability now);

Q_SIGNALS:
    void back();

private:
    bool watching_ = false;
    QNetworkInformation::Reachability last_ = QNetworkInformation::Reachability::Unknown;
};

} // namespace morrowlamp
