/*
 * Integer arithmetic that picks a top-left corner; whatever is too large to fit keeps its left and
 * top edges visible.
 */
#include "platform/desktop/placement.h"

#include <algorithm>

namespace Placement {

QPoint centred(const QRect &desktop, QSize window)
{
    const int left = desktop.width() / 2 + desktop.left() - window.width() / 2;
    const int top = desktop.height() / 2 + desktop.top() - window.height() / 2;
    return {std::max(left, desktop.left()), std::max(top, desktop.top())};
}

QPoint tipPosition(QPoint pointer, QSize tip, const QRect &screen)
{
    QPoint p = pointer + QPoint(2, 16);
    // QRect::right() is the last column inside, so + 1 gives the exclusive edge.
    if (p.x() + tip.width() > screen.right() + 1)
        p.rx() -= 4 + tip.width();
    // Pointer y 1070, tip height 20, screen height 1080 from 0: 1086 overruns, so 1086 - 44 =
    // 1042, ending 8 above the pointer.
    if (p.y() + tip.height() > screen.bottom() + 1)
        p.ry() -= 24 + tip.height();
    p.setX(std::max(std::min(p.x(), screen.right() + 1 - tip.width()), screen.left()));
    p.setY(std::max(std::min(p.y(), screen.bottom() + 1 - tip.height()), screen.top()));
    return p;
}

} // namespace Placement
