#pragma once

#include <QFlags>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtGlobal>

/// The screen edges a strip is docked at.
enum class Edge : quint8 { Left = 1, Top = 2, Right = 4, Bottom = 8 };
Q_DECLARE_FLAGS(Edges, Edge)
Q_DECLARE_OPERATORS_FOR_FLAGS(Edges)

namespace Docking {

/// Keeps a rectangle the move loop proposes for a \a window sized strip on the primary display
/// of size \a screen, each side on its own (lower bound first), and returns the edges it
/// touches.
Edges clampProposed(QRect &rect, QSize window, QSize screen);

/// Where the docking poll puts the strip: shown at every docked edge when the mouse is over it,
/// pushed out to a 2-pixel sliver otherwise (right decides over left, bottom over top).
QPoint pollPosition(QPoint current, Edges edges, bool mouseOver, QSize window, QSize screen);

} // namespace Docking
