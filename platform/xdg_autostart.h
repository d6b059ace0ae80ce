#pragma once

#include "platform/login_item.h"

#include <QString>

namespace morrowlamp {

// The login item as an XDG autostart entry, <config>/autostart/<application id>.desktop.
// It is enabled when the file exists, is not Hidden=true and does not say
// X-GNOME-Autostart-enabled=false, as the desktops read it.
class XdgAutostart : public LoginItem {
public:
    // `folder`: the autostart folder; `program`: what the entry starts.
    XdgAutostart(QString folder, QString program);
    // $XDG_CONFIG_HOME/autostart (or ~/.config/autostart), starting this program.
    static XdgAutostart forThisProgram();

    bool enabled() const override;
    bool enable() override;
    bool disable() override;

    QString entryPath() const;

private:
    QString folder_;
    QString program_;
};

} // namespace morrowlamp
