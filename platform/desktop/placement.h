#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

/// Where a window shows the first time.
namespace Placement {

/// Top-left of a window of \a window size centred on \a desktop (the bounding rectangle of all
/// screens): each half drops its fraction, and a result left of or above the desktop is raised
/// to its edge.
QPoint centred(const QRect &desktop, QSize window);

/// Top-left of a tooltip of \a tip size for the pointer at \a pointer on \a screen, as Qt places
/// its own: 2 right and 16 below the pointer; flipped to the pointer's left or above it where
/// it would run off the screen, then held inside the screen.
QPoint tipPosition(QPoint pointer, QSize tip, const QRect &screen);

} // namespace Placement
