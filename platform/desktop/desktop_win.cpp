// The Windows implementation of the window services: the system's own calls for each.
#include "platform/desktop/desktop.h"
#include "platform/desktop/widgetplacementwatch.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <optional>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

namespace Desktop {

namespace {

std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

// Sees one message of one window before Qt does, in the window procedure's subclass chain.
// The messages the system sends a window from its own loops (WM_MOVING from the move loop,
// WM_SYSCOMMAND from the caption's buttons) reach Qt's window procedure directly and never the
// application's native event filters. Follows the window when Qt makes its native window anew.
class WindowMessageHook : public QObject
{
public:
    /// Returns true when the message is done with and must not reach Qt.
    using Handler = std::function<bool(WPARAM, LPARAM)>;

    WindowMessageHook(QWidget *window, UINT message, Handler handler)
        : QObject(window)
        , m_window(window)
        , m_message(message)
        , m_handler(std::move(handler))
    {
        window->installEventFilter(this);
        attach();
    }

    ~WindowMessageHook() override { detach(); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WinIdChange) {
            detach();
            attach();
        }
        return false;
    }

private:
    void attach()
    {
        m_hwnd = reinterpret_cast<HWND>(m_window->internalWinId());
        if (m_hwnd)
            SetWindowSubclass(m_hwnd, &procedure, reinterpret_cast<UINT_PTR>(this),
                              reinterpret_cast<DWORD_PTR>(this));
    }

    void detach()
    {
        if (m_hwnd)
            RemoveWindowSubclass(m_hwnd, &procedure, reinterpret_cast<UINT_PTR>(this));
        m_hwnd = nullptr;
    }

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR data)
    {
        auto *hook = reinterpret_cast<WindowMessageHook *>(data);
        if (message == hook->m_message && hook->m_handler(wParam, lParam))
            return 0;
        return DefSubclassProc(hwnd, message, wParam, lParam);
    }

    QWidget *m_window;
    UINT m_message;
    Handler m_handler;
    HWND m_hwnd = nullptr;
};

} // namespace

void keepWindowsOffTaskbar()
{
    // Tool windows and windows owned by another top-level window never get a taskbar button.
}

void makeDockWindow(QWidget *)
{
    // A topmost tool window is placed where the program puts it and has no taskbar button.
}

void requestFrameMargins(QWidget *window)
{
    // The frame is the system's own and known as soon as the window exists.
    window->winId();
}

std::optional<QMargins> frameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

void watchFrame(QWidget *, std::function<void()>)
{
    // Known at once: nothing comes later.
}

QRect clientGeometry(const QWidget *window)
{
    return window->geometry();
}

QRect screenPixels(const QScreen *screen)
{
    if (!screen)
        return {};
    const QRect logical = screen->geometry();
    const qreal scale = screen->devicePixelRatio();
    const QRect scaled(logical.topLeft(),
                       QSize(qRound(logical.width() * scale), qRound(logical.height() * scale)));
    // Qt's other platforms (the suites' offscreen one) have screens of their own.
    if (!hasSystemMove())
        return scaled;
    // Qt names a screen after its monitor's device and keeps its top-left in device pixels.
    struct Search
    {
        std::wstring name;
        POINT topLeft;
        std::optional<RECT> byName, byPlace;
    } search {wide(screen->name()), POINT {logical.left(), logical.top()}, {}, {}};
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            auto *wanted = reinterpret_cast<Search *>(data);
            MONITORINFOEXW info {};
            info.cbSize = sizeof(info);
            if (!GetMonitorInfoW(monitor, &info))
                return TRUE;
            if (wanted->name == info.szDevice)
                wanted->byName = info.rcMonitor;
            if (info.rcMonitor.left == wanted->topLeft.x && info.rcMonitor.top == wanted->topLeft.y)
                wanted->byPlace = info.rcMonitor;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (const std::optional<RECT> &found = search.byName ? search.byName : search.byPlace)
        return QRect(QPoint(found->left, found->top), QPoint(found->right - 1, found->bottom - 1));
    return scaled;
}

QRect windowPixels(const QWidget *window)
{
    // Only Qt's windows platform has native windows (the offscreen one's ids are no handles).
    const auto hwnd = hasSystemMove() ? reinterpret_cast<HWND>(window->internalWinId()) : nullptr;
    RECT client {};
    POINT origin {};
    if (hwnd && GetClientRect(hwnd, &client) && ClientToScreen(hwnd, &origin))
        return QRect(origin.x, origin.y, client.right - client.left, client.bottom - client.top);
    const qreal scale = window->devicePixelRatioF();
    return {window->geometry().topLeft(), window->size() * scale};
}

