#pragma once

#include "ticker/core/docking.h"
#include "ticker/core/freshness.h"
#include "ticker/core/pricealerts.h"
#include "ticker/core/quotehistory.h"
#include "ticker/quotetip.h"

#include <QDateTime>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>

class AlertDialog;
class FeedClient;
struct FeedResult;
struct Quote;
struct Quotes;
class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class Settings;
class SwitchTimer;

/// The ticker strip: a frameless, topmost 286 x 31 window with the two quotes, the blinking
/// indicator, and the tray icon with its menu. It refreshes the quotes every two seconds, docks
/// at the screen's edges and hides there until the pointer comes back.
class StripWindow : public QWidget
{
    Q_OBJECT
public:
    /// A strip fetching its quotes from \a host ("host" or "host:port"), keeping what the user
    /// sets for it in \a settings (which must outlive it).
    StripWindow(Settings &settings, const QString &host, QWidget *parent = nullptr);
    ~StripWindow() override;

    // The controls, bottom to top.
    QLabel *background = nullptr; ///< also the drag handle
    QLabel *indicator = nullptr; ///< the blinking dot
    QLabel *cnyCaption = nullptr;
    QLabel *usdCaption = nullptr;
    QLabel *cnyGold = nullptr;
    QLabel *usdGold = nullptr;

    QSystemTrayIcon *trayIcon = nullptr;
    QMenu *trayMenu = nullptr;
    QAction *aboutAction = nullptr;
    QAction *startAtLoginAction = nullptr; ///< checked while the system starts the program
    QAction *alertsAction = nullptr;
    QAction *exitAction = nullptr;

    SwitchTimer *blinkOnTimer = nullptr; ///< ends the indicator's dark phase
    SwitchTimer *blinkOffTimer = nullptr; ///< ends its lit phase
    SwitchTimer *dockPollTimer = nullptr; ///< shows or hides the docked strip
    SwitchTimer *refreshTimer = nullptr;
    SwitchTimer *flashTimer = nullptr; ///< flashes the quotes whose alert fired
    FeedClient *feedClient = nullptr;

    /// Starts a fetch of the quotes; its result arrives later.
    void refreshQuotes();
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
    /// Opens the portal's home page in the default browser (the tray menu's "about").
    void openAbout();
    /// Has the system start this executable at login, or no longer; the menu item shows what
    /// the system then does. Throws Failure when the system's entry cannot be written.
    void setStartAtLogin(bool on);
    /// Opens the "价格提醒" dialog (the tray menu's alerts item), or raises it when open.
    void openAlerts();
    /// One step of the flash: the alerted quotes lit or plain in turn, until the pointer comes
    /// onto the strip (a pointer resting there when the alert fired has to leave first).
    void flashQuotes();
    /// Ends the flash, the quotes plain again.
    void stopFlashing();

    Settings &settings() const { return m_settings; }
    Edges dockedEdges() const { return m_dockedEdges; }
    const QuoteFreshness &freshness() const { return m_freshness; }
    const QuoteHistory &history() const { return m_history; }
    /// The tooltip while it is shown (or about to be deleted after hiding); null otherwise.
    QuoteTip *quoteTip() const { return m_tip; }
    const PriceAlerts &priceAlerts() const { return m_alerts; }
    /// The "价格提醒" dialog while it is open; null otherwise.
    AlertDialog *alertDialog() const;
    /// The quote labels flashing for an alert.
    const QList<QLabel *> &flashingQuotes() const { return m_flashing; }

    // Seams for the docking poll and the feed; the defaults ask the system.
    std::function<QPoint()> cursorPos;
    std::function<bool(QPoint)> isStripAt;
    /// The screens, the primary one first: each one's rectangle in device pixels and its scale.
    std::function<QList<Docking::Screen>()> screens;
    std::function<QDateTime()> clock;
    /// Shows a message at the tray icon; the default is the tray icon's own.
    std::function<void(const QString &title, const QString &text)> showTrayMessage;
    QString portalHost;

Q_SIGNALS:
    /// A double-click on the strip or the tray icon.
    void portalRequested();
    /// The tray menu's exit command.
    void exitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void createControls();
    void connectHandlers();
    /// A press at \a pointer on the desktop, \a grab in the strip, both in logical pixels.
    void startDrag(Qt::MouseButton button, QPointF pointer, QPointF grab);
    /// Follows the pointer while the left button is held, or hands the drag to the system.
    void followDrag(QPointF pointer);
    /// Moves the strip with the pointer at \a pointer, in device pixels.
    void dragTo(QPoint pointer);
    void applyFeedResult(const FeedResult &result);
    void showQuote(QLabel *label, const Quote &quote);
    void updateQuoteStyle();
    void showTip(QPoint pointer);
    void updateTip();
    void hideTip();
    void hideTipUnlessOver();
    /// The tooltip's lines: how fresh the quotes are, then the armed alerts.
    QString tipText(const QDateTime &now) const;
    void applyAlertSettings();
    void checkAlerts(const Quotes &quotes);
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

    Settings &m_settings;
    Edges m_dockedEdges;
    Docking::Screen m_dockScreen; ///< the screen whose edges the strip is docked at
    QRect m_placedAt; ///< where the program last put the strip, in device pixels
    QuoteFreshness m_freshness;
    QuoteHistory m_history;
    QPointer<QuoteTip> m_tip;
    PriceAlerts m_alerts;
    QPointer<AlertDialog> m_alertDialog;
    QList<QLabel *> m_flashing;
    bool m_flashLit = false;
    bool m_pointerWasOver = false; ///< at the flash's last step
    bool m_shown = false;
    /// A left-button drag: held still so far (the system's move loop starts once the pointer
    /// moves), or followed by the strip's own loop.
    enum class Drag { None, Held, Own } m_drag = Drag::None;
    QPointF m_dragGrab; ///< where the pointer holds the strip, in the strip's own pixels
    QPoint m_pressedAt;
    QColor m_quoteColour;
};
