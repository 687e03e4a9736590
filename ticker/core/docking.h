#pragma once

#include <QFlags>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <optional>

/// The screen edges a strip is docked at.
enum class Edge : quint8 { Left = 1, Top = 2, Right = 4, Bottom = 8 };
Q_DECLARE_FLAGS(Edges, Edge)
Q_DECLARE_OPERATORS_FOR_FLAGS(Edges)

/// Where a strip docks over a desktop of one or more screens. A strip belongs to the screen that
/// holds its centre (or the nearest one); it docks only at that screen's outer edges, those with
/// no other screen beyond them along the strip's extent, and crosses the others freely.
///
/// Everything is decided in the system's own (device) pixels, where neighbouring screens meet
/// without gaps. The program's logical pixels do not tile: Qt keeps each screen's top-left in
/// device pixels and divides only its size by the screen's scale, so scaled screens leave gaps
/// or overlaps between their logical rectangles.
namespace Docking {

/// A screen: its rectangle in device pixels and its scale (device pixels per logical one).
struct Screen
{
    QRect rect;
    qreal scale = 1;
    friend bool operator==(const Screen &, const Screen &) = default;
};

/// The size in device pixels of a window of \a logical size on a screen of \a scale, rounded
/// as Qt rounds it.
QSize deviceSize(QSize logical, qreal scale);

/// The device pixels the sliver of a hidden strip keeps on a screen of \a scale: 2 of the
/// strip's own pixels.
int sliverPixels(qreal scale);

/// The screen's rectangle as Qt gives it in logical pixels: its top-left kept, its size scaled.
QRect logicalRect(const Screen &screen);

/// The screen a strip at \a rect belongs to: the first of \a screens holding its centre, else
/// the nearest one. -1 when there are no screens.
int screenFor(const QRect &rect, const QList<Screen> &screens);

/// The edges of \a screen with no other of \a screens beyond them beside \a rect.
Edges outerEdges(const QRect &screen, const QRect &rect, const QList<Screen> &screens);

/// Keeps a rectangle the move loop proposes (device pixels, its size kept) at the outer edges
/// of the screen it belongs to, each side on its own (lower bound first), and returns the edges
/// it touches there. The index of that screen is put in \a dockScreen when given.
Edges clampProposed(QRect &rect, const QList<Screen> &screens, int *dockScreen = nullptr);

/// The device rectangle of a strip of \a logical size dragged with the pointer at \a pointer
/// (device pixels), held \a grab logical pixels right of and below its top-left: the strip
/// takes the size it has on the screen that then holds its centre (the pointer's screen when
/// none does).
QRect dragRect(QPoint pointer, QPointF grab, QSize logical, const QList<Screen> &screens);

/// Where the docking poll puts the strip of \a window device size docked at \a edges of
/// \a screen: shown at every docked edge when the mouse is over it, pushed out to its sliver
/// otherwise (right decides over left, bottom over top).
QPoint pollPosition(QPoint current, Edges edges, bool mouseOver, QSize window,
                    const Screen &screen);

/// True when every pixel of \a rect lies on one of \a screens (which do not overlap).
bool isOnScreens(const QRect &rect, const QList<Screen> &screens);

/// Where a strip at \a rect (device pixels) docked at \a edges goes on the desktop of
/// \a screens, after the screens changed or at start-up, with the size of \a logical size on
/// the screen it then belongs to: docked, it is shown at the same edges of that screen where
/// they are outer edges there; free, it stays where it is while it is wholly on the screens.
/// Nothing when it has no such place: then it is centred on the primary screen.
struct Refit
{
    QRect rect;
    Edges edges;
    int screen = -1; ///< the index of the screen it belongs to
};
std::optional<Refit> refit(const QRect &rect, QSize logical, Edges edges,
                           const QList<Screen> &screens);

/// Where a window at \a device (a device rectangle) is in logical pixels, as Qt counts from
/// the screen that holds its centre.
QPoint toLogical(const QRect &device, const QList<Screen> &screens);

/// Where a window of \a logical rectangle lies in device pixels, as Qt places it: by the screen
/// whose logical rectangle holds its centre (the primary one first), else the last one it meets,
/// else the primary one; sized for that screen.
QRect toDevice(const QRect &logical, const QList<Screen> &screens);

/// A logical point the system reported (a pointer's place) in device pixels: through the screen
/// whose logical rectangle holds it, else the nearest one.
QPoint pointToDevice(QPointF logical, const QList<Screen> &screens);

/// The edges as the letters kept in the settings file ("L", "T", "R", "B", in that order).
QString edgeLetters(Edges edges);
/// The edges named by \a letters; none for a text that is not such letters, each at most once.
std::optional<Edges> edgesFromLetters(const QString &letters);

} // namespace Docking
