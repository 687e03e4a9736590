#include "platform/desktop/placekeeper.h"

#include "platform/desktop/desktop.h"
#include "platform/desktop/placement.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace Desktop {

PlaceKeeper::PlaceKeeper(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    // Asked now, the window manager has told the frame by the time the window first shows.
    requestFrameMargins(window);
    watchPlacement(window, [this](const QRect &place) { notePlace(place); });
    // The first showing is centred on its screen with its frame. A window manager may tell the
    // frame only once it frames the window, or tell it anew then (fluxbox, once its style is
    // loaded): while the first showing lasts and the window is where it was put, it is centred
    // again with each frame told. Moved by the user, maximised or hidden since, it stays where
    // they left it.
    watchFrame(window, [this] {
        if (m_awaitingFrame && m_window->isVisible()
            && clientGeometry(m_window).topLeft() == m_placedAt
            && !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            centreWithFrame();
    });
    window->installEventFilter(this);
}

void PlaceKeeper::placeCentredOn(const QRect &screen)
{
    m_placed = true;
    m_screen = screen;
    m_awaitingFrame = true;
    centreWithFrame();
}

void PlaceKeeper::centreWithFrame()
{
    const QMargins frame = frameMargins(m_window).value_or(QMargins());
    const QPoint frameAt = Placement::centred(m_screen, m_window->size().grownBy(frame));
    m_placedAt = frameAt + QPoint(frame.left(), frame.top());
    m_window->setGeometry(QRect(m_placedAt, m_window->size()));
    addPlace(m_window->geometry());
}

void PlaceKeeper::restore()
{
    if (!m_place)
        return;
    // Back as it was hidden. A maximised window is shown at its normal place first and
    // maximised then, or some window managers forget that place.
    forgetWindowState();
    m_window->setGeometry(m_place->normal);
    addPlace(m_place->normal);
    m_maximiseWhenShown = m_place->maximised;
    m_place.reset();
}

void PlaceKeeper::remember()
{
    m_awaitingFrame = false;
    const Qt::WindowStates state = m_window->windowState();
    Place place;
    place.maximised = state & Qt::WindowMaximized;
    if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized))) {
        place.normal = clientGeometry(m_window);
    } else {
        // Where it last was in its normal state. A window manager can give the window its
        // maximised size before it tells the maximised state (openbox resizes it at its old
        // place, then moves it): those places are not normal ones. Told by their size, which
        // is the window's now, not by how soon they came: a busy machine can spread them out.
        const QSize maximised = clientGeometry(m_window).size();
        qsizetype last = m_places.size() - 1;
        while (place.maximised && last >= 0 && m_places[last].size() == maximised)
            --last;
        if (last >= 0)
            place.normal = m_places[last];
        else
            place.normal = m_window->normalGeometry().isValid() ? m_window->normalGeometry()
                                                                : m_window->geometry();
    }
    m_place = place;
}

void PlaceKeeper::forgetWindowState()
{
    // Told to the window system only where no native window is left to be mapped by it (an
    // accepted close lets go of it); the window's own record is set without a word to it.
    if (QWindow *window = m_window->windowHandle(); window && !window->handle())
        window->setWindowStates(Qt::WindowNoState);
    m_window->overrideWindowState(Qt::WindowNoState);
}

void PlaceKeeper::notePlace(const QRect &place)
{
    // The window manager's own word, as it puts the window somewhere: a read at one moment can
    // fall inside a minimise's animation, and Qt's own idea can be off by the frame. Places
    // given while the window is minimised or maximised are not its normal place.
    if (!m_window->isVisible()
        || (m_window->windowState()
            & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    addPlace(place);
}

void PlaceKeeper::addPlace(const QRect &place)
{
    // The program's own placings count as well: a window manager need not answer one that
    // moves the frame alone with an event of its own.
    if (m_places.size() == 8)
        m_places.removeFirst();
    m_places.append(place);
}

bool PlaceKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        // The window's QWindow goes with its native window when it is closed: watched anew as
        // the window shows, once it has one again.
        if (event->type() == QEvent::Show && m_maximiseWhenShown)
            if (QWindow *window = m_window->windowHandle())
                window->installEventFilter(this);
    } else if (watched == m_window->windowHandle()) {
        // Maximised once it is on the screen: a window manager takes the request only for a
        // window it has taken in.
        if (event->type() == QEvent::Expose && m_maximiseWhenShown
            && m_window->windowHandle()->isExposed()) {
            m_maximiseWhenShown = false;
            m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
        }
    }
    return false;
}

} // namespace Desktop
