/*
 * Integer arithmetic that centres one rectangle in another.
 */
#include "ticker/core/placement.h"

#include <algorithm>

namespace Placement {

QPoint centred(const QRect &desktop, QSize window)
{
    const int left = desktop.width() / 2 + desktop.left() - window.width() / 2;
    const int top = desktop.height() / 2 + desktop.top() - window.height() / 2;
    // A 1000-wide window on an 800-wide desktop at 0 gives -100, raised to 0.
    return {std::max(left, desktop.left()), std::max(top, desktop.top())};
}

} // namespace Placement
