// X11: an empty input shape (the SHAPE extension's input kind) on every window the manager put
// around the client window, set again on each frame it makes when the window is mapped anew.
#include "platform/desktop/clickthrough.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#ifdef GOLD_HAVE_XCB_SHAPE
#include "platform/desktop/xcbconnection.h"

#include <xcb/shape.h>
#endif

#include <cstdlib>

namespace ClickThrough {

#ifdef GOLD_HAVE_XCB_SHAPE
namespace {

// Empties the input shape of every ancestor of \a window below the root, or gives each its
// whole rectangle back.
void shapeFrames(xcb_connection_t *c, xcb_window_t window, bool on)
{
    xcb_window_t current = window;
    for (int depth = 0; depth < 16; ++depth) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr);
        if (!tree)
            return;
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE)
            break;
        if (on)
            xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                                 XCB_CLIP_ORDERING_UNSORTED, parent, 0, 0, 0, nullptr);
        else
            xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, parent, 0, 0, XCB_NONE);
        current = parent;
    }
    xcb_flush(c);
}

// Follows the window into each frame the manager gives it.
class FrameWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    FrameWatch(QWidget *window, xcb_connection_t *connection)
        : QObject(window)
        , m_window(window)
        , m_connection(connection)
    {
        setObjectName(QStringLiteral("clickThroughFrameWatch"));
        qApp->installNativeEventFilter(this);
    }
    ~FrameWatch() override { qApp->removeNativeEventFilter(this); }

    bool on = false;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (!on || type != "xcb_generic_event_t" || !m_window)
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7F) != XCB_REPARENT_NOTIFY)
            return false;
        auto *reparent = reinterpret_cast<xcb_reparent_notify_event_t *>(event);
        if (reparent->window != m_window->internalWinId())
            return false;
        // A manager that gives its frame the client's input shape (openbox, each time it
        // resizes the frame) learns that shape only from a change it is told of; a window
        // mapped anew is a new client to it, so the empty shape the window keeps is set again
        // for it to see. Managers that do not look at it get the frames' own below.
        xcb_shape_rectangles(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                             XCB_CLIP_ORDERING_UNSORTED, reparent->window, 0, 0, 0, nullptr);
        shapeFrames(m_connection, reparent->window, true);
        return false;
    }

private:
    QPointer<QWidget> m_window;
    xcb_connection_t *m_connection;
};

} // namespace

void setForFrame(QWidget *window, bool on)
{
    xcb_connection_t *c = xcbConnection();
    if (!c)
        return;
    auto *watch = window->findChild<FrameWatch *>(QStringLiteral("clickThroughFrameWatch"),
                                                  Qt::FindDirectChildrenOnly);
    if (!watch && !on)
        return;
    if (!watch)
        watch = new FrameWatch(window, c);
    watch->on = on;
    if (window->internalWinId())
        shapeFrames(c, xcb_window_t(window->internalWinId()), on);
}
#else
void setForFrame(QWidget *, bool) { }
#endif

} // namespace ClickThrough
