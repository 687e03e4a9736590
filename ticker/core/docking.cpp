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

QRect screenFor(const QRect &rect, const QList<QRect> &screens)
{
    const QPoint centre = rect.center();
    const QRect *nearest = nullptr;
    qint64 best = std::numeric_limits<qint64>::max();
    for (const QRect &screen : screens) {
        if (screen.contains(centre))
            return screen;
        const qint64 distance = squaredDistance(centre, screen);
        if (distance < best) {
            best = distance;
            nearest = &screen;
        }
    }
    return nearest ? *nearest : QRect();
}

Edges outerEdges(const QRect &screen, const QRect &rect, const QList<QRect> &screens)
{
    Edges edges = Edge::Left | Edge::Top | Edge::Right | Edge::Bottom;
    for (const QRect &other : screens) {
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

Edges clampProposed(QRect &rect, const QList<QRect> &screens, QRect *dockScreen)
{
    const QRect screen = screenFor(rect, screens);
    if (dockScreen)
        *dockScreen = screen;
    if (screen.isEmpty())
        return {};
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

QPoint pollPosition(QPoint current, Edges edges, bool mouseOver, QSize window, const QRect &screen)
{
    const int w = window.width();
    const int h = window.height();

    // Right is tested after left and bottom after top, so they decide where both are docked.
    QPoint pos = current;
    if (mouseOver) {
        if (edges & Edge::Left)
            pos.setX(screen.left());
        if (edges & Edge::Top)
            pos.setY(screen.top());
        if (edges & Edge::Right)
            pos.setX(rightOf(screen) - w);
        if (edges & Edge::Bottom)
            pos.setY(bottomOf(screen) - h);
    } else {
        if (edges & Edge::Left)
            pos.setX(screen.left() + Sliver - w);
        if (edges & Edge::Top)
            pos.setY(screen.top() + Sliver - h);
        if (edges & Edge::Right)
            pos.setX(rightOf(screen) - Sliver);
        if (edges & Edge::Bottom)
            pos.setY(bottomOf(screen) - Sliver);
    }
    return pos;
}

bool isOnScreens(const QRect &rect, const QList<QRect> &screens)
{
    qint64 covered = 0;
    for (const QRect &screen : screens) {
        const QRect part = rect.intersected(screen);
        covered += qint64(part.width()) * part.height();
    }
    return covered >= qint64(rect.width()) * rect.height();
}

std::optional<Refit> refit(const QRect &rect, Edges edges, const QList<QRect> &screens)
{
    if (!edges) {
        if (isOnScreens(rect, screens))
            return Refit {rect.topLeft(), {}, screenFor(rect, screens)};
        return std::nullopt;
    }
    // Shown at its edges of the screen it now belongs to, the strip must touch them all there.
    const QRect screen = screenFor(rect, screens);
    QRect shown(pollPosition(rect.topLeft(), edges, true, rect.size(), screen), rect.size());
    QRect dockScreen;
    const Edges now = clampProposed(shown, screens, &dockScreen);
    if ((now & edges) != edges)
        return std::nullopt;
    return Refit {shown.topLeft(), now, dockScreen};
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
