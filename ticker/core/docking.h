#pragma once

#include <QFlags>
#include <QList>
#include <QPoint>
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
namespace Docking {

/// The screen a strip at \a rect belongs to: the first of \a screens holding its centre, else
/// the nearest one. An empty rectangle when there are no screens.
QRect screenFor(const QRect &rect, const QList<QRect> &screens);

/// The edges of \a screen with no other of \a screens beyond them beside \a rect.
Edges outerEdges(const QRect &screen, const QRect &rect, const QList<QRect> &screens);

/// Keeps a rectangle the move loop proposes at the outer edges of the screen it belongs to,
/// each side on its own (lower bound first), and returns the edges it touches there. That
/// screen is put in \a dockScreen when given.
Edges clampProposed(QRect &rect, const QList<QRect> &screens, QRect *dockScreen = nullptr);

/// Where the docking poll puts the strip docked at \a edges of \a screen: shown at every docked
/// edge when the mouse is over it, pushed out to a 2-pixel sliver otherwise (right decides over
/// left, bottom over top).
QPoint pollPosition(QPoint current, Edges edges, bool mouseOver, QSize window, const QRect &screen);

/// True when every pixel of \a rect lies on one of \a screens (which do not overlap).
bool isOnScreens(const QRect &rect, const QList<QRect> &screens);

/// Where a strip at \a rect docked at \a edges goes on the desktop of \a screens, after the
/// screens changed or at start-up: docked, it is shown at the same edges of the screen it now
/// belongs to where they are outer edges there; free, it stays where it is while it is wholly
/// on the screens. Nothing when it has no such place: then it is centred on the primary screen.
struct Refit
{
    QPoint topLeft;
    Edges edges;
    QRect screen; ///< the screen it belongs to
};
std::optional<Refit> refit(const QRect &rect, Edges edges, const QList<QRect> &screens);

/// The edges as the letters kept in the settings file ("L", "T", "R", "B", in that order).
QString edgeLetters(Edges edges);
/// The edges named by \a letters; none for a text that is not such letters, each at most once.
std::optional<Edges> edgesFromLetters(const QString &letters);

} // namespace Docking
