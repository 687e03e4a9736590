#include "ticker/stripmover.h"

#include "platform/desktop/desktop.h"
#include "platform/desktop/errorbox.h"
#include "platform/desktop/placement.h"
#include "platform/system/switchtimer.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>

using namespace Qt::StringLiterals;

StripMover::StripMover(QWidget *strip, Settings &settings)
    : QObject(strip)
    , m_strip(strip)
    , m_settings(settings)
    , m_desktop(std::make_unique<SystemStripDesktop>(strip))
{
    // Found by its name from the strip, as the window's other timers are.
    m_dockPollTimer = new SwitchTimer(200, false, this);
    m_dockPollTimer->setObjectName(u"dockPollTimer"_s);
    connect(m_dockPollTimer, &SwitchTimer::timeout, this,
            ErrorBox::guarded([this] { pollDocking(); }));
    // The hook belongs to the strip, which outlives its children by a moment.
    Desktop::installMovingHook(m_strip, [mover = QPointer(this)](QRect &proposed) {
        if (mover)
            mover->clampAndKeep(proposed);
    });
    watchScreens();
}

void StripMover::clampAndKeep(QRect &proposed)
{
    clampMove(proposed);
    // Where the system's move loop puts the strip, in device pixels: at 150 % two of them
    // share a logical one, so Qt's logical place cannot tell it.
    m_placedAt = proposed;
}

StripMover::~StripMover() = default;

void StripMover::setDesktop(std::unique_ptr<StripDesktop> desktop)
{
    m_desktop = std::move(desktop);
}

void StripMover::resize(QSize newSize)
{
    if (newSize == logicalSize())
        return;
    const QRect before = m_shown ? placed() : QRect();
    m_strip->setFixedSize(newSize);
    if (!m_shown)
        return;
    const QList<Docking::Screen> all = m_desktop->screens();
    const int home = Docking::screenFor(before, all);
    const Docking::Screen screen
        = m_dockedEdges ? m_dockScreen : (home < 0 ? Docking::Screen() : all[home]);
    QRect rect(before.topLeft(), Docking::deviceSize(newSize, screen.scale));
    if (m_dockedEdges) {
        const QPoint at = before.topLeft();
        const bool out
            = Docking::pollPosition(at, m_dockedEdges, true, before.size(), m_dockScreen) == at;
        rect.moveTopLeft(Docking::pollPosition(at, m_dockedEdges, out, rect.size(), m_dockScreen));
        // Along its edge it stays on the screen, as a drag would have kept it.
        const QRect &area = m_dockScreen.rect;
        if (!(m_dockedEdges & (Edge::Left | Edge::Right)))
            rect.moveLeft(std::clamp(rect.left(), area.left(),
                                     std::max(area.left(), area.right() - rect.width() + 1)));
        if (!(m_dockedEdges & (Edge::Top | Edge::Bottom)))
            rect.moveTop(std::clamp(rect.top(), area.top(),
                                    std::max(area.top(), area.bottom() - rect.height() + 1)));
    } else if (!Docking::isOnScreens(rect, all)) {
        // Grown past the screen's edge: moved back onto it, and not docked.
        const QRect &area = screen.rect;
        rect.moveRight(std::min(rect.right(), area.right()));
        rect.moveBottom(std::min(rect.bottom(), area.bottom()));
        rect.moveLeft(std::max(rect.left(), area.left()));
        rect.moveTop(std::max(rect.top(), area.top()));
    }
    moveTo(rect);
}

void StripMover::conceal()
{
    if (m_concealed)
        return;
    m_concealed = m_strip->isVisible();
    m_dockPollTimer->setEnabled(false);
    m_strip->hide();
}

void StripMover::reveal()
{
    if (!m_concealed)
        return;
    const bool wasShown = *m_concealed;
    m_concealed.reset();
    if (wasShown) {
        // A window manager may place a window mapped anew as it likes (fluxbox does, a dock
        // too): it goes back where the program had it.
        m_returning = true;
        m_strip->show();
    }
    m_dockPollTimer->setEnabled(bool(m_dockedEdges));
}

void StripMover::showing()
{
    // Before the window is mapped: placed exactly where the program puts it, off the taskbar.
    Desktop::makeDockWindow(m_strip);
    if (m_shown)
        return;
    m_shown = true;
    placeAtFirstShow();
}

