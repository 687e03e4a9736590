#pragma once

#include "ticker/core/docking.h"
#include "ticker/core/freshness.h"
#include "ticker/core/quotehistory.h"
#include "ticker/quotetip.h"

#include <QDateTime>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>

class FeedClient;
struct FeedResult;
class QAction;
class QLabel;
class QMenu;
class QSessionManager;
class QSystemTrayIcon;
class TTimer;

/// The ticker strip: a frameless, topmost 286 x 31 window with the two quotes, the blinking
/// indicator, the tray icon and its menu. It is the program's main window.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Components, in the order they are created (later ones lie above earlier ones).
    QLabel *Image1 = nullptr; ///< the strip's background picture; drag handle
    QLabel *Image2 = nullptr; ///< the blinking indicator dot
    TTimer *Timer1 = nullptr; ///< blink: ends the dark phase
    TTimer *Timer2 = nullptr; ///< blink: ends the lit phase
    TTimer *Timer_hidew = nullptr; ///< docking poll
    QSystemTrayIcon *TrayIcon1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N3 = nullptr; ///< "about"
    QAction *N1 = nullptr; ///< separator
    QAction *N2 = nullptr; ///< the exit command
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *gold = nullptr; ///< renminbi gold quote
    QLabel *silver = nullptr; ///< US-dollar gold quote
    TTimer *Timer3 = nullptr; ///< one-time opening of the portal window
    FeedClient *IdHTTP1 = nullptr; ///< the feed's HTTP client
    TTimer *Timer4 = nullptr; ///< refresh period of the feed

    void FormCreate();
    void FormShow();
    void Image1MouseDown(Qt::MouseButton button);
    void Image1DblClick();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer4Timer();
    void Timer_hidewTimer();
    void N2Click();
    void N3Click();
    void RefreshPrices();
    /// Clamps a rectangle the move loop proposes and records the docked edges.
    void WMMoving(Docking::EdgeRect &rect);

    /// Logging off or shutting down: saves what the exit command saves.
    void commitData(QSessionManager &manager);

    TAnchors anchors() const { return FAnchors; }
    const QuoteFreshness &freshness() const { return m_freshness; }
    const QuoteHistory &history() const { return m_history; }
    /// The tooltip while it is shown (or about to be deleted after hiding); null otherwise.
    QuoteTip *quoteTip() const { return m_tip; }

    // Seams for the docking poll and the feed; the defaults ask the system.
    std::function<QPoint()> cursorPos;
    std::function<bool(QPoint)> isStripAt;
    std::function<QSize()> screenSize;
    std::function<QDateTime()> clock;
    QString portalHost;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyFeedResult(const FeedResult &result);
    void updateQuoteStyle();
    void showTip(QPoint pointer);
    void updateTip();
    void hideTip();
    void hideTipUnlessOver();
    /// Where the strip is and where it goes: its own rectangle, not a frame's.
    QPoint topLeft() const;
    void moveTo(QPoint position);

    TAnchors FAnchors = 0;
    QuoteFreshness m_freshness;
    QuoteHistory m_history;
    QPointer<QuoteTip> m_tip;
    bool m_shown = false;
    bool m_dragging = false;
    bool m_saved = false; ///< settings and notes saved for the end of the program
    QPoint m_dragOffset;
    QColor m_quoteColour;
};

/// The program's main window.
extern TForm1 *Form1;
