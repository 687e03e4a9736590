// The portable implementation: X11 (through xcb) where the program runs on an X server,
// Qt's own answers on other platforms.
#include "platform/desktop/desktop.h"
#include "platform/desktop/widgetplacementwatch.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHash>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cstring>
#include <utility>

#ifdef GOLD_HAVE_XCB
#include "platform/desktop/xcbconnection.h"
#endif
#ifdef GOLD_HAVE_XCB_RANDR
#include <xcb/randr.h>
#endif

namespace Desktop {

namespace {

#ifdef GOLD_HAVE_XCB
xcb_window_t rootWindow(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Atoms do not change for the life of the connection: each is asked for once.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    static QHash<QByteArray, xcb_atom_t> known;
    const auto it = known.constFind(name);
    if (it != known.cend())
        return *it;
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    if (value != XCB_ATOM_NONE)
        known.insert(name, value);
    return value;
}

// The 32-bit values of a window's property of \a type.
QList<quint32> property32(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name,
                          xcb_atom_t type)
{
    QList<quint32> values;
    xcb_get_property_reply_t *reply
        = xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 64), nullptr);
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        values = QList<quint32>(data, data + count);
    }
    free(reply);
    return values;
}

void sendToRoot(xcb_connection_t *c, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<quint32> data)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (const quint32 value : data)
        event.data.data32[i++] = value;
    xcb_send_event(c, 0, rootWindow(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

bool isMapped(xcb_connection_t *c, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *attributes
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    free(attributes);
    return mapped;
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

// The monitors of the X server in its own pixels, by name (RandR 1.5, as Qt makes its screens
// of them); none where the server or the build has no RandR.
QList<QPair<QString, QRect>> monitors(xcb_connection_t *c)
{
    QList<QPair<QString, QRect>> found;
#ifdef GOLD_HAVE_XCB_RANDR
    xcb_randr_get_monitors_reply_t *reply
        = xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, rootWindow(c), 1), nullptr);
    if (!reply)
        return found;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t *monitor = it.data;
        QString name;
        if (xcb_get_atom_name_reply_t *atomName
            = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, monitor->name), nullptr)) {
            name = QString::fromLatin1(xcb_get_atom_name_name(atomName),
                                       xcb_get_atom_name_name_length(atomName));
            free(atomName);
        }
        found.append({name, QRect(monitor->x, monitor->y, monitor->width, monitor->height)});
    }
    free(reply);
#else
    Q_UNUSED(c);
#endif
    return found;
}

// Where \a window is in the X server's pixels, or an empty rectangle.
QRect serverGeometry(xcb_connection_t *c, xcb_window_t window)
{
    xcb_translate_coordinates_reply_t *at = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, rootWindow(c), 0, 0), nullptr);
    xcb_get_geometry_reply_t *size
        = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    QRect rect;
    if (at && size)
        rect = QRect(at->dst_x, at->dst_y, size->width, size->height);
    free(at);
    free(size);
    return rect;
}

// Neither minimised, maximised nor full-screen, as the window manager has it now.
bool inNormalState(xcb_connection_t *c, xcb_window_t window)
{
    const QList<quint32> states = property32(c, window, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM);
    for (const char *name : {"_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_MAXIMIZED_VERT",
                             "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN"})
        if (states.contains(atom(c, name)))
            return false;
    return true;
}

// A point of the X server's in Qt's logical pixels, as Qt converts the pointer's place: from
// the top-left of the screen that holds it, by the inverse of its scale.
QPoint logicalPoint(QPoint pixel)
{
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screenPixels(screen).contains(pixel)) {
            const QPoint origin = screen->geometry().topLeft();
            return (pixel - origin) * (qreal(1) / screen->devicePixelRatio()) + origin;
        }
    }
    return pixel;
}

