#pragma once

#include <QPoint>
#include <QString>

#include <functional>

class QWidget;

/// Window services of the desktop: the taskbar, the window under the pointer, the system's
/// move loop and minimise command, the default browser. One implementation per OS
/// (desktop_win.cpp on Windows, desktop.cpp elsewhere: X11 through xcb, Qt's answers on
/// other platforms). The windows reach the desktop only through these functions.
namespace Desktop {

/// Keeps a top-level window off every taskbar and pager (X11: _NET_WM_STATE_SKIP_TASKBAR;
/// Windows: nothing to do, tool and owned windows never get a button). Call after the native
/// window exists and again is harmless.
void setSkipTaskbar(QWidget *window);

/// True when the top-level window the system reports under the screen point \a pos is
/// \a window's own (Windows: WindowFromPoint; X11: the pointer's top-level window as the server
/// reports it, so another program's window over the point answers false).
bool isWindowAt(const QWidget *window, QPoint pos);

/// Hands a left-button drag of \a window to the system's own move loop (Windows: caption drag
/// through WM_NCLBUTTONDOWN/HTCAPTION, returning when the drag ends). Returns false where the
/// program must run its own move loop.
bool startSystemMove(QWidget *window);

/// A rectangle the system's move loop proposes: right and bottom exclusive, edited in place.
struct MovingRect
{
    int left, top, right, bottom;
};

/// Routes every rectangle the system's move loop proposes for \a window (WM_MOVING) through
/// \a clamp. Does nothing where the program runs its own move loop.
void installMovingHook(QWidget *window, std::function<void(MovingRect &)> clamp);

/// Where the system asks a window before minimising it (WM_SYSCOMMAND/SC_MINIMIZE), runs
/// \a instead and refuses the minimise. Elsewhere does nothing: the window sees the change.
void installMinimiseHook(QWidget *window, std::function<void()> instead);

/// Opens \a url in the default browser without waiting (ShellExecuteW "open").
void openUrl(const QString &url);

} // namespace Desktop
