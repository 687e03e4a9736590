#pragma once

// What the X server says about the program's windows, asked on a connection of the test's own:
// where they are, whether they are mapped, their window manager states and their stacking.
// A widget's own x() or isVisible() is what the program believes; this is what the user sees.
// The pointer and the keyboard are driven through xdotool, as a user's hands would.

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QStringList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

class XServer
{
public:
    XServer()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection) == 0)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~XServer() { xcb_disconnect(m_connection); }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool isOpen() const { return m_root != XCB_WINDOW_NONE; }

    /// The client window's rectangle on the screen.
    QRect clientRect(xcb_window_t window) const
    {
        xcb_translate_coordinates_reply_t *at = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
        xcb_get_geometry_reply_t *size
            = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        QRect rect;
        if (at && size)
            rect = QRect(at->dst_x, at->dst_y, size->width, size->height);
        free(at);
        free(size);
        return rect;
    }

    /// The child of the root that holds \a window: the manager's frame, or the window itself.
    xcb_window_t topOf(xcb_window_t window) const
    {
        xcb_window_t current = window;
        for (int depth = 0; depth < 16; ++depth) {
            xcb_query_tree_reply_t *tree = xcb_query_tree_reply(
                m_connection, xcb_query_tree(m_connection, current), nullptr);
            if (!tree)
                return XCB_WINDOW_NONE;
            const xcb_window_t parent = tree->parent;
            free(tree);
            if (parent == m_root || parent == XCB_WINDOW_NONE)
                return current;
            current = parent;
        }
        return XCB_WINDOW_NONE;
    }

    /// The outer rectangle of the frame that holds \a window, its border included.
    QRect frameRect(xcb_window_t window) const
    {
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(
            m_connection, xcb_get_geometry(m_connection, topOf(window)), nullptr);
        QRect rect;
        if (g)
            rect = QRect(g->x, g->y, g->width + 2 * g->border_width,
                         g->height + 2 * g->border_width);
        free(g);
        return rect;
    }

    /// True when \a window and all its ancestors are mapped: on the screen.
    bool isViewable(xcb_window_t window) const
    {
        xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        free(a);
        return viewable;
    }

    /// WM_STATE as the manager keeps it: 1 normal, 3 iconic, 0 withdrawn, -1 none.
    int wmState(xcb_window_t window) const
    {
        const QList<quint32> values = property32(window, atom("WM_STATE"), atom("WM_STATE"));
        return values.isEmpty() ? -1 : int(values.first());
    }

    /// The names in \a window's _NET_WM_STATE.
    QStringList netWmState(xcb_window_t window) const
    {
        return atomNames(property32(window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM));
    }

    /// The 32-bit values of \a window's CARDINAL property \a name (_NET_WM_WINDOW_OPACITY);
    /// empty when it has none.
    QList<quint32> cardinals(xcb_window_t window, const char *name) const
    {
        return property32(window, atom(name), XCB_ATOM_CARDINAL);
    }

    /// Grabs the key of \a keysym with \a modifiers on the root window for this connection, as
    /// another program holding that hotkey does; false when the server refused.
    bool grabKey(xcb_keysym_t keysym, uint16_t modifiers) const
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const auto count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count),
            nullptr);
        if (!map)
            return false;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        xcb_keycode_t keycode = 0;
        for (int code = 0; code < count && !keycode; ++code) {
            if (syms[code * map->keysyms_per_keycode] == keysym)
                keycode = xcb_keycode_t(setup->min_keycode + code);
        }
        free(map);
        if (!keycode)
            return false;
        xcb_generic_error_t *error
            = xcb_request_check(m_connection,
                                xcb_grab_key_checked(m_connection, 0, m_root, modifiers, keycode,
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const bool grabbed = error == nullptr;
        free(error);
        return grabbed;
    }

    /// The names in \a window's _NET_WM_WINDOW_TYPE.
    QStringList windowType(xcb_window_t window) const
    {
        return atomNames(property32(window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM));
    }

    /// True when \a upper's frame is stacked above \a lower's.
    bool isAbove(xcb_window_t upper, xcb_window_t lower) const
    {
        const QList<xcb_window_t> order = stacking();
        return order.indexOf(topOf(upper)) > order.indexOf(topOf(lower));
    }

    /// The client windows of this process that are on the screen: its top-level windows, those
    /// a window manager framed and those it left alone (menus, tips); not a tray icon, which
    /// lives inside the tray.
    QList<xcb_window_t> viewableWindowsOfThisProcess() const
    {
        QList<xcb_window_t> found;
        for (const xcb_window_t top : stacking())
            collectOwn(top, &found, 0);
        return found;
    }

    /// A client message to the root, as a pager or a taskbar sends it about \a window.
    void sendToRoot(xcb_window_t window, const char *type,
                    std::initializer_list<quint32> data) const
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom(type);
        int i = 0;
        for (const quint32 value : data)
            event.data.data32[i++] = value;
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

    /// Asks the window manager to maximise \a window, or to end it, as a pager or a title-bar
    /// button does.
    void maximise(xcb_window_t window, bool maximised = true) const
    {
        sendToRoot(window, "_NET_WM_STATE",
                   {maximised ? 1u /* add */ : 0u /* remove */,
                    atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_MAXIMIZED_HORZ"),
                    2 /* from a pager */});
    }

    /// The running window manager's name, as it announces itself.
    QString windowManager() const
    {
        const QList<quint32> check
            = property32(m_root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
        if (check.isEmpty())
            return QString();
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, check.first(), atom("_NET_WM_NAME"),
                             XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr);
        QString name;
        if (reply)
            name = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                     xcb_get_property_value_length(reply));
        free(reply);
        return name;
    }

    /// The pixels the X server shows of \a rect of \a window (its own coordinates): on Xvfb's
    /// 24-bit screen, what is on the screen there. Null when it cannot be read.
    QImage image(xcb_window_t window, const QRect &rect) const
    {
        xcb_get_image_reply_t *reply = xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(rect.x()),
                          int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
            nullptr);
        QImage image;
        if (reply && reply->depth == 24
            && xcb_get_image_data_length(reply) >= rect.width() * rect.height() * 4)
            image = QImage(xcb_get_image_data(reply), rect.width(), rect.height(), rect.width() * 4,
                           QImage::Format_RGB32)
                        .copy();
        free(reply);
        return image;
    }

    /// Runs xdotool with \a arguments; true when it succeeded.
    static bool xdotool(const QStringList &arguments)
    {
        return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
    }

