#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <optional>

class QWidget;

namespace Desktop {

/// Keeps a top-level window's place across hiding and showing: its normal place and whether it
/// was maximised, as the window system had them when it was hidden; at its first showing it is
/// centred on a screen with its frame. The window asks at its own points: placeCentredOn() or
/// restore() before it shows, remember() when it is closed or minimised away, and
/// forgetWindowState() once it is closed while minimised. Owned by the window.
class PlaceKeeper : public QObject
{
public:
    /// Watches \a window from now on. Asks the window manager for the frame at once, so that it
    /// is known by the first showing; makes the native window.
    explicit PlaceKeeper(QWidget *window);

    /// True once the window had its first placing.
    bool isPlaced() const { return m_placed; }

    /// Before the first showing: centres the window with its frame on \a screen, again whenever
    /// the window manager tells the frame while that showing lasts and the window stays there.
    void placeCentredOn(const QRect &screen);

    /// Before a later showing of the hidden window: puts it back at the normal place remember()
    /// kept, in its normal state; maximised again once it is on the screen, if it was. Does
    /// nothing when nothing was kept since the last showing.
    void restore();

    /// As the window is hidden (closed, or minimised and then closed): keeps its normal place
    /// and whether it is maximised for restore().
    void remember();

    /// Clears the window's minimised or maximised state without a word to a window manager
    /// that still has its native window.
    void forgetWindowState();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centreWithFrame();
    void notePlace(const QRect &place);
    void addPlace(const QRect &place);

    /// Where the window was when it was last hidden, and whether it was maximised.
    struct Place
    {
        QRect normal;
        bool maximised = false;
    };

    QWidget *m_window;
    bool m_placed = false; ///< placed at its first showing
    bool m_awaitingFrame = false; ///< centred again whenever the frame is told
    QRect m_screen; ///< what the first showing is centred on
    QPoint m_placedAt; ///< where the first showing put the client area
    bool m_maximiseWhenShown = false; ///< shown again, it was maximised when hidden
    std::optional<Place> m_place;
    /// The last places the window system put the window at in its normal state, newest last.
    QList<QRect> m_places;
};

} // namespace Desktop