void placeInPixels(QWidget *window, const QRect &rect)
{
    const auto hwnd = hasSystemMove() ? reinterpret_cast<HWND>(window->internalWinId()) : nullptr;
    RECT frame {};
    RECT client {};
    POINT origin {};
    if (!hwnd || !GetWindowRect(hwnd, &frame) || !GetClientRect(hwnd, &client)
        || !ClientToScreen(hwnd, &origin)) {
        // Qt's other platforms (the suites' offscreen one): Qt's logical place is all there is.
        const QScreen *screen = window->screen();
        const QPoint topLeft = screen ? screen->geometry().topLeft() : QPoint();
        const qreal scale = screen ? screen->devicePixelRatio() : 1;
        window->setGeometry(
            QRect((rect.topLeft() - topLeft) * (1 / scale) + topLeft, window->size()));
        return;
    }
    // The window's rectangle is its client area's with the frame around it (none for the strip).
    const LONG left = rect.left() - (origin.x - frame.left);
    const LONG top = rect.top() - (origin.y - frame.top);
    const LONG width = rect.width() + (frame.right - frame.left) - (client.right - client.left);
    const LONG height = rect.height() + (frame.bottom - frame.top) - (client.bottom - client.top);
    if (left == frame.left && top == frame.top && width == frame.right - frame.left
        && height == frame.bottom - frame.top)
        return;
    SetWindowPos(hwnd, nullptr, left, top, width, height,
                 SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
}

bool isWindowAt(const QWidget *window, QPoint pos)
{
    if (!window || !window->internalWinId())
        return false;
    // The cursor's own native position: converting Qt's logical one is only right on a screen
    // with the window's own scale.
    POINT point {};
    if (!GetCursorPos(&point)) {
        const qreal ratio = window->devicePixelRatioF();
        point = POINT {LONG(qRound(pos.x() * ratio)), LONG(qRound(pos.y() * ratio))};
    }
    HWND under = WindowFromPoint(point);
    return under && GetAncestor(under, GA_ROOT) == reinterpret_cast<HWND>(window->internalWinId());
}

bool hasSystemMove()
{
    // Only Qt's windows platform has native windows for the system to move (the offscreen one
    // of the suites has none): elsewhere the program runs its own move loop.
    return QGuiApplication::platformName() == QLatin1StringView("windows");
}

void startSystemMove(QWidget *window, const std::function<void(QPoint)> &catchUp)
{
    if (!hasSystemMove())
        return;
    // The loop takes the pointer to be where the last message the thread took had it: Qt may
    // already have taken a later move than the one being handled.
    const DWORD pos = GetMessagePos();
    catchUp(QPoint(GET_X_LPARAM(pos), GET_Y_LPARAM(pos)));
    // The system's caption drag: its modal move loop sends WM_MOVING for every position.
    ReleaseCapture();
    SendMessageW(reinterpret_cast<HWND>(window->winId()), WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void installMovingHook(QWidget *window, std::function<void(QRect &)> clamp)
{
    new WindowMessageHook(window, WM_MOVING, [clamp = std::move(clamp)](WPARAM, LPARAM lParam) {
        auto *native = reinterpret_cast<RECT *>(lParam);
        // In the system's own pixels throughout: a logical rectangle converted by one ratio
        // from the desktop's origin is right only on a screen that starts there. The size
        // stays the system's, so the strip never changes size here.
        const LONG width = native->right - native->left;
        const LONG height = native->bottom - native->top;
        QRect rect(native->left, native->top, width, height);
        clamp(rect);
        native->left = rect.left();
        native->top = rect.top();
        native->right = native->left + width;
        native->bottom = native->top + height;
        return false; // Qt and the system see the clamped rectangle
    });
}

void watchPlacement(QWidget *window, std::function<void(QRect)> placed)
{
    // Qt's geometry on Windows is what the system has: its moves and resizes are exact.
    new WidgetPlacementWatch(window, std::move(placed));
}

void installMinimiseHook(QWidget *window, std::function<void()> instead)
{
    new WindowMessageHook(window, WM_SYSCOMMAND,
                          [instead = std::move(instead)](WPARAM wParam, LPARAM) {
                              if ((wParam & 0xFFF0) != SC_MINIMIZE)
                                  return false;
                              instead();
                              return true; // not passed on: the window is never minimised
                          });
}

void openUrl(const QString &url)
{
    ShellExecuteW(nullptr, L"open", wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace Desktop
