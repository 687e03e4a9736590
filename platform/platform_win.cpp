// The Windows implementation: the system's own calls for each service.
#include "platform/platform.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>

#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <windows.h>

#include <shellapi.h>

namespace Platform {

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

// The platform identifier, read once at start-up.
DWORD platformId()
{
    static const DWORD id = [] {
        OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = sizeof(info);
#ifdef _MSC_VER
#pragma warning(suppress : 4996) // the SDK marks GetVersionExW deprecated
#endif
        return GetVersionExW(&info) ? info.dwPlatformId : 0;
    }();
    return id;
}

} // namespace

void setSkipTaskbar(QWidget *)
{
    // Tool windows and windows owned by another top-level window never get a taskbar button.
}

bool isWindowAt(const QWidget *window, QPoint pos)
{
    if (!window || !window->internalWinId())
        return false;
    // The cursor's own native position: converting Qt's logical one is only right on a screen
    // with the window's own scale.
    POINT point{};
    if (!GetCursorPos(&point)) {
        const qreal ratio = window->devicePixelRatioF();
        point = POINT{LONG(qRound(pos.x() * ratio)), LONG(qRound(pos.y() * ratio))};
    }
    HWND under = WindowFromPoint(point);
    return under && GetAncestor(under, GA_ROOT) == reinterpret_cast<HWND>(window->internalWinId());
}

bool startSystemMove(QWidget *window)
{
    // The system's caption drag: its modal move loop sends WM_MOVING for every position.
    ReleaseCapture();
    SendMessageW(reinterpret_cast<HWND>(window->winId()), WM_NCLBUTTONDOWN, HTCAPTION, 0);
    return true;
}

void installMovingHook(QWidget *window, std::function<void(MovingRect &)> clamp)
{
    installFilter(window, WM_MOVING, [window, clamp = std::move(clamp)](MSG *msg) {
        auto *native = reinterpret_cast<RECT *>(msg->lParam);
        // The clamp works in the window's logical pixels; only the position is converted back,
        // the native size stays exactly what it was so the strip never changes size.
        const qreal ratio = window->devicePixelRatioF();
        const LONG width = native->right - native->left;
        const LONG height = native->bottom - native->top;
        MovingRect rect{qRound(native->left / ratio), qRound(native->top / ratio),
                        qRound(native->left / ratio) + window->width(),
                        qRound(native->top / ratio) + window->height()};
        clamp(rect);
        native->left = LONG(qRound(rect.left * ratio));
        native->top = LONG(qRound(rect.top * ratio));
        native->right = native->left + width;
        native->bottom = native->top + height;
        return false; // the default processing runs as usual
    });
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

void startProgram(const QString &path)
{
    ShellExecuteW(nullptr, L"open", wide(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool runsAsRoot()
{
    return false; // the browser engine's sandbox starts for administrators too
}

bool readWholeFile(const QString &path, QByteArray *bytes, int *error)
{
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = int(GetLastError());
        return false;
    }
    bytes->clear();
    char buffer[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof(buffer), &got, nullptr)) && got > 0)
        bytes->append(buffer, qsizetype(got));
    if (!ok)
        *error = int(GetLastError());
    CloseHandle(file);
    return ok;
}

void markNotInherited(qintptr socket)
{
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

void createNotInherited(const std::function<void()> &create)
{
    // Programs are started through the shell, which lets them inherit no handles.
    create();
}

bool socketHasFailed(qintptr socket)
{
    const auto s = SOCKET(socket);
    int error = 0;
    int length = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &length) == 0
        && error != 0)
        return true;
    char byte = 0;
    // curl's sockets are non-blocking: an idle, healthy connection would block.
    const int got = recv(s, &byte, 1, MSG_PEEK);
    return got == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK;
}

int closeSocket(qintptr socket)
{
    return closesocket(SOCKET(socket));
}

int directoryErrorCode()
{
    return ERROR_ACCESS_DENIED;
}

void trimWorkingSet()
{
    if (platformId() != VER_PLATFORM_WIN32_NT)
        return;
    SetProcessWorkingSetSize(GetCurrentProcess(), SIZE_T(-1), SIZE_T(-1));
}

QString profileString(const QString &path, const QString &section, const QString &key,
                      const QString &defaultValue)
{
    std::vector<wchar_t> buffer(256);
    for (;;) {
        const DWORD length = GetPrivateProfileStringW(
            wide(section).c_str(), wide(key).c_str(), wide(defaultValue).c_str(), buffer.data(),
            DWORD(buffer.size()), wide(path).c_str());
        if (length + 1 < buffer.size())
            return QString::fromWCharArray(buffer.data(), int(length));
        buffer.resize(buffer.size() * 4);
    }
}

bool writeProfileString(const QString &path, const QString &section, const QString &key,
                        const QString &value)
{
    return WritePrivateProfileStringW(wide(section).c_str(), wide(key).c_str(),
                                      wide(value).c_str(), wide(path).c_str());
}

void flushProfile(const QString &path)
{
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, wide(path).c_str());
}

QString fromAnsi(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    const int size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring text(size_t(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), text.data(), size);
    return QString::fromStdWString(text);
}

QByteArray toAnsi(QStringView text, bool *lossless)
{
    if (text.isEmpty()) {
        if (lossless)
            *lossless = true;
        return {};
    }
    const auto *source = reinterpret_cast<const wchar_t *>(text.utf16());
    const int length = int(text.size());
    BOOL usedDefault = FALSE;
    // With UTF-8 as the ANSI code page the call refuses a default-character flag.
    BOOL *usedDefaultFlag = GetACP() == CP_UTF8 ? nullptr : &usedDefault;
    const int size = WideCharToMultiByte(CP_ACP, 0, source, length, nullptr, 0, nullptr, nullptr);
    QByteArray bytes(size, '\0');
    WideCharToMultiByte(CP_ACP, 0, source, length, bytes.data(), size, nullptr, usedDefaultFlag);
    if (lossless)
        *lossless = !usedDefault && fromAnsi(bytes) == text;
    return bytes;
}

QString errorText(int code)
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    const QString text = QString::fromWCharArray(buffer, int(length));
    LocalFree(buffer);
    return text;
}

} // namespace Platform
