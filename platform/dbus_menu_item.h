#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace morrowlamp {

// One entry of the menu as exported over D-Bus (com.canonical.dbusmenu), in the
// panel's terms: Qt strings, icons as names or PNG bytes. The logic's MenuEntry says what
// the menu holds; PanelStatusView turns each into one of these.
struct DBusMenuItem {
    bool separator = false;
    QString label; // literal text: never a mnemonic
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    QString iconName;    // a theme icon, or
    QByteArray iconPng;  // an image of our own
    QString shortcut;    // one letter, pressed with Control
    QString description; // for assistive technology, when the label and icon do not say it
    std::function<void()> activate;
    std::vector<DBusMenuItem> children;
};

} // namespace morrowlamp
