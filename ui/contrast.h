#pragma once

#include <QColor>

namespace morrowlamp {

// Text colours that stay readable on the window they are drawn on, light or dark: the
// contrast ratio of the Web Content Accessibility Guidelines, and a colour moved toward
// black or white, keeping its hue, until it holds a ratio.
namespace Contrast {

// From 1 (the same) to 21 (black on white); alpha is ignored.
double ratio(const QColor& a, const QColor& b);

// `wanted` as it is when it holds `minimum` against `background`; else as little darker
// (on a light background) or lighter (on a dark one) as it takes.
QColor readable(const QColor& wanted, const QColor& background, double minimum = 4.5);

} // namespace Contrast

} // namespace morrowlamp