void StripMover::moved()
{
    if (!m_returning)
        return;
    m_returning = false;
    // Placed anew where the program last put it, in device pixels.
    const QRect at = m_placedAt;
    m_placedAt = QRect();
    moveTo(at);
}

void StripMover::placeAtFirstShow()
{
    // Where the user left it, while that place is still on a screen and its edges still make
    // sense there; otherwise centred on the primary screen.
    // The place is kept in Qt's logical pixels, as it always was; each screen maps them to its
    // device pixels from its own top-left.
    const QList<Docking::Screen> all = m_desktop->screens();
    using Key = Settings::Key;
    const std::optional<int> left = m_settings.number(Key::StripLeft);
    const std::optional<int> top = m_settings.number(Key::StripTop);
    if (left && top) {
        const QPoint kept(*left, *top);
        const std::optional<Edges> edges
            = Docking::edgesFromLetters(m_settings.text(Key::StripEdges));
        const QRect rect = Docking::toDevice(QRect(kept, logicalSize()), all);
        const auto refit = edges ? Docking::refit(rect, logicalSize(), *edges, all) : std::nullopt;
        if (refit && Docking::toLogical(refit->rect, all) == kept && refit->edges == *edges) {
            m_dockedEdges = refit->edges;
            m_dockScreen = all[refit->screen];
            m_dockPollTimer->setEnabled(bool(m_dockedEdges));
            moveTo(refit->rect);
            return;
        }
    }
    moveTo(centred(all));
}

void StripMover::watchScreens()
{
    // Queued: a screen that goes is still listed while it is being removed.
    const auto refit = [this] {
        QMetaObject::invokeMethod(
            this, [this] { fitToScreens(); }, Qt::QueuedConnection);
    };
    const auto watch = [this, refit](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, this, refit);
        // A new scale (Windows: WM_DPICHANGED) changes the strip's size and its places there.
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, refit);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [watch, refit](QScreen *screen) {
        watch(screen);
        refit();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, refit);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, refit);
}

void StripMover::fitToScreens()
{
    if (!m_shown)
        return;
    // Where the program last put it: a window manager may already have moved it on its own.
    const QList<Docking::Screen> all = m_desktop->screens();
    const auto refit = Docking::refit(m_placedAt, logicalSize(), m_dockedEdges, all);
    m_dockedEdges = refit ? refit->edges : Edges();
    m_dockScreen = refit ? all[refit->screen] : Docking::Screen();
    m_dockPollTimer->setEnabled(bool(m_dockedEdges));
    // Moved even where the device rectangle stays: its logical one may not.
    m_placedAt = QRect();
    moveTo(refit ? refit->rect : centred(all));
}

void StripMover::keepPlace()
{
    if (!m_shown)
        return;
    // Kept as it is shown: a docked strip hidden to its sliver comes back shown at its edges.
    const QRect rect = placed();
    const QPoint shown
        = Docking::pollPosition(rect.topLeft(), m_dockedEdges, true, rect.size(), m_dockScreen);
    const QPoint kept = Docking::toLogical(QRect(shown, rect.size()), m_desktop->screens());
    using Key = Settings::Key;
    m_settings.set({{Key::StripLeft, kept.x()},
                    {Key::StripTop, kept.y()},
                    {Key::StripEdges, Docking::edgeLetters(m_dockedEdges)}});
}

void StripMover::press(Qt::MouseButton button, QPointF pointer, QPointF grab)
{
    // Locked, the strip stays where it is; docking and hiding go on.
    if (button != Qt::LeftButton || m_settings.flag(Settings::Key::StripLocked))
        return;
    // Held at the same spot of the strip on every screen, whatever its scale there: the press's
    // place in the window keeps its fractions, where its place on the desktop can be rounded
    // (Windows).
    m_dragGrab = grab;
    m_pressedAt = pointer.toPoint();
    m_drag = Desktop::hasSystemMove() ? Drag::Held : Drag::Own;
}

bool StripMover::follow(QPointF pointer, Qt::MouseButtons buttons)
{
    if (m_drag == Drag::None)
        return false;
    if (!(buttons & Qt::LeftButton)) {
        m_drag = Drag::None; // the release went elsewhere (a box or the window manager)
        return false;
    }
    followDrag(pointer);
    return true;
}

void StripMover::release(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        m_drag = Drag::None;
}