// Adds the skip states to the window's _NET_WM_STATE. Before the window is mapped the manager
// reads them from the property, and Qt merges its own states into what it finds there when it
// maps the window; a mapped window asks the manager with a client message as well.
void addSkipStates(xcb_connection_t *c, xcb_window_t window)
{
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = atom(c, "_NET_WM_STATE_SKIP_PAGER");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE || skipPager == XCB_ATOM_NONE)
        return;
    QList<quint32> atoms = property32(c, window, state, XCB_ATOM_ATOM);
    if (!atoms.contains(skipTaskbar) || !atoms.contains(skipPager)) {
        for (const xcb_atom_t skip : {skipTaskbar, skipPager})
            if (!atoms.contains(skip))
                atoms.append(skip);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                            uint32_t(atoms.size()), atoms.constData());
    }
    if (isMapped(c, window))
        sendToRoot(c, window, state, {1 /* add */, skipTaskbar, skipPager, 1 /* application */});
    xcb_flush(c);
}
#endif

// Every top-level window the program makes gets the skip states when its native window is made
// and again before each showing: the window manager drops them when a window is hidden, and Qt
// makes a new native window when, for instance, the browser view joins a shown window.
class OffTaskbarFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool made = event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                == QPlatformSurfaceEvent::SurfaceCreated;
        if (!made && event->type() != QEvent::Show)
            return false;
        auto *window = qobject_cast<QWindow *>(watched);
        if (!window || !window->isTopLevel() || !window->handle())
            return false;
        switch (window->type()) {
        case Qt::Popup:
        case Qt::ToolTip:
        case Qt::SplashScreen:
        case Qt::Desktop:
        case Qt::ForeignWindow:
            return false; // menus and tips are never on a taskbar
        default:
            break;
        }
#ifdef GOLD_HAVE_XCB
        if (xcb_connection_t *c = xcbConnection())
            addSkipStates(c, static_cast<xcb_window_t>(window->winId()));
#endif
        return false;
    }
};

} // namespace

void keepWindowsOffTaskbar()
{
    static QPointer<OffTaskbarFilter> filter;
    if (filter || !qApp)
        return;
    filter = new OffTaskbarFilter(qApp);
    qApp->installEventFilter(filter);
}

void makeDockWindow(QWidget *window)
{
#ifdef GOLD_HAVE_XCB
    xcb_connection_t *c = xcbConnection();
    if (!c)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    // Qt names the window's type again whenever its flags change (letting clicks through does),
    // by its flags alone unless the window carries this record of a chosen type, the one Qt's
    // own X11 interface keeps. Told the dock, Qt names it first each time, so a window manager
    // that reads the type at that moment (openbox does, at the hints Qt sets next) never takes
    // the strip for an ordinary window, of which it would keep a tenth on the screen.
    constexpr int qtDockType = 0x4;
    window->windowHandle()->setProperty("_q_xcb_wm_window_type", qtDockType);
    // Window managers keep a part of an ordinary window on the screen, or all of it; a dock
    // they leave where the program puts it, and above ordinary windows.
    const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                        32, 1, &dock);
    // On every desktop, as the managers that make docks sticky do by themselves.
    const quint32 allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL,
                        32, 1, &allDesktops);
    addSkipStates(c, id);
#else
    Q_UNUSED(window);
#endif
}

void requestFrameMargins(QWidget *window)
{
    window->winId();
#ifdef GOLD_HAVE_XCB
    if (xcb_connection_t *c = xcbConnection()) {
        // The manager answers by setting _NET_FRAME_EXTENTS on the window, long before it first
        // shows; one that does not know the request sets it when it frames the window.
        sendToRoot(c, static_cast<xcb_window_t>(window->winId()),
                   atom(c, "_NET_REQUEST_FRAME_EXTENTS"), {});
        xcb_flush(c);
    }
#endif
}

