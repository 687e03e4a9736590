// The portable implementation: X11 (through xcb) where the program runs on an X server,
// Qt's own answers on other platforms, POSIX files for the settings layer.
#include "platform/platform.h"

#include "portal/profiletext.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <langinfo.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#ifdef GOLD_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace Platform {

namespace {

#ifdef GOLD_HAVE_XCB
xcb_connection_t *xcbConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

// The child of the root window that holds \a window: the window manager's frame when the
// window is reparented, the window itself otherwise.
xcb_window_t rootChildOf(xcb_connection_t *c, xcb_window_t window)
{
    xcb_window_t current = window;
    for (int depth = 0; depth < 16; ++depth) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr);
        if (!tree)
            return XCB_WINDOW_NONE;
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE)
            return current;
        current = parent;
    }
    return XCB_WINDOW_NONE;
}
#endif

} // namespace

void setSkipTaskbar(QWidget *window)
{
#ifdef GOLD_HAVE_XCB
    xcb_connection_t *c = xcbConnection();
    if (!c || !window)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = internAtom(c, "_NET_WM_STATE_SKIP_PAGER");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;
    {
        // Before the window is mapped the manager reads _NET_WM_STATE from the property, and
        // Qt merges its own states into what it finds there when it maps the window.
        QList<xcb_atom_t> atoms;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr);
        if (reply) {
            const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
            for (int i = 0; i < count; ++i)
                atoms.append(values[i]);
            free(reply);
        }
        for (xcb_atom_t atom : {skipTaskbar, skipPager})
            if (!atoms.contains(atom))
                atoms.append(atom);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                            uint32_t(atoms.size()), atoms.constData());
    }
    if (window->isVisible()) {
        // A mapped window asks the manager with a client message; one that is not mapped yet
        // is ignored by the manager, and the property above does the work.
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = state;
        event.data.data32[0] = 1; // _NET_WM_STATE_ADD
        event.data.data32[1] = skipTaskbar;
        event.data.data32[2] = skipPager;
        event.data.data32[3] = 1; // from a normal application
        xcb_send_event(c, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
    }
    xcb_flush(c);
#else
    Q_UNUSED(window);
#endif
}

bool isWindowAt(const QWidget *window, QPoint pos)
{
    if (!window)
        return false;
#ifdef GOLD_HAVE_XCB
    if (xcb_connection_t *c = xcbConnection()) {
        // The X server knows the stacking order of every client, ours and others'. It answers
        // for the pointer, which is where the caller's point comes from; a point elsewhere
        // (the pointer could not be read) is tested against the window's own rectangle.
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_query_pointer_reply_t *pointer =
            xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
        if (!pointer)
            return false;
        const xcb_window_t under = pointer->child;
        const QPoint at(pointer->root_x, pointer->root_y);
        free(pointer);
        if (at != pos)
            return window->isVisible() && window->frameGeometry().contains(pos)
                   && QApplication::topLevelAt(pos) == window;
        if (under == XCB_WINDOW_NONE || !window->testAttribute(Qt::WA_WState_Created))
            return false;
        return rootChildOf(c, static_cast<xcb_window_t>(window->winId())) == under;
    }
#endif
    return QApplication::topLevelAt(pos) == window;
}

bool startSystemMove(QWidget *)
{
    return false;
}

void installMovingHook(QWidget *, std::function<void(MovingRect &)>)
{
}

void installMinimiseHook(QWidget *, std::function<void()>)
{
}

bool runsAsRoot()
{
    return geteuid() == 0;
}

bool readWholeFile(const QString &path, QByteArray *bytes, int *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *error = errno;
        ::close(fd);
        return false;
    }
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = EIO;
        return false;
    }
    return true;
}

void openUrl(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}

void startProgram(const QString &path)
{
    QProcess::startDetached(path, {});
}

void markNotInherited(qintptr socket)
{
    const int fd = int(socket);
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

void createNotInherited(const std::function<void()> &create)
{
    // socketpair() takes the lowest free descriptors, so those are looked up first and the
    // sockets found there afterwards are marked.
    const int probe[2] = {::open("/dev/null", O_RDONLY | O_CLOEXEC),
                          ::open("/dev/null", O_RDONLY | O_CLOEXEC)};
    for (const int fd : probe) {
        if (fd >= 0)
            ::close(fd);
    }
    create();
    for (const int fd : probe) {
        struct stat info = {};
        int domain = 0;
        socklen_t length = sizeof domain;
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode)
            && ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 && domain == AF_UNIX)
            markNotInherited(fd);
    }
}

bool socketHasFailed(qintptr socket)
{
    const int fd = int(socket);
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0)
        return true;
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

int closeSocket(qintptr socket)
{
    return ::close(int(socket));
}

int directoryErrorCode()
{
    return EISDIR;
}

void trimWorkingSet()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

QString profileString(const QString &path, const QString &section, const QString &key,
                      const QString &defaultValue)
{
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return defaultValue;
    const std::optional<QString> value = ProfileText::read(file.readAll(), section, key);
    return value ? *value : defaultValue;
}

bool writeProfileString(const QString &path, const QString &section, const QString &key,
                        const QString &value)
{
    if (QFileInfo(path).isDir())
        return false;
    QByteArray old;
    QFile in(path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly))
            return false;
        old = in.readAll();
        in.close();
    }
    const std::optional<QByteArray> updated = ProfileText::write(old, section, key, value);
    if (!updated)
        return true; // the stored value already equals the new one: the file is not touched
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(*updated);
    return out.commit();
}

void flushProfile(const QString &)
{
    // Every write goes straight to the file; there is no cached copy to write out.
}

// The locale's character set stands in for the ANSI code page.
static QByteArray localeCodeset()
{
    const char *codeset = nl_langinfo(CODESET);
    return QByteArray(codeset && *codeset ? codeset : "UTF-8");
}

QString fromAnsi(QByteArrayView bytes)
{
    QStringDecoder decoder(localeCodeset().constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringConverter::System);
    return decoder.decode(bytes);
}

QByteArray toAnsi(QStringView text, bool *lossless)
{
    QStringEncoder encoder(localeCodeset().constData());
    if (!encoder.isValid())
        encoder = QStringEncoder(QStringConverter::System);
    QByteArray bytes = encoder.encode(text);
    if (lossless)
        *lossless = !encoder.hasError() && fromAnsi(bytes) == text;
    return bytes;
}

QString errorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace Platform
