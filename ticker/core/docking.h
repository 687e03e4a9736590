#pragma once

#include <QPoint>
#include <QSize>
#include <QtGlobal>

/// Display edges as one byte.
enum TAnchor : quint8 { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = quint8;

namespace Docking {

/// A proposed window rectangle of the move loop; right and bottom are exclusive.
struct EdgeRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const EdgeRect &, const EdgeRect &) = default;
};

/// Keeps a proposed rectangle of a \a window sized strip on the primary display of size
/// \a screen (each side on its own, lower bound first), and returns the edges it touches.
TAnchors clampProposed(EdgeRect &rect, QSize window, QSize screen);

/// Where the docking poll puts the strip: shown at every docked edge when the mouse is over it,
/// pushed out to a 2-pixel sliver otherwise (right decides over left, bottom over top).
QPoint pollPosition(QPoint current, TAnchors anchors, bool mouseOver, QSize window, QSize screen);

} // namespace Docking