std::optional<QMargins> frameMargins(const QWidget *window)
{
#ifdef GOLD_HAVE_XCB
    if (xcb_connection_t *c = xcbConnection()) {
        if (!window->testAttribute(Qt::WA_WState_Created))
            return std::nullopt;
        const QList<quint32> extents = property32(c, static_cast<xcb_window_t>(window->winId()),
                                                  atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
        if (extents.size() != 4)
            return std::nullopt;
        // The property's order: left, right, top, bottom.
        const qreal ratio = window->devicePixelRatioF();
        const auto logical = [ratio](quint32 value) { return qRound(value / ratio); };
        return QMargins(logical(extents[0]), logical(extents[2]), logical(extents[1]),
                        logical(extents[3]));
    }
#endif
    // Without a window manager to ask, the frame is what Qt knows of it (none offscreen).
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

void watchFrame(QWidget *window, std::function<void()> told)
{
#ifdef GOLD_HAVE_XCB
    xcb_connection_t *c = xcbConnection();
    if (!c)
        return;
    // The property arrives as an event on Qt's own connection, for whichever native window the
    // widget has by then: Qt makes a new one when, for instance, the browser view joins it.
    class Watch : public QAbstractNativeEventFilter
    {
    public:
        Watch(QWidget *window, xcb_atom_t name, std::function<void()> told)
            : m_window(window)
            , m_name(name)
            , m_told(std::move(told))
        {
        }
        bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
        {
            if (type != "xcb_generic_event_t" || !m_window)
                return false;
            auto *event = static_cast<xcb_generic_event_t *>(message);
            if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
                return false;
            auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
            if (property->atom != m_name || property->window != m_window->internalWinId())
                return false;
            m_told();
            return false;
        }

    private:
        QPointer<QWidget> m_window;
        xcb_atom_t m_name;
        std::function<void()> m_told;
    };
    auto *watch = new Watch(window, atom(c, "_NET_FRAME_EXTENTS"), std::move(told));
    qApp->installNativeEventFilter(watch);
    QObject::connect(window, &QObject::destroyed, qApp, [watch] {
        qApp->removeNativeEventFilter(watch);
        delete watch;
    });
#else
    Q_UNUSED(window);
    Q_UNUSED(told);
#endif
}

void watchPlacement(QWidget *window, std::function<void(QRect)> placed)
{
#ifdef GOLD_HAVE_XCB
    if (xcb_connection_t *c = xcbConnection()) {
        // Every configure event for whichever native window the widget has by then. The window
        // manager's own (synthetic) ones carry the place on the root window; the server's
        // carry it inside the frame, and the place is asked of the server then.
        class Watch : public QAbstractNativeEventFilter
        {
        public:
            Watch(xcb_connection_t *connection, QWidget *window, std::function<void(QRect)> placed)
                : m_connection(connection)
                , m_window(window)
                , m_placed(std::move(placed))
            {
            }
            bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
            {
                if (type != "xcb_generic_event_t" || !m_window)
                    return false;
                auto *event = static_cast<xcb_generic_event_t *>(message);
                if ((event->response_type & 0x7F) != XCB_CONFIGURE_NOTIFY)
                    return false;
                auto *configure = reinterpret_cast<xcb_configure_notify_event_t *>(event);
                if (configure->window != m_window->internalWinId())
                    return false;
                QPoint at(configure->x, configure->y);
                if (!(event->response_type & 0x80)) {
                    // The server's own event has the size but the place inside the frame. The
                    // place on the screen asked of the server is where the window is now, which
                    // may be long after the event: taken only while nothing tells otherwise,
                    // the size still the event's and the window in its normal state (a
                    // minimise may be moving the frame in an animation, a maximise may have
                    // moved it already).
                    const QRect now = serverGeometry(m_connection, configure->window);
                    if (now.size() != QSize(configure->width, configure->height)
                        || !inNormalState(m_connection, configure->window))
                        return false;
                    at = now.topLeft();
                }
                // The server counts in device pixels, the program in logical ones.
                const qreal ratio = m_window->devicePixelRatioF();
                m_placed(QRect(qRound(at.x() / ratio), qRound(at.y() / ratio),
                               qRound(configure->width / ratio),
                               qRound(configure->height / ratio)));
                return false;
            }

        private:
            xcb_connection_t *m_connection;
            QPointer<QWidget> m_window;
            std::function<void(QRect)> m_placed;
        };
        auto *watch = new Watch(c, window, std::move(placed));
        qApp->installNativeEventFilter(watch);
        QObject::connect(window, &QObject::destroyed, qApp, [watch] {
            qApp->removeNativeEventFilter(watch);
            delete watch;
        });
        return;
    }
#endif
    new WidgetPlacementWatch(window, std::move(placed));
}

QRect clientGeometry(const QWidget *window)
{
#ifdef GOLD_HAVE_XCB
    if (xcb_connection_t *c = xcbConnection(); c && window->testAttribute(Qt::WA_WState_Created)) {
        // Where the X server has the client window: a widget's own position can lag behind, or
        // be off by the frame when the manager reports it late.
        const auto id = static_cast<xcb_window_t>(window->winId());
        xcb_translate_coordinates_reply_t *at = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, id, rootWindow(c), 0, 0), nullptr);
        xcb_get_geometry_reply_t *size
            = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
        QRect rect;
        if (at && size) {
            // The server counts in device pixels, the program in logical ones.
            const qreal ratio = window->devicePixelRatioF();
            rect = QRect(qRound(at->dst_x / ratio), qRound(at->dst_y / ratio),
                         qRound(size->width / ratio), qRound(size->height / ratio));
        }
        free(at);
        free(size);
        if (rect.isValid())
            return rect;
    }
#endif
    return window->geometry();
}

