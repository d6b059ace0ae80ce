// Text colours that hold 4.5:1 on light and dark windows.
#include "ui/contrast.h"

#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

TEST(Contrast, RatiosAsTheGuidelinesCountThem) {
    EXPECT_NEAR(Contrast::ratio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(Contrast::ratio(Qt::white, Qt::black), 21.0, 0.01);
    EXPECT_NEAR(Contrast::ratio(QColor("#777777"), QColor("#777777")), 1.0, 0.001);
    // The pairing window's quiet lines as they were.
    EXPECT_NEAR(Contrast::ratio(QColor("#777777"), QColor("#efefef")), 3.89, 0.01);
}

TEST(Contrast, AColourIsMovedOnlyAsFarAsItTakes) {
    const struct {
        QColor wanted;
        QColor background;
    } cases[] = {
        {QColor("#777777"), QColor("#efefef")}, // placeholder grey, light window
        {QColor("#dc2626"), QColor("#efefef")}, // the error red, light
        {QColor("#dc2626"), QColor("#2d2d2d")}, // and dark
        {QColor("#6e6e6e"), QColor("#353535")}, // a dark theme's placeholder
        {QColor("#000000"), QColor("#ffffff")}, // holds already
    };
    for (const auto& c : cases) {
        const QColor got = Contrast::readable(c.wanted, c.background);
        SCOPED_TRACE(c.wanted.name().toStdString() + " on " + c.background.name().toStdString());
        EXPECT_GE(Contrast::ratio(got, c.background), 4.5);
        if (Contrast::ratio(c.wanted, c.background) >= 4.5) {
            EXPECT_EQ(got, c.wanted);
        } else {
            EXPECT_LT(Contrast::ratio(got, c.background), 4.7); // no further than it takes
        }
    }
    // The hue stays: a red is still a red.
    const QColor red = Contrast::readable(QColor("#dc2626"), QColor("#2d2d2d"));
    EXPECT_GT(red.red(), red.green() + 60);
}

} // namespace
} // namespace morrowlamp
