#include "ticker/core/docking.h"

#include <algorithm>
#include <limits>

namespace Docking {
namespace {

constexpr int Sliver = 2;

// The exclusive right and bottom of a rectangle: where the edge it touches lies.
int rightOf(const QRect &r)
{
    return r.x() + r.width();
}

int bottomOf(const QRect &r)
{
    return r.y() + r.height();
}

// Whether [a0, a1) and [b0, b1) share a pixel.
bool overlaps(int a0, int a1, int b0, int b1)
{
    return a0 < b1 && b0 < a1;
}

qint64 squaredDistance(QPoint p, const QRect &r)
{
    const qint64 dx = p.x() < r.left() ? r.left() - p.x() : std::max(0, p.x() - r.right());
    const qint64 dy = p.y() < r.top() ? r.top() - p.y() : std::max(0, p.y() - r.bottom());
    return dx * dx + dy * dy;
}

// The index of the first of \a screens whose rectangle (as \a rectOf gives it) holds \a point,
// else of the nearest one; -1 when there are none.
template<typename RectOf> int nearestTo(QPoint point, const QList<Screen> &screens, RectOf rectOf)
{
    int nearest = -1;
    qint64 best = std::numeric_limits<qint64>::max();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QRect rect = rectOf(screens[i]);
        if (rect.contains(point))
            return int(i);
        const qint64 distance = squaredDistance(point, rect);
        if (distance < best) {
            best = distance;
            nearest = int(i);
        }
    }
    return nearest;
}

// std::clamp would be undefined where the bounds cross (a strip wider or taller than the
// screen); applying the lower bound first lets the upper bound win there.
struct Bounds
{
    std::optional<int> low;
    std::optional<int> high;
    int apply(int value) const
    {
        if (low)
            value = std::max(value, *low);
        if (high)
            value = std::min(value, *high);
        return value;
    }
    // The same bounds for the side \a by pixels further on.
    Bounds shifted(int by) const
    {
        return {low ? std::optional(*low + by) : low, high ? std::optional(*high + by) : high};
    }
};

} // namespace

QSize deviceSize(QSize logical, qreal scale)
{
    return {qRound(logical.width() * scale), qRound(logical.height() * scale)};
}

int sliverPixels(qreal scale)
{
    return std::max(1, qRound(Sliver * scale));
}

QRect logicalRect(const Screen &screen)
{
    return {screen.rect.topLeft(), deviceSize(screen.rect.size(), qreal(1) / screen.scale)};
}

int screenFor(const QRect &rect, const QList<Screen> &screens)
{
    return nearestTo(rect.center(), screens, [](const Screen &s) { return s.rect; });
}

Edges outerEdges(const QRect &screen, const QRect &rect, const QList<Screen> &screens)
{
    Edges edges = Edge::Left | Edge::Top | Edge::Right | Edge::Bottom;
    for (const Screen &s : screens) {
        const QRect &other = s.rect;
        if (other == screen)
            continue;
        // Another screen reaching over a side, beside the strip, makes that side a shared one.
        if (overlaps(rect.top(), bottomOf(rect), other.top(), bottomOf(other))) {
            if (other.left() < screen.left() && rightOf(other) >= screen.left())
                edges &= ~Edges(Edge::Left);
            if (rightOf(other) > rightOf(screen) && other.left() <= rightOf(screen))
                edges &= ~Edges(Edge::Right);
        }
        if (overlaps(rect.left(), rightOf(rect), other.left(), rightOf(other))) {
            if (other.top() < screen.top() && bottomOf(other) >= screen.top())
                edges &= ~Edges(Edge::Top);
            if (bottomOf(other) > bottomOf(screen) && other.top() <= bottomOf(screen))
                edges &= ~Edges(Edge::Bottom);
        }
    }
    return edges;
}

Edges clampProposed(QRect &rect, const QList<Screen> &screens, int *dockScreen)
{
    const int index = screenFor(rect, screens);
    if (dockScreen)
        *dockScreen = index;
    if (index < 0 || screens[index].rect.isEmpty())
        return {};
    const QRect &screen = screens[index].rect;
    const Edges outer = outerEdges(screen, rect, screens);
    const int w = rect.width();
    const int h = rect.height();

    // Each side of the strip is held by the outer sides of its screen only.
    Bounds x, y;
    if (outer & Edge::Left)
        x.low = screen.left();
    if (outer & Edge::Right)
        x.high = rightOf(screen) - w;
    if (outer & Edge::Top)
        y.low = screen.top();
    if (outer & Edge::Bottom)
        y.high = bottomOf(screen) - h;
    const int left = x.apply(rect.left());
    const int top = y.apply(rect.top());
    const int right = x.shifted(w).apply(rightOf(rect));
    const int bottom = y.shifted(h).apply(bottomOf(rect));
    rect.setCoords(left, top, right - 1, bottom - 1);

    Edges edges;
    if ((outer & Edge::Left) && left == screen.left())
        edges |= Edge::Left;
    if ((outer & Edge::Right) && right == rightOf(screen))
        edges |= Edge::Right;
    if ((outer & Edge::Top) && top == screen.top())
        edges |= Edge::Top;
    if ((outer & Edge::Bottom) && bottom == bottomOf(screen))
        edges |= Edge::Bottom;
    return edges;
}

