#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QScreen;
class QWidget;

/// Window services of the desktop: the taskbar, the window under the pointer, the system's
/// move loop and minimise command, the default browser. One implementation per OS
/// (desktop_win.cpp on Windows, desktop_x11.cpp elsewhere: X11 through xcb, Qt's answers on
/// other platforms). The windows reach the desktop only through these functions.
namespace Desktop {

/// Keeps every top-level window the program makes off every taskbar and pager, whenever its
/// native window is made and before each showing (X11: _NET_WM_STATE_SKIP_TASKBAR; Windows:
/// nothing to do, tool and owned windows never get a button). Called once, after the
/// application object exists; a second call changes nothing.
void keepWindowsOffTaskbar();

/// Makes \a window a strip that the window manager leaves exactly where the program puts it,
/// also partly off the screen, above ordinary windows, on every desktop and off the taskbar
/// (X11: a dock window; Windows: nothing to do for a topmost tool window). Call before each
/// showing: a window manager forgets part of it when the window is hidden.
void makeDockWindow(QWidget *window);

/// Asks the window manager now which frame it will give \a window, so that the answer is at
/// hand when the window first shows (X11: _NET_REQUEST_FRAME_EXTENTS). Makes the native window.
void requestFrameMargins(QWidget *window);

/// The frame the window system gives, or will give, \a window; nothing when that is not known
/// yet (a window manager that tells only once it frames the window).
std::optional<QMargins> frameMargins(const QWidget *window);

/// Calls \a told each time the window manager tells \a window's frame, from now on (X11: the
/// _NET_FRAME_EXTENTS property is set). Does nothing where the frame is known at once.
void watchFrame(QWidget *window, std::function<void()> told);

/// Calls \a placed with the place of \a window's client area on the screen each time the
/// window system puts it somewhere, in the order it does (X11: the window manager's configure
/// events for it; elsewhere: the widget's moves and resizes).
void watchPlacement(QWidget *window, std::function<void(QRect)> placed);

/// Where \a window's client area is on the screen as the window system has it (X11: asked of
/// the X server, since a widget's own geometry can lag behind); the widget's geometry elsewhere.
QRect clientGeometry(const QWidget *window);

/// The rectangle of \a screen in the system's own (device) pixels, where neighbouring screens
/// meet without gaps: Qt's geometry() keeps the top-left in them but divides the size by the
/// screen's scale (X11: the RandR monitor Qt names the screen after; Windows: the monitor's).
QRect screenPixels(const QScreen *screen);

/// Where \a window's client area is in device pixels, as the window system has it.
QRect windowPixels(const QWidget *window);

/// Puts \a window's client area at \a rect in device pixels, exactly: Qt's logical places are
/// rounded on each screen and miss some device pixels at 125 % or 175 %. Where the window goes to
/// another screen, call Qt's own setGeometry() of the nearest logical rectangle first, which
/// takes Qt to that screen's scale. Qt's platforms without a window system of their own
/// (offscreen) get the logical place.
void placeInPixels(QWidget *window, const QRect &rect);

/// True when the top-level window the system reports under the screen point \a pos is
/// \a window's own (Windows: WindowFromPoint; X11: the pointer's top-level window as the server
/// reports it, so another program's window over the point answers false).
bool isWindowAt(const QWidget *window, QPoint pos);

/// True where the system moves windows by its own loop (Windows); elsewhere the program
/// follows the pointer itself.
bool hasSystemMove();

/// Hands a left-button drag of \a window, the button held, to the system's own move loop
/// (Windows: caption drag through WM_NCLBUTTONDOWN/HTCAPTION, returning when the drag ends).
/// First calls \a catchUp with the pointer's place in device pixels the loop starts from
/// (Windows: the last message's, GetMessagePos), so that the window can be where the pointer
/// has it then; the loop keeps the pointer where it finds it. Does nothing where
/// hasSystemMove() is false.
void startSystemMove(QWidget *window, const std::function<void(QPoint)> &catchUp);

/// Routes every rectangle the system's move loop proposes for \a window (WM_MOVING) through
/// \a clamp, which edits it in place, in device pixels. Does nothing where the program runs its
/// own move loop.
void installMovingHook(QWidget *window, std::function<void(QRect &)> clamp);

/// Where the system asks a window before minimising it (WM_SYSCOMMAND/SC_MINIMIZE), runs
/// \a instead and refuses the minimise. Elsewhere does nothing: the window sees the change.
void installMinimiseHook(QWidget *window, std::function<void()> instead);

/// Opens \a url in the default browser without waiting (ShellExecuteW "open").
void openUrl(const QString &url);

} // namespace Desktop
