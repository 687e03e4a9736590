#include "ticker/core/docking.h"

#include <algorithm>

namespace Docking {

// std::clamp would be undefined where the bounds cross (a strip wider or taller than the
// display); applying the lower bound first lets the upper bound win there.
static int clampSide(int value, int low, int high)
{
    return std::min(std::max(value, low), high);
}

TAnchors clampProposed(EdgeRect &rect, QSize window, QSize screen)
{
    const int sw = screen.width();
    const int sh = screen.height();
    const int w = window.width();
    const int h = window.height();

    rect.left = clampSide(rect.left, 0, sw - w);
    rect.top = clampSide(rect.top, 0, sh - h);
    rect.right = clampSide(rect.right, w, sw);
    rect.bottom = clampSide(rect.bottom, h, sh);

    TAnchors anchors = 0;
    if (rect.left == 0)
        anchors |= akLeft;
    if (rect.right == sw)
        anchors |= akRight;
    if (rect.top == 0)
        anchors |= akTop;
    if (rect.bottom == sh)
        anchors |= akBottom;
    return anchors;
}

QPoint pollPosition(QPoint current, TAnchors anchors, bool mouseOver, QSize window, QSize screen)
{
    const int sw = screen.width();
    const int sh = screen.height();
    const int w = window.width();
    const int h = window.height();
    constexpr int sliver = 2;

    // Right is tested after left and bottom after top, so they decide where both are docked.
    QPoint pos = current;
    if (mouseOver) {
        if (anchors & akLeft)
            pos.setX(0);
        if (anchors & akTop)
            pos.setY(0);
        if (anchors & akRight)
            pos.setX(sw - w);
        if (anchors & akBottom)
            pos.setY(sh - h);
    } else {
        if (anchors & akLeft)
            pos.setX(sliver - w);
        if (anchors & akTop)
            pos.setY(sliver - h);
        if (anchors & akRight)
            pos.setX(sw - sliver);
        if (anchors & akBottom)
            pos.setY(sh - sliver);
    }
    return pos;
}

} // namespace Docking
