#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace morrowlamp {

// One entry of a menu exported to the panel, in the panel's own terms.
struct MenuItem {
    bool separator = false;
    QString label; // literal text: never a mnemonic
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    QString iconName;   // a theme icon, or
    QByteArray iconPng; // an image of our own
    QString shortcut;   // one letter, pressed with Control
    std::function<void()> activate;
    std::vector<MenuItem> children;
};

} // namespace morrowlamp