void StripMover::followDrag(QPointF pointer)
{
    if (m_drag == Drag::Held) {
        // The system's move loop takes the button's release and the next press with it: a
        // click that does not move must stay the strip's, or a double-click never arrives.
        if ((pointer.toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_drag = Drag::None;
        // Returns when the drag has ended.
        Desktop::startSystemMove(m_strip, [this](QPoint start) { dragTo(start); });
        return;
    }
    dragTo(Docking::pointToDevice(pointer, m_desktop->screens()));
}

void StripMover::dragTo(QPoint pointer)
{
    QRect proposed = Docking::dragRect(pointer, m_dragGrab, logicalSize(), m_desktop->screens());
    ErrorBox::run([&] { clampMove(proposed); });
    moveTo(proposed);
}

void StripMover::clampMove(QRect &proposed)
{
    const QList<Docking::Screen> all = m_desktop->screens();
    int screen = -1;
    m_dockedEdges = Docking::clampProposed(proposed, all, &screen);
    m_dockScreen = screen < 0 ? Docking::Screen() : all[screen];
    m_dockPollTimer->setEnabled(bool(m_dockedEdges));
}

void StripMover::pollDocking()
{
    const bool over = pointerOver();
    const QRect rect = placed();
    const QSize size = Docking::deviceSize(logicalSize(), m_dockScreen.scale);
    const QPoint position
        = Docking::pollPosition(rect.topLeft(), m_dockedEdges, over, size, m_dockScreen);
    if (!over && position != rect.topLeft())
        Q_EMIT hidingToSliver(); // its tooltip would float where the strip was
    moveTo(QRect(position, size));
}

bool StripMover::pointerOver() const
{
    const QPoint cursor = m_desktop->pointer();
    if (m_desktop->isStripAt(cursor))
        return true;
    // Letting clicks through, the strip lets the system's question of which window is under the
    // pointer through too: its own place tells then, or a docked strip would never come out of
    // its sliver.
    return m_settings.flag(Settings::Key::ClickThrough)
        && placed().contains(Docking::pointToDevice(cursor, m_desktop->screens()));
}

QRect StripMover::placed() const
{
    // Qt's own idea follows the window manager's moves at once (on X11 the server's can lag
    // behind the program's requests); where it is the last place the program gave, that place
    // is exact, in device pixels. Moved by the system (its move loop, a window manager), the
    // system's own place is: Qt's logical one is rounded.
    const QPoint logical = m_strip->geometry().topLeft();
    if (m_placedAt.isValid() && Docking::toLogical(m_placedAt, m_desktop->screens()) == logical)
        return m_placedAt;
    return Desktop::windowPixels(m_strip);
}

void StripMover::moveTo(const QRect &rect)
{
    // The strip has no frame, so it is placed by its own rectangle: pos() and move() count in
    // the frame the window manager reports, and fluxbox on a busy machine was seen to report an
    // 18-pixel one for the strip, which put it (and every drag) off by that much.
    // Qt places by logical pixels, rounded on each screen: 125 % or 175 % cannot reach every
    // device pixel that way, so the exact place follows in device pixels.
    // Qt's own place where the strip first shows or goes to another screen: Qt then takes that
    // screen's scale and the strip's size there. On the same screen the system's place alone:
    // Qt's logical one, rounded, would move the strip by a pixel first.
    const QList<Docking::Screen> all = m_desktop->screens();
    const QRect logical(Docking::toLogical(rect, all), logicalSize());
    const QRect geometry = m_strip->geometry();
    if (rect == m_placedAt && logical == geometry)
        return;
    const bool sameScreen = m_placedAt.isValid() && geometry.size() == logicalSize()
        && Docking::screenFor(rect, all) == Docking::screenFor(m_placedAt, all);
    m_placedAt = rect;
    if (!sameScreen && logical != geometry)
        m_strip->setGeometry(logical);
    Desktop::placeInPixels(m_strip, rect);
}

QRect StripMover::centred(const QList<Docking::Screen> &all) const
{
    const QRect primary = all.isEmpty() ? QRect() : Docking::logicalRect(all.first());
    return Docking::toDevice(QRect(Placement::centred(primary, logicalSize()), logicalSize()), all);
}

// The meta-object code, built here rather than in a unit of its own that reads the same headers.
#include "moc_stripmover.cpp"
