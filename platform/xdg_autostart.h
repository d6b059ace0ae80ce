#pragma once

#include "services/login_item.h"

#include <QFileSystemWatcher>
#include <QString>
#include <memory>
#include <optional>

namespace morrowlamp {

// The login item as an XDG autostart entry, <config>/autostart/<application id>.desktop.
// It is enabled when the file exists, is not Hidden=true and does not say
// X-GNOME-Autostart-enabled=false, as the desktops read it. The state is read once and
// again only when the entry or its folder changes: the menu asks at every opening.
class XdgAutostart : public LoginItem {
public:
    // `folder`: the autostart folder; `program`: what the entry starts.
    XdgAutostart(QString folder, QString program);
    ~XdgAutostart() override;
    // Its watcher calls back into it: it stays where it was made.
    XdgAutostart(XdgAutostart&&) = delete;
    XdgAutostart& operator=(XdgAutostart&&) = delete;
    // $XDG_CONFIG_HOME/autostart (or ~/.config/autostart), starting this program.
    static XdgAutostart forThisProgram();

    bool enabled() const override;
    bool enable() override;
    bool disable() override;

    QString entryPath() const;

    // How many times the entry was read from disk.
    int reads() const noexcept { return reads_; }

private:
    bool read() const;
    // Watches whatever of the entry, its folder and the folder above exists now.
    void watch() const;

    QString folder_;
    QString program_;
    mutable std::optional<bool> enabled_;
    mutable std::unique_ptr<QFileSystemWatcher> watcher_;
    mutable int reads_ = 0;
};

} // namespace morrowlamp
