#pragma once

#include "services/status_view.h"

#include <QColor>
#include <QImage>
#include <QSizeF>

namespace morrowlamp {

// The eye of the status item and the dots of the menu, drawn as paths at the
// screen's scale so that they stay sharp.
class EyeRenderer {
public:
    // The eye in `logical` points (22 × 16 in the panel): a lid outline in `outline`,
    // never filled, and a pupil of diameter 7.2 in `pupil`, centred. A valid `halo`
    // edges the outline on both sides, for a panel of unknown colour: one of the two
    // then stands out on it, dark or light.
    static QImage eye(const QColor& pupil, const QColor& outline, QSizeF logical = {22, 16},
                      qreal scale = 1.0, const QColor& halo = QColor());
    // A halo for the outline: light around a dark one, dark around a light one.
    static QColor haloAround(const QColor& outline);
    // A disc inset by 0.18 of the size on every side, ringed light outside and dark
    // inside, so that it stands out on light and dark menus alike.
    static QImage dot(const QColor& color, qreal size = 12, qreal scale = 1.0);

    static QColor colorOf(Pupil pupil);
};

} // namespace morrowlamp
