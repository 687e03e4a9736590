// The Windows implementation of the window services: the system's own calls for each.
#include "platform/desktop/desktop.h"
#include "platform/desktop/widgetplacementwatch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

namespace Desktop {

namespace {

std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

// Hands one message of one window to a function; the window is compared by the handle it
// already has, so the filter never creates it.
class WindowMessageFilter : public QAbstractNativeEventFilter
{
public:
    using Handler = std::function<bool(MSG *)>;

    WindowMessageFilter(QWidget *window, UINT message, Handler handler)
        : m_window(window)
        , m_message(message)
        , m_handler(std::move(handler))
    {
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override
    {
        if (type != "windows_generic_MSG")
            return false;
        auto *msg = static_cast<MSG *>(message);
        if (msg->message != m_message || !m_window->internalWinId()
            || msg->hwnd != reinterpret_cast<HWND>(m_window->internalWinId()))
            return false;
        if (!m_handler(msg))
            return false;
        *result = 0;
        return true;
    }

private:
    QWidget *m_window;
    UINT m_message;
    Handler m_handler;
};

void installFilter(QWidget *window, UINT message, WindowMessageFilter::Handler handler)
{
    auto *filter = new WindowMessageFilter(window, message, std::move(handler));
    QCoreApplication::instance()->installNativeEventFilter(filter);
    QObject::connect(window, &QObject::destroyed, [filter] {
        if (auto *app = QCoreApplication::instance())
            app->removeNativeEventFilter(filter);
        delete filter;
    });
}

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

bool startSystemMove(QWidget *window)
{
    // Only Qt's windows platform has native windows for the system to move (the offscreen one
    // of the suites has none): elsewhere the program runs its own move loop.
    if (QGuiApplication::platformName() != QLatin1StringView("windows"))
        return false;
    // The system's caption drag: its modal move loop sends WM_MOVING for every position.
    ReleaseCapture();
    SendMessageW(reinterpret_cast<HWND>(window->winId()), WM_NCLBUTTONDOWN, HTCAPTION, 0);
    return true;
}

void installMovingHook(QWidget *window, std::function<void(QRect &)> clamp)
{
    installFilter(window, WM_MOVING, [window, clamp = std::move(clamp)](MSG *msg) {
        auto *native = reinterpret_cast<RECT *>(msg->lParam);
        // The clamp works in the window's logical pixels; only the position is converted back,
        // the native size stays exactly what it was so the strip never changes size.
        const qreal ratio = window->devicePixelRatioF();
        const LONG width = native->right - native->left;
        const LONG height = native->bottom - native->top;
        QRect rect(QPoint(qRound(native->left / ratio), qRound(native->top / ratio)),
                   window->size());
        clamp(rect);
        native->left = LONG(qRound(rect.left() * ratio));
        native->top = LONG(qRound(rect.top() * ratio));
        native->right = native->left + width;
        native->bottom = native->top + height;
        return false; // the default processing runs as usual
    });
}

void watchPlacement(QWidget *window, std::function<void(QRect)> placed)
{
    // Qt's geometry on Windows is what the system has: its moves and resizes are exact.
    new WidgetPlacementWatch(window, std::move(placed));
}

void installMinimiseHook(QWidget *window, std::function<void()> instead)
{
    installFilter(window, WM_SYSCOMMAND, [instead = std::move(instead)](MSG *msg) {
        if ((msg->wParam & 0xFFF0) != SC_MINIMIZE)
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