QRect dragRect(QPoint pointer, QPointF grab, QSize logical, const QList<Screen> &screens)
{
    const auto on = [&](qreal scale) {
        const QPoint offset((grab * scale).toPoint());
        return QRect(pointer - offset, deviceSize(logical, scale));
    };
    // A strip crossing to a screen of another scale changes its size there, about the pointer.
    for (const Screen &screen : screens) {
        const QRect rect = on(screen.scale);
        if (screen.rect.contains(rect.center()))
            return rect;
    }
    const int under = screenFor(QRect(pointer, QSize(1, 1)), screens);
    return on(under < 0 ? 1 : screens[under].scale);
}

QPoint pollPosition(QPoint current, Edges edges, bool mouseOver, QSize window, const Screen &screen)
{
    const QRect &rect = screen.rect;
    const int w = window.width();
    const int h = window.height();
    const int sliver = sliverPixels(screen.scale);

    // Right is tested after left and bottom after top, so they decide where both are docked.
    QPoint pos = current;
    if (mouseOver) {
        if (edges & Edge::Left)
            pos.setX(rect.left());
        if (edges & Edge::Top)
            pos.setY(rect.top());
        if (edges & Edge::Right)
            pos.setX(rightOf(rect) - w);
        if (edges & Edge::Bottom)
            pos.setY(bottomOf(rect) - h);
    } else {
        if (edges & Edge::Left)
            pos.setX(rect.left() + sliver - w);
        if (edges & Edge::Top)
            pos.setY(rect.top() + sliver - h);
        if (edges & Edge::Right)
            pos.setX(rightOf(rect) - sliver);
        if (edges & Edge::Bottom)
            pos.setY(bottomOf(rect) - sliver);
    }
    return pos;
}

bool isOnScreens(const QRect &rect, const QList<Screen> &screens)
{
    qint64 covered = 0;
    for (const Screen &screen : screens) {
        const QRect part = rect.intersected(screen.rect);
        covered += qint64(part.width()) * part.height();
    }
    return covered >= qint64(rect.width()) * rect.height();
}

std::optional<Refit> refit(const QRect &rect, QSize logical, Edges edges,
                           const QList<Screen> &screens)
{
    const int index = screenFor(rect, screens);
    if (index < 0)
        return std::nullopt;
    const Screen &screen = screens[index];
    const QSize size = deviceSize(logical, screen.scale);
    if (!edges) {
        const QRect free(rect.topLeft(), size);
        if (isOnScreens(free, screens))
            return Refit {free, {}, screenFor(free, screens)};
        return std::nullopt;
    }
    // Shown at its edges of the screen it now belongs to, the strip must touch them all there.
    QRect shown(pollPosition(rect.topLeft(), edges, true, size, screen), size);
    int dockScreen = -1;
    const Edges now = clampProposed(shown, screens, &dockScreen);
    if ((now & edges) != edges)
        return std::nullopt;
    return Refit {shown, now, dockScreen};
}

QPoint toLogical(const QRect &device, const QList<Screen> &screens)
{
    const int index = screenFor(device, screens);
    if (index < 0)
        return device.topLeft();
    // As Qt converts: from the screen's top-left, by the inverse of its scale.
    const Screen &screen = screens[index];
    const QPoint origin = screen.rect.topLeft();
    return (device.topLeft() - origin) * (qreal(1) / screen.scale) + origin;
}

QRect toDevice(const QRect &logical, const QList<Screen> &screens)
{
    if (screens.isEmpty())
        return logical;
    // Qt's own choice of a screen for a window's logical rectangle.
    const QPoint centre = logical.center();
    int index = -1;
    for (qsizetype i = 0; i < screens.size() && index < 0; ++i) {
        if (logicalRect(screens[i]).contains(centre))
            index = int(i);
    }
    for (qsizetype i = 0; i < screens.size() && index < 0; ++i) {
        if (logicalRect(screens[screens.size() - 1 - i]).intersects(logical))
            index = int(screens.size() - 1 - i);
    }
    const Screen &screen = screens[std::max(index, 0)];
    const QPoint origin = screen.rect.topLeft();
    return {(logical.topLeft() - origin) * screen.scale + origin,
            deviceSize(logical.size(), screen.scale)};
}

QPoint pointToDevice(QPointF logical, const QList<Screen> &screens)
{
    const int index = nearestTo(logical.toPoint(), screens, logicalRect);
    if (index < 0)
        return logical.toPoint();
    const Screen &screen = screens[index];
    const QPointF origin = screen.rect.topLeft();
    return ((logical - origin) * screen.scale + origin).toPoint();
}

QString edgeLetters(Edges edges)
{
    QString letters;
    if (edges & Edge::Left)
        letters += u'L';
    if (edges & Edge::Top)
        letters += u'T';
    if (edges & Edge::Right)
        letters += u'R';
    if (edges & Edge::Bottom)
        letters += u'B';
    return letters;
}

std::optional<Edges> edgesFromLetters(const QString &letters)
{
    Edges edges;
    for (const QChar c : letters) {
        Edge edge;
        switch (c.unicode()) {
        case u'L':
            edge = Edge::Left;
            break;
        case u'T':
            edge = Edge::Top;
            break;
        case u'R':
            edge = Edge::Right;
            break;
        case u'B':
            edge = Edge::Bottom;
            break;
        default:
            return std::nullopt;
        }
        if (edges & edge)
            return std::nullopt;
        edges |= edge;
    }
    return edges;
}

} // namespace Docking
