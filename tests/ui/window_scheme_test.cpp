// The windows' palette for the desktop's light or dark preference.
#include "ui/contrast.h"
#include "ui/window_scheme.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using Scheme = AppearancePortal::ColorScheme;

// A dark preference over a light platform must yield a dark palette; over a dark platform it must
// yield none, so the platform's own stays. No preference yields none over either.
TEST(WindowScheme, APaletteOfTheSchemeOnlyWhereThePlatformsDisagrees) {
    const QPalette platformLight = WindowScheme::light();
    const QPalette platformDark = WindowScheme::dark();
    const struct {
        Scheme scheme;
        // A reference, so the palettes it binds to must outlive the table; both are locals of the
        // test.
        const QPalette& platform;
        std::optional<bool> darkTaken; // none: the platform's stays
    } cases[] = {
        {Scheme::dark, platformLight, true},
        {Scheme::dark, platformDark, std::nullopt},
        {Scheme::light, platformDark, false},
        {Scheme::light, platformLight, std::nullopt},
        {Scheme::noPreference, platformDark, std::nullopt},
        {Scheme::noPreference, platformLight, std::nullopt},
    };
    for (const auto& [scheme, platform, darkTaken] : cases) {
        const auto taken = WindowScheme::paletteFor(scheme, platform);
        // Asserted rather than expected: a palette where none is due would otherwise reach the
        // dereference of an empty darkTaken below.
        ASSERT_EQ(taken.has_value(), darkTaken.has_value()) << static_cast<int>(scheme);
        if (taken) {
            EXPECT_EQ(WindowScheme::isDark(*taken), *darkTaken);
        }
    }
}

// Every role that carries text is readable on its background, in both.
TEST(WindowScheme, EachPalettesTextIsReadable) {
    // Text role first, its ground second. Text appears twice because it has to read on both Base
    // and AlternateBase.
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::WindowText, QPalette::Window},
        {QPalette::Text, QPalette::Base},
        {QPalette::Text, QPalette::AlternateBase},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::HighlightedText, QPalette::Highlight},
        {QPalette::Link, QPalette::Base},
        {QPalette::PlaceholderText, QPalette::Base},
        {QPalette::ToolTipText, QPalette::ToolTipBase},
    };
    for (const bool dark : {true, false}) {
        const QPalette palette = dark ? WindowScheme::dark() : WindowScheme::light();
        // Ties isDark to the two builders; the test above judges the palette taken by isDark
        // alone.
        EXPECT_EQ(WindowScheme::isDark(palette), dark);
        for (const auto& [text, ground] : pairs) {
            // Measured in the Active group; a ratio of exactly 4.5 passes.
            EXPECT_GE(Contrast::ratio(palette.color(QPalette::Active, text),
                                      palette.color(QPalette::Active, ground)),
                      4.5)
                << (dark ? "dark " : "light ") << text << " on " << ground;
        }
        // Disabled text has a lower floor, 3.0 against 4.5, checked once per palette for
        // WindowText on Window.
        EXPECT_GE(Contrast::ratio(palette.color(QPalette::Disabled, QPalette::WindowText),
                                  palette.color(QPalette::Disabled, QPalette::Window)),
                  3.0)
            << (dark ? "dark" : "light");
    }
}

} // namespace
} // namespace morrowlamp