private:
    xcb_atom_t atom(const char *name) const
    {
        const auto it = m_atoms.constFind(name);
        if (it != m_atoms.cend())
            return *it;
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        m_atoms.insert(name, value);
        return value;
    }

    QStringList atomNames(const QList<quint32> &atoms) const
    {
        QStringList names;
        for (const quint32 a : atoms) {
            xcb_get_atom_name_reply_t *reply = xcb_get_atom_name_reply(
                m_connection, xcb_get_atom_name(m_connection, a), nullptr);
            if (reply)
                names << QString::fromLatin1(xcb_get_atom_name_name(reply),
                                             xcb_get_atom_name_name_length(reply));
            free(reply);
        }
        return names;
    }

    QList<quint32> property32(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const
    {
        QList<quint32> values;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, name, type, 0, 64), nullptr);
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
            values = QList<quint32>(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return values;
    }

    // Root children bottom to top.
    QList<xcb_window_t> stacking() const { return children(m_root); }

    QList<xcb_window_t> children(xcb_window_t window) const
    {
        QList<xcb_window_t> list;
        xcb_query_tree_reply_t *tree
            = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        if (tree) {
            const xcb_window_t *kids = xcb_query_tree_children(tree);
            list = QList<xcb_window_t>(kids, kids + xcb_query_tree_children_length(tree));
        }
        free(tree);
        return list;
    }

    void collectOwn(xcb_window_t window, QList<xcb_window_t> *found, int depth) const
    {
        if (depth > 3 || !isViewable(window))
            return;
        const QList<quint32> pid = property32(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
        if (!pid.isEmpty() && pid.first() == quint32(::getpid())) {
            if (depth == 0 || wmState(window) != -1)
                found->append(window);
            return;
        }
        for (const xcb_window_t child : children(window))
            collectOwn(child, found, depth + 1);
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    mutable QHash<QByteArray, xcb_atom_t> m_atoms;
};
