/*
 * Two routes lead to each pixmap: a look that has a picture takes it from the resources, any other
 * is painted in 100 % coordinates that the painter scales. Both size the pixmap in device pixels
 * and, when scaling or painting, set its ratio so that it lays out in logical pixels. The strip
 * and the lit dot share one dot routine, so the lit dot fits over the dark one.
 */
#include "ticker/strippictures.h"

#include "resources/pictures.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace StripPictures {

namespace {

// Opaque whatever the top byte holds, since fromRgb() ignores alpha.
QColor colour(StripLook::Rgb rgb)
{
    return QColor::fromRgb(QRgb(rgb));
}

QSize scaledSize(QSize base, int percent)
{
    return {StripLook::scaledPixels(base.width(), percent),
            StripLook::scaledPixels(base.height(), percent)};
}

// Rounded to the nearest pixel, halves up: a side of 31 at ratio 1.5 is 46.5 and becomes 47.
QSize deviceSize(QSize logical, qreal ratio)
{
    return {int(std::lround(logical.width() * ratio)), int(std::lround(logical.height() * ratio))};
}

// A picture of the resources, \a base in size today, at \a percent: itself at today's size,
// else its sharper twin scaled to the device pixels it covers.
QPixmap picture(const QString &resource, QSize base, int percent, qreal ratio)
{
    QPixmap natural = loadPicture(resource);
    if (percent == 100)
        return natural;
    const qsizetype dot = resource.lastIndexOf(u'.');
    QPixmap sharp(resource.left(dot) + u"@2x"_s + resource.mid(dot));
    if (sharp.isNull())
        sharp = natural;
    QPixmap scaled = sharp.scaled(deviceSize(scaledSize(base, percent), ratio),
                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Set after scaling; without it the picture would show ratio times too large.
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

// A pixmap of \a logical size painted in today's coordinates by \a paint.
template<typename Paint>
QPixmap painted(QSize base, int percent, qreal ratio, bool transparent, Paint paint)
{
    const QSize logical = scaledSize(base, percent);
    QPixmap pixmap(deviceSize(logical, ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(transparent ? Qt::transparent : Qt::black);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Each axis has its own factor because the sides are rounded separately; the base box then
    // fills the logical size.
    p.scale(double(logical.width()) / base.width(), double(logical.height()) / base.height());
    paint(p);
    return pixmap;
}

void paintDot(QPainter &p, const QRectF &box, StripLook::Rgb rgb)
{
    const QColor fill = colour(rgb);
    p.setPen(QPen(fill.darker(140), 0.8));
    p.setBrush(fill);
    // For a box of 8 this is 3.4; half the 0.8 pen brings the rim to 3.8, inside the box's 4.
    const qreal radius = box.width() / 2 - 0.6;
    p.drawEllipse(box.center(), radius, radius);
}

} // namespace

QPixmap background(const StripLook::Colours &colours, int percent, qreal ratio)
{
    const QSize base = StripLook::size(100);
    if (colours.picture)
        return picture(u":/strip.jpg"_s, base, percent, ratio);
    return painted(base, percent, ratio, false, [&](QPainter &p) {
        const QRectF r(QPointF(0, 0), QSizeF(base));
        QLinearGradient body(0, 0, 0, r.height());
        for (std::size_t i = 0; i < StripLook::gradientStops.size(); ++i)
            body.setColorAt(StripLook::gradientStops[i], colour(colours.gradient[i]));
        p.fillRect(r, body);
        // The same faint highlight under the top edge as the blue picture has.
        p.setPen(QColor(255, 255, 255, 60));
        p.drawLine(QPointF(1.5, 1.5), QPointF(r.width() - 1.5, 1.5));
        p.setPen(QPen(colour(colours.outline), 1.0));
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen's width, so the outline isn't cut off at the pixmap's edge.
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        paintDot(p, QRectF(indicatorRect), colours.dotDark);
    });
}

QPixmap indicator(const StripLook::Colours &colours, int percent, qreal ratio)
{
    if (colours.picture)
        return picture(u":/indicator.jpg"_s, indicatorRect.size(), percent, ratio);
    return painted(indicatorRect.size(), percent, ratio, true, [&](QPainter &p) {
        paintDot(p, QRectF(QPointF(0, 0), QSizeF(indicatorRect.size())), colours.dotLit);
    });
}

} // namespace StripPictures
