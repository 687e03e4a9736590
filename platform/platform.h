#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringView>

#include <functional>

class QWidget;

/// Operating-system services, one implementation per OS (platform_win.cpp on Windows,
/// platform.cpp elsewhere). The windows reach the OS only through these functions.
namespace Platform {

// --- Windows and the desktop ----------------------------------------------------------------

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

/// Starts the program at \a path detached, no arguments, inheriting the current directory.
void startProgram(const QString &path);

/// True when the process runs with the rights of the system's administrator (root).
bool runsAsRoot();

/// Reads a whole file, letting other programs read it but not write it meanwhile. On failure
/// returns false and sets \a error to the system's error code.
bool readWholeFile(const QString &path, QByteArray *bytes, int *error);

/// The system's error code for "that path is a folder" (errno EISDIR; Windows: access denied).
int directoryErrorCode();

/// Asks the system to take back as much of the process's memory as it can
/// (Windows: SetProcessWorkingSetSize(-1, -1); glibc: malloc_trim).
void trimWorkingSet();

// --- Sockets of the feed ------------------------------------------------------------------

/// Keeps a socket from being inherited by programs the ticker starts.
void markNotInherited(qintptr socket);

/// Runs \a create, which may open a socket pair of its own (libcurl's wake-up pair), and keeps
/// the sockets it opened from being inherited.
void createNotInherited(const std::function<void()> &create);

/// True when a connected socket that should be idle has failed (reset by the peer).
bool socketHasFailed(qintptr socket);

/// Closes a socket.
int closeSocket(qintptr socket);

// --- Settings files (private-profile functions) --------------------------------------------

/// GetPrivateProfileStringW: the value of \a key in \a section of the INI file at \a path,
/// or \a defaultValue when the file, section or key is missing.
QString profileString(const QString &path, const QString &section, const QString &key,
                      const QString &defaultValue);

/// WritePrivateProfileStringW: sets \a key in \a section to \a value; false on failure.
bool writeProfileString(const QString &path, const QString &section, const QString &key,
                        const QString &value);

/// WritePrivateProfileStringW with no section, key or value: flushes the system's cached copy.
void flushProfile(const QString &path);

// --- Text in the ANSI code page ------------------------------------------------------------

/// Decodes bytes from the ANSI code page (Windows: the system's; elsewhere: the locale's).
QString fromAnsi(QByteArrayView bytes);

/// Encodes text into the ANSI code page. \a lossless, when given, tells whether every
/// character had an exact mapping (decoding the result gives \a text back).
QByteArray toAnsi(QStringView text, bool *lossless = nullptr);

/// The system's text for error code \a code (errno, or GetLastError on Windows).
QString errorText(int code);

} // namespace Platform
