/*
 * Picks a replacement palette when the desktop's light or dark preference disagrees with the
 * palette the platform gave. paletteFor() judges the platform's palette by its window colour and
 * returns dark(), light() or nothing, where nothing means that the platform's palette fits. Both
 * palettes are small colour tables that paletteOf() spreads over Qt's roles. No state is kept, and
 * applying the result is left to the caller.
 */
#include "ui/window_scheme.h"

#include <QColor>

namespace morrowlamp {

namespace {

// The tables below name these fields in the order declared here, as C++ requires, so a new field
// needs the same place in both. One left out of a table is an invalid QColor.
struct Colors {
    QColor window, text, base, alternate, button, highlight, highlighted, link, placeholder,
        disabled, light, mid, dark, shadow;
};

QPalette paletteOf(const Colors& c) {
    QPalette out;
    // setColor() with a group changes that group alone, so each role is set three times. The
    // disabled group differs just in the text on windows, fields and buttons.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        out.setColor(group, QPalette::Window, c.window);
        out.setColor(group, QPalette::WindowText, off ? c.disabled : c.text);
        out.setColor(group, QPalette::Base, c.base);
        out.setColor(group, QPalette::AlternateBase, c.alternate);
        out.setColor(group, QPalette::Text, off ? c.disabled : c.text);
        out.setColor(group, QPalette::Button, c.button);
        out.setColor(group, QPalette::ButtonText, off ? c.disabled : c.text);
        out.setColor(group, QPalette::BrightText, c.text);
        out.setColor(group, QPalette::Highlight, c.highlight);
        out.setColor(group, QPalette::HighlightedText, c.highlighted);
        out.setColor(group, QPalette::Link, c.link);
        // Some roles share a colour: visited links look like new ones, and Midlight is the same as
        // Light.
        out.setColor(group, QPalette::LinkVisited, c.link);
        out.setColor(group, QPalette::PlaceholderText, c.placeholder);
        out.setColor(group, QPalette::ToolTipBase, c.base);
        out.setColor(group, QPalette::ToolTipText, c.text);
        out.setColor(group, QPalette::Light, c.light);
        out.setColor(group, QPalette::Midlight, c.light);
        out.setColor(group, QPalette::Mid, c.mid);
        out.setColor(group, QPalette::Dark, c.dark);
        out.setColor(group, QPalette::Shadow, c.shadow);
    }
    return out;
}

} // namespace

// Lightness runs from 0 to 255, and 128 itself counts as light. The window of dark() has 53 and
// that of light() 245, so each of the two is judged as what it is called.
bool WindowScheme::isDark(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128;
}

// The base of lists and fields is darker than the window around it, and buttons are lighter. Links
// are a pale blue, to be readable on that ground.
QPalette WindowScheme::dark() {
    return paletteOf({.window = QColor(0x35, 0x35, 0x35),
                      .text = QColor(0xee, 0xee, 0xec),
                      .base = QColor(0x2d, 0x2d, 0x2d),
                      .alternate = QColor(0x3a, 0x3a, 0x3a),
                      .button = QColor(0x44, 0x44, 0x44),
                      .highlight = QColor(0x1b, 0x6a, 0xcb),
                      .highlighted = QColor(0xff, 0xff, 0xff),
                      .link = QColor(0x78, 0xae, 0xed),
                      .placeholder = QColor(0xa8, 0xa8, 0xa6),
                      .disabled = QColor(0x9a, 0x9a, 0x98),
                      .light = QColor(0x50, 0x50, 0x50),
                      .mid = QColor(0x2a, 0x2a, 0x2a),
                      .dark = QColor(0x1e, 0x1e, 0x1e),
                      .shadow = QColor(0x00, 0x00, 0x00)});
}

// The reverse of dark(): fields are lighter than the window, buttons darker, and links a deep
// blue. Highlight, highlighted text and shadow are the same in both.
QPalette WindowScheme::light() {
    return paletteOf({.window = QColor(0xf6, 0xf5, 0xf4),
                      .text = QColor(0x2e, 0x34, 0x36),
                      .base = QColor(0xff, 0xff, 0xff),
                      .alternate = QColor(0xf0, 0xf0, 0xef),
                      .button = QColor(0xed, 0xec, 0xeb),
                      .highlight = QColor(0x1b, 0x6a, 0xcb),
                      .highlighted = QColor(0xff, 0xff, 0xff),
                      .link = QColor(0x1a, 0x5f, 0xb4),
                      .placeholder = QColor(0x6e, 0x6e, 0x6c),
                      .disabled = QColor(0x70, 0x70, 0x6e),
                      .light = QColor(0xff, 0xff, 0xff),
                      .mid = QColor(0xcd, 0xc7, 0xc2),
                      .dark = QColor(0xa0, 0x9c, 0x98),
                      .shadow = QColor(0x00, 0x00, 0x00)});
}

std::optional<QPalette> WindowScheme::paletteFor(AppearancePortal::ColorScheme scheme,
                                                 const QPalette& platform) {
    using Scheme = AppearancePortal::ColorScheme;
    // A palette that is already dark is kept, so a dark theme's own colours are not replaced by
    // these.
    if (scheme == Scheme::dark && !isDark(platform)) {
        return dark();
    }
    if (scheme == Scheme::light && isDark(platform)) {
        return light();
    }
    // Either the preference and the platform agree, or there is no preference to follow.
    return std::nullopt;
}

} // namespace morrowlamp
