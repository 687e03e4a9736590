// The portable implementation: X11 (through xcb) where the program runs on an X server,
// Qt's own answers on other platforms.
#include "platform/desktop/desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cstring>

#ifdef GOLD_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace Desktop {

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
        xcb_client_message_event_t event {};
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
        xcb_query_pointer_reply_t *pointer
            = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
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

void installMovingHook(QWidget *, std::function<void(MovingRect &)>) { }

void installMinimiseHook(QWidget *, std::function<void()>) { }

void openUrl(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}

} // namespace Desktop
