#pragma once

#include "settings/settings.h"
#include "ticker/core/docking.h"
#include "ticker/core/striplook.h"
#include "ticker/quotetip.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class SwitchTimer;
class TickerEngine;
struct FiredAlert;
struct Quote;
struct Quotes;

/// The ticker strip: a frameless, topmost 286 x 31 window showing the two quotes the engine
/// brings, with the blinking indicator. It is dragged about, docks at the desktop's outer edges
/// and hides there until the pointer comes back; its tooltip charts the last hour, and a quote
/// whose alert fired flashes until the pointer comes onto it. It looks as the settings say
/// (opacity, size, theme or low-key mode, the colour of a rise), follows every change of them at
/// once, and stays put while locked or lets clicks through to the window below.
class StripWindow : public QWidget
{
    Q_OBJECT
public:
    /// A strip drawing what \a engine tells, keeping its place in \a settings (both must
    /// outlive it).
    StripWindow(TickerEngine &engine, Settings &settings, QWidget *parent = nullptr);
    ~StripWindow() override;

    void lightIndicator();
    void darkenIndicator();
    /// Shows or hides a docked strip as the pointer is over it or not.
    void pollDocking();
    /// Clamps a rectangle the move loop proposes (device pixels) onto the desktop and records the
    /// docked edges.
    void clampMove(QRect &proposed);
    /// Brings the strip back to a visible place after the screens changed.
    void fitToScreens();
    /// Keeps where the strip is, as it is shown, in the settings for the next start.
    void keepPlace();
    /// One step of the flash: the alerted quotes lit or plain in turn, until the pointer comes
    /// onto the strip (a pointer resting there when the alert fired has to leave first).
    void flashQuotes();
    /// Ends the flash, the quotes plain again.
    void stopFlashing();

    /// Hides the strip with its tooltip and stops it moving by itself, so that reveal() shows it
    /// again exactly where and as it was: docked and hidden to its sliver, or not.
    void conceal();
    /// Shows the strip again after conceal(), if it was shown then.
    void reveal();

    Edges dockedEdges() const { return m_dockedEdges; }
    /// The tooltip while it is shown (or about to be deleted after hiding); null otherwise.
    QuoteTip *quoteTip() const { return m_tip; }
    /// The quote labels flashing for an alert.
    const QList<QLabel *> &flashingQuotes() const { return m_flashing; }

    // Seams for the docking poll and the drag; the defaults ask the system.
    std::function<QPoint()> cursorPos;
    std::function<bool(QPoint)> isStripAt;
    /// The screens, the primary one first: each one's rectangle in device pixels and its scale.
    std::function<QList<Docking::Screen>()> screens;

Q_SIGNALS:
    /// A double-click on the strip.
    void portalRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void createControls();
    void connectHandlers();
    void followSetting(Settings::Key key);
    /// Applies the look the settings give: pictures, colours, captions, size and opacity.
    void applyLook();
    void applyTextColours();
    /// Lets every click through to the window below, or takes them again.
    void applyClickThrough(bool on);
    /// Resizes the strip; docked, it keeps its edges (shown or hidden as it was), free, it
    /// keeps its place while it fits on the screens.
    void resizeKeepingPlace(QSize size);
    /// A press at \a pointer on the desktop, \a grab in the strip, both in logical pixels.
    void startDrag(Qt::MouseButton button, QPointF pointer, QPointF grab);
    /// Follows the pointer while the left button is held, or hands the drag to the system.
    void followDrag(QPointF pointer);
    /// Moves the strip with the pointer at \a pointer, in device pixels.
    void dragTo(QPoint pointer);
    void showQuotes(const Quotes &quotes);
    static void showQuote(QLabel *label, const Quote &quote);
    void showStale(bool stale);
    void showTip(QPoint pointer);
    void updateTip();
    void hideTip();
    void hideTipUnlessOver();
    /// The pointer is over the strip (or its tooltip).
    bool pointerOver() const;
    void flashFired(const QList<FiredAlert> &fired);
    void startFlashing(QLabel *quote);
    /// Where the strip is and where it goes, in device pixels: its own rectangle, not a frame's.
    QRect placed() const;
    void moveTo(const QRect &rect);
    /// The strip's own size in logical pixels; size() follows the system's for a moment when the
    /// strip goes to a screen of another scale.
    QSize logicalSize() const { return minimumSize(); }
    /// Centred on the primary screen of \a all.
    QRect centred(const QList<Docking::Screen> &all) const;
    void placeAtFirstShow();
    void watchScreens();

    TickerEngine &m_engine;
    Settings &m_settings;

    // The controls, bottom to top.
    QLabel *m_background = nullptr; ///< also the drag handle
    QLabel *m_indicator = nullptr; ///< the blinking dot
    QLabel *m_cnyCaption = nullptr;
    QLabel *m_usdCaption = nullptr;
    QLabel *m_cnyGold = nullptr;
    QLabel *m_usdGold = nullptr;

    SwitchTimer *m_blinkOnTimer = nullptr; ///< ends the indicator's dark phase
    SwitchTimer *m_blinkOffTimer = nullptr; ///< ends its lit phase
    SwitchTimer *m_dockPollTimer = nullptr; ///< shows or hides the docked strip
    SwitchTimer *m_flashTimer = nullptr; ///< flashes the quotes whose alert fired

    Edges m_dockedEdges;
    Docking::Screen m_dockScreen; ///< the screen whose edges the strip is docked at
    QRect m_placedAt; ///< where the program last put the strip, in device pixels
    QPointer<QuoteTip> m_tip;
    QList<QLabel *> m_flashing;
    bool m_flashLit = false;
    bool m_pointerWasOver = false; ///< at the flash's last step
    bool m_shown = false;
    bool m_stale = false;
    StripLook::Colours m_colours {};
    /// Concealed: whether it was shown then.
    std::optional<bool> m_concealed;
    bool m_returning = false; ///< shown again after conceal(), not yet placed by the system
    /// A left-button drag: held still so far (the system's move loop starts once the pointer
    /// moves), or followed by the strip's own loop.
    enum class Drag { None, Held, Own } m_drag = Drag::None;
    QPointF m_dragGrab; ///< where the pointer holds the strip, in the strip's own pixels
    QPoint m_pressedAt;
};
