#pragma once

#include "settings/settings.h"
#include "ticker/core/docking.h"
#include "ticker/stripdesktop.h"

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <memory>
#include <optional>

class SwitchTimer;

/// Moves the strip: the user's drag (the strip's own loop, or the system's move loop where it
/// has one), docking at the desktop's outer edges and hiding there to a sliver until the pointer
/// comes back, the place in device pixels, the screens' changes, the place kept for the next
/// start and the return after conceal(). It asks the desktop only through a StripDesktop, the
/// system's unless setDesktop() puts in another.
class StripMover : public QObject
{
    Q_OBJECT
public:
    /// Moves \a strip, whose child it is, keeping its place and reading its lock and
    /// click-through in \a settings (which must outlive it).
    StripMover(QWidget *strip, Settings &settings);
    ~StripMover() override;

    /// The desktop asked from now on in place of the system's.
    void setDesktop(std::unique_ptr<StripDesktop> desktop);

    /// A press of \a button at \a pointer on the desktop, \a grab in the strip, both in logical
    /// pixels.
    void press(Qt::MouseButton button, QPointF pointer, QPointF grab);
    /// The pointer moved to \a pointer with \a buttons held; true when it moved the strip.
    bool follow(QPointF pointer, Qt::MouseButtons buttons);
    void release(Qt::MouseButton button);
    /// The strip is about to show, asked by the program (not a spontaneous show).
    void showing();
    /// The strip was moved (its Move event).
    void moved();

    /// Resizes the strip; docked, it keeps its edges (shown or hidden as it was), free, it
    /// keeps its place while it fits on the screens.
    void resize(QSize size);

    /// Shows or hides a docked strip as the pointer is over it or not.
    void pollDocking();
    /// Clamps a rectangle the move loop proposes (device pixels) onto the desktop and records the
    /// docked edges.
    void clampMove(QRect &proposed);
    /// Keeps where the strip is, as it is shown, in the settings for the next start.
    void keepPlace();
    /// Hides the strip and stops it moving by itself, so that reveal() shows it again exactly
    /// where and as it was: docked and hidden to its sliver, or not.
    void conceal();
    /// Shows the strip again after conceal(), if it was shown then.
    void reveal();

    /// The pointer is over the strip (or its tooltip).
    bool pointerOver() const;
    Edges dockedEdges() const { return m_dockedEdges; }

Q_SIGNALS:
    /// The docked strip goes to its sliver, from under the pointer.
    void hidingToSliver();

private:
    /// clampMove() for the system's move loop, which places the strip where it proposed.
    void clampAndKeep(QRect &proposed);
    /// Follows the pointer while the left button is held, or hands the drag to the system.
    void followDrag(QPointF pointer);
    /// Moves the strip with the pointer at \a pointer, in device pixels.
    void dragTo(QPoint pointer);
    /// Brings the strip back to a visible place after the screens changed.
    void fitToScreens();
    /// Where the strip is and where it goes, in device pixels: its own rectangle, not a frame's.
    QRect placed() const;
    void moveTo(const QRect &rect);
    /// The strip's own size in logical pixels; size() follows the system's for a moment when the
    /// strip goes to a screen of another scale.
    QSize logicalSize() const { return m_strip->minimumSize(); }
    /// Centred on the primary screen of \a all.
    QRect centred(const QList<Docking::Screen> &all) const;
    void placeAtFirstShow();
    void watchScreens();

    QWidget *m_strip;
    Settings &m_settings;
    std::unique_ptr<StripDesktop> m_desktop;
    SwitchTimer *m_dockPollTimer = nullptr; ///< shows or hides the docked strip

    Edges m_dockedEdges;
    Docking::Screen m_dockScreen; ///< the screen whose edges the strip is docked at
    QRect m_placedAt; ///< where the program last put the strip, in device pixels
    bool m_shown = false;
    /// Concealed: whether it was shown then.
    std::optional<bool> m_concealed;
    bool m_returning = false; ///< shown again after conceal(), not yet placed by the system
    /// A left-button drag: held still so far (the system's move loop starts once the pointer
    /// moves), or followed by the strip's own loop.
    enum class Drag { None, Held, Own } m_drag = Drag::None;
    QPointF m_dragGrab; ///< where the pointer holds the strip, in the strip's own pixels
    QPoint m_pressedAt;
};