QRect screenPixels(const QScreen *screen)
{
    if (!screen)
        return {};
    const QRect logical = screen->geometry();
#ifdef GOLD_HAVE_XCB
    if (xcb_connection_t *c = xcbConnection()) {
        const QList<QPair<QString, QRect>> found = monitors(c);
        for (const auto &[name, rect] : found) {
            if (name == screen->name())
                return rect;
        }
        // Qt keeps the top-left in the server's pixels.
        for (const auto &[name, rect] : found) {
            if (rect.topLeft() == logical.topLeft())
                return rect;
        }
    }
#endif
    const qreal scale = screen->devicePixelRatio();
    return {logical.topLeft(),
            QSize(qRound(logical.width() * scale), qRound(logical.height() * scale))};
}

QRect windowPixels(const QWidget *window)
{
#ifdef GOLD_HAVE_XCB
    if (xcb_connection_t *c = xcbConnection(); c && window->testAttribute(Qt::WA_WState_Created)) {
        const QRect rect = serverGeometry(c, static_cast<xcb_window_t>(window->winId()));
        if (rect.isValid())
            return rect;
    }
#endif
    const qreal scale = window->devicePixelRatioF();
    const QRect logical = window->geometry();
    const QScreen *screen = window->screen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    return {(logical.topLeft() - origin) * scale + origin,
            QSize(qRound(logical.width() * scale), qRound(logical.height() * scale))};
}

void placeInPixels(QWidget *window, const QRect &rect)
{
#ifdef GOLD_HAVE_XCB
    if (xcb_connection_t *c = xcbConnection()) {
        // On Qt's own connection, after any request of Qt's: the window manager takes them in
        // that order. Qt asks for the client's own place (static gravity), and so does this.
        const auto id = static_cast<xcb_window_t>(window->winId());
        const quint32 values[]
            = {quint32(rect.x()), quint32(rect.y()), quint32(rect.width()), quint32(rect.height())};
        xcb_configure_window(c, id,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                 | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        xcb_flush(c);
        return;
    }
#endif
    // Without a window system of its own (offscreen) Qt's logical place is all there is.
    const QScreen *screen = window->screen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    const qreal scale = screen ? screen->devicePixelRatio() : 1;
    window->setGeometry(QRect((rect.topLeft() - origin) * (1 / scale) + origin, window->size()));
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
        xcb_query_pointer_reply_t *pointer
            = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
        if (!pointer)
            return false;
        const xcb_window_t under = pointer->child;
        // The server counts in its own pixels; the point is the pointer's as Qt reported it.
        const QPoint at = logicalPoint(QPoint(pointer->root_x, pointer->root_y));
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

bool hasSystemMove()
{
    return false;
}

void startSystemMove(QWidget *, const std::function<void(QPoint)> &) { }

void installMovingHook(QWidget *, std::function<void(QRect &)>) { }

void installMinimiseHook(QWidget *, std::function<void()>) { }

void openUrl(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}

} // namespace Desktop
