/*
 * Measures contrast from relative luminance, and searches for the smallest shift toward black or
 * white that reaches a wanted ratio. Both the first check and every step of the search use the
 * same ratio function.
 */
#include "ui/contrast.h"

#include <algorithm>
#include <cmath>

namespace morrowlamp {

namespace {

double luminance(const QColor& color) {
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

QColor mixed(const QColor& from, const QColor& to, double share) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    const auto mix = [share](double x, double y) { return x + (y - x) * share; };
    return QColor::fromRgbF(static_cast<float>(mix(a.redF(), b.redF())),
                            static_cast<float>(mix(a.greenF(), b.greenF())),
                            static_cast<float>(mix(a.blueF(), b.blueF())));
}

} // namespace

double Contrast::ratio(const QColor& a, const QColor& b) {
    // The 0.05 keeps the divisor above zero and sets the top of the scale: white on black is 1.05
    // / 0.05 = 21.
    const double x = luminance(a) + 0.05;
    const double y = luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

QColor Contrast::readable(const QColor& wanted, const QColor& background, double minimum) {
    if (ratio(wanted, background) >= minimum) {
        return wanted;
    }
    // Toward the end of the scale that lies farther from the background.
    const QColor end = luminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    // `low` is a share that fails, `high` one that passes; twenty halvings bring them within a
    // millionth of each other. With the end chosen at 0.18, black or white always reaches at least
    // about 4.56, so the default minimum can be met. For a higher one out of reach, `high` stays 1
    // and the result is plain black or white.
    double low = 0;
    double high = 1;
    for (int step = 0; step < 20; ++step) {
        const double share = (low + high) / 2;
        (ratio(mixed(wanted, end, share), background) >= minimum ? high : low) = share;
    }
    return mixed(wanted, end, high);
}

} // namespace morrowlamp
