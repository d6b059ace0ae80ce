#pragma once

#include <functional>
#include <string>
#include <vector>

namespace morrowlamp {

// One entry of the status menu, as the application builds it every time the menu
// opens; the status item shows it with its own toolkit.
struct MenuEntry {
    enum class Image { none, yellowDot, redDot, greyDot, download, application };

    bool separator = false;
    std::string title; // shown literally: never a mnemonic, never markup
    std::function<void()> action;
    bool enabled = false;
    bool checkable = false;
    bool checked = false;
    std::string shortcut; // one lower-case letter, with the usual modifier
    Image image = Image::none;
    std::string icon; // for Image::application: the application's icon
    // What the image says, in words, for assistive technology: a dot's severity.
    std::string description;
    std::vector<MenuEntry> submenu;

    static MenuEntry line() {
        MenuEntry entry;
        entry.separator = true;
        return entry;
    }
};

} // namespace morrowlamp
