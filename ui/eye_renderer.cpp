#include "ui/eye_renderer.h"

#include <QPainter>
#include <QPainterPath>

namespace morrowlamp {

QColor EyeRenderer::colorOf(Pupil pupil) {
    switch (pupil) {
    case Pupil::green:
        return QColor(52, 199, 89);
    case Pupil::yellow:
        return QColor(255, 204, 0);
    case Pupil::red:
        return QColor(255, 59, 48);
    case Pupil::grey:
        break;
    }
    return QColor(142, 142, 147);
}

QImage EyeRenderer::eye(const QColor& pupil, const QColor& outline, QSizeF logical, qreal scale,
                        const QColor& halo) {
    QImage image((logical * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    const qreal w = logical.width();
    const qreal h = logical.height();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The geometry is given with y growing upwards; Qt's grows downwards, and the
    // eye is symmetric about its middle, so the same numbers serve.
    QPainterPath lids;
    lids.moveTo(1.5, h / 2);
    lids.cubicTo(0.3 * w, h - 0.5, 0.7 * w, h - 0.5, w - 1.5, h / 2);
    lids.cubicTo(0.7 * w, 0.5, 0.3 * w, 0.5, 1.5, h / 2);
    lids.closeSubpath();
    painter.setBrush(Qt::NoBrush);
    if (halo.isValid()) {
        painter.setPen(QPen(halo, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(lids);
    }
    painter.setPen(QPen(outline, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(lids);
    painter.setPen(Qt::NoPen);
    painter.setBrush(pupil);
    painter.drawEllipse(QRectF(w / 2 - 3.6, h / 2 - 3.6, 7.2, 7.2));
    return image;
}

QColor EyeRenderer::haloAround(const QColor& outline) {
    return outline.lightnessF() < 0.5 ? QColor(255, 255, 255, 200) : QColor(0, 0, 0, 200);
}

QImage EyeRenderer::dot(const QColor& color, qreal size, qreal scale) {
    const int pixels = qRound(size * scale);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal inset = 0.18 * size;
    const QRectF disc(inset, inset, size - 2 * inset, size - 2 * inset);
    // A light ring around a dark one, as the eye has its halo: on a light menu the dark
    // ring stands out, on a dark one the light ring, whatever the dot's own colour.
    const qreal ring = size / 16.0;
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawEllipse(disc);
    painter.setBrush(QColor(0, 0, 0, 220));
    painter.drawEllipse(disc.adjusted(ring, ring, -ring, -ring));
    painter.setBrush(color);
    painter.drawEllipse(disc.adjusted(2 * ring, 2 * ring, -2 * ring, -2 * ring));
    return image;
}

} // namespace morrowlamp
