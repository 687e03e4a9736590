#include "ticker/core/docking.h"

#include <algorithm>

namespace Docking {

// std::clamp would be undefined where the bounds cross (a strip wider or taller than the
// display); applying the lower bound first lets the upper bound win there.
static int clampSide(int value, int low, int high)
{
    return std::min(std::max(value, low), high);
}

Edges clampProposed(QRect &rect, QSize window, QSize screen)
{
    const int sw = screen.width();
    const int sh = screen.height();
    const int w = window.width();
    const int h = window.height();

    // QRect's right and bottom are the last pixel's, one short of the edge they touch.
    const int right = clampSide(rect.right() + 1, w, sw);
    const int bottom = clampSide(rect.bottom() + 1, h, sh);
    rect.setLeft(clampSide(rect.left(), 0, sw - w));
    rect.setTop(clampSide(rect.top(), 0, sh - h));
    rect.setRight(right - 1);
    rect.setBottom(bottom - 1);

    Edges edges;
    if (rect.left() == 0)
        edges |= Edge::Left;
    if (right == sw)
        edges |= Edge::Right;
    if (rect.top() == 0)
        edges |= Edge::Top;
    if (bottom == sh)
        edges |= Edge::Bottom;
    return edges;
}

QPoint pollPosition(QPoint current, Edges edges, bool mouseOver, QSize window, QSize screen)
{
    const int sw = screen.width();
    const int sh = screen.height();
    const int w = window.width();
    const int h = window.height();
    constexpr int sliver = 2;

    // Right is tested after left and bottom after top, so they decide where both are docked.
    QPoint pos = current;
    if (mouseOver) {
        if (edges & Edge::Left)
            pos.setX(0);
        if (edges & Edge::Top)
            pos.setY(0);
        if (edges & Edge::Right)
            pos.setX(sw - w);
        if (edges & Edge::Bottom)
            pos.setY(sh - h);
    } else {
        if (edges & Edge::Left)
            pos.setX(sliver - w);
        if (edges & Edge::Top)
            pos.setY(sliver - h);
        if (edges & Edge::Right)
            pos.setX(sw - sliver);
        if (edges & Edge::Bottom)
            pos.setY(sh - sliver);
    }
    return pos;
}

} // namespace Docking
