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

} // namespace Placement
