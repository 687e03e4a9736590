#include "ticker/unit1.h"

#include "goldconfig.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/errorbox.h"
#include "platform/system/failure.h"
#include "platform/system/system.h"
#include "portal/unit2.h"
#include "resources/pictures.h"
#include "ticker/core/caption.h"
#include "ticker/core/feedclient.h"
#include "ticker/core/feedtext.h"
#include "ticker/core/placement.h"
#include "ticker/core/ttimer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSessionManager>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

TForm1 *Form1 = nullptr;

namespace {

constexpr QColor kQuoteColour(0xFD, 0xFD, 0xFD);

QLabel *makeLabel(QWidget *parent, const QString &text, QPoint at, int pixelSize)
{
    auto *label = new QLabel(parent);
    // The feed's text is shown as characters: no rich text, no links, "&" drawn as "&".
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font(u"SimSun"_s);
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kQuoteColour);
    label->setPalette(palette);
    label->setText(text);
    label->move(at);
    label->adjustSize();
    return label;
}

QLabel *makePicture(QWidget *parent, const QString &resource, QPoint at)
{
    auto *picture = new QLabel(parent);
    picture->setPixmap(loadPicture(resource));
    picture->move(at);
    picture->adjustSize();
    return picture;
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
    , cursorPos([] { return QCursor::pos(); })
    , isStripAt([this](QPoint p) {
        // The strip's own tooltip under the pointer still counts as the strip.
        if (m_tip && m_tip->isVisible() && QApplication::topLevelAt(p) == m_tip)
            return true;
        return Desktop::isWindowAt(this, p);
    })
    , screenSize([] {
        const QScreen *primary = QGuiApplication::primaryScreen();
        return primary ? primary->geometry().size() : QSize();
    })
    , clock([] { return QDateTime::currentDateTimeUtc(); }) // no time-zone lookup per refresh
    , portalHost(QString::fromUtf8(GoldConfig::portalHost))
    , m_freshness(QDateTime::currentDateTimeUtc())
    , m_quoteColour(kQuoteColour)
{
    // Handlers reach the strip through the global from the start of its creation.
    Form1 = this;
    setObjectName(u"Form1"_s);
    setWindowTitle(QString::fromUtf16(kProgramCaption));
    setFixedSize(286, 31);
    QFont windowFont(u"Tahoma"_s);
    windowFont.setPixelSize(11);
    setFont(windowFont);
    setAttribute(Qt::WA_QuitOnClose, false);
    // The strip is never the active window; its tooltip tells how fresh the quotes are.
    setAttribute(Qt::WA_AlwaysShowToolTips);

    Image1 = makePicture(this, u":/strip.jpg"_s, {0, 0});
    Image2 = makePicture(this, u":/indicator.jpg"_s, {275, 21});
    Timer1 = new TTimer(1200, true, this);
    Timer2 = new TTimer(1200, false, this);
    Timer_hidew = new TTimer(200, false, this);

    TrayIcon1 = new QSystemTrayIcon(QIcon(u":/trayicon.png"_s), this);
    TrayIcon1->setToolTip(QString::fromUtf16(kProgramCaption));
    PopupMenu1 = new QMenu(this);
    N3 = PopupMenu1->addAction(u"关于我们"_s);
    N1 = PopupMenu1->addSeparator();
    N2 = PopupMenu1->addAction(u"关闭程序"_s);
    TrayIcon1->setContextMenu(PopupMenu1);

    Label1 = makeLabel(this, u"本币金:  "_s, {8, 10}, 13);
    Label2 = makeLabel(this, u"美元金:  "_s, {132, 10}, 13);
    gold = makeLabel(this, u"--.--"_s, {58, 8}, 15);
    silver = makeLabel(this, u"--.--"_s, {182, 8}, 15);
    Timer3 = new TTimer(20000, true, this);
    IdHTTP1 = new FeedClient(this);
    Timer4 = new TTimer(2000, true, this);

    for (QWidget *control : {static_cast<QWidget *>(Image1), static_cast<QWidget *>(Image2),
                             static_cast<QWidget *>(Label1), static_cast<QWidget *>(Label2),
                             static_cast<QWidget *>(gold), static_cast<QWidget *>(silver)})
        control->setCursor(Qt::SizeAllCursor);
    for (QLabel *control : {Image1, Label1, Label2, gold, silver})
        control->installEventFilter(this);

    using ErrorBox::guarded;
    connect(Timer1, &TTimer::timeout, this, guarded([this] { Timer1Timer(); }));
    connect(Timer2, &TTimer::timeout, this, guarded([this] { Timer2Timer(); }));
    connect(Timer_hidew, &TTimer::timeout, this, guarded([this] { Timer_hidewTimer(); }));
    connect(Timer3, &TTimer::timeout, this, guarded([this] { Timer3Timer(); }));
    connect(Timer4, &TTimer::timeout, this, guarded([this] { Timer4Timer(); }));
    connect(N3, &QAction::triggered, this, guarded([this] { N3Click(); }));
    connect(N2, &QAction::triggered, this, guarded([this] { N2Click(); }));
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    ErrorBox::run([this] { Image1DblClick(); });
            });
    connect(IdHTTP1, &FeedClient::finished, this,
            [this](const FeedResult &result) { ErrorBox::run([&] { applyFeedResult(result); }); });

    Desktop::installMovingHook(this, [this](Desktop::MovingRect &r) {
        Docking::EdgeRect rect {r.left, r.top, r.right, r.bottom};
        WMMoving(rect);
        r = {rect.left, rect.top, rect.right, rect.bottom};
    });

    ErrorBox::run([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FormCreate()
{
    Image2->hide();
    TrayIcon1->show();
    const QString companion = System::executableFolder() + u"terminal.exe"_s;
    if (QFileInfo(companion).isFile())
        System::startProgram(companion);
}

void TForm1::FormShow()
{
    RefreshPrices();
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // Before the window is mapped: placed exactly where the program puts it, off the taskbar.
    Desktop::makeDockWindow(this);
    if (m_shown)
        return;
    m_shown = true;
    ErrorBox::run([this] { FormShow(); });
    moveTo(Placement::centred(QGuiApplication::primaryScreen()->virtualGeometry(), size()));
}

bool TForm1::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        showTip(static_cast<QHelpEvent *>(event)->globalPos());
        return true;
    }
    if (event->type() == QEvent::Leave)
        hideTipUnlessOver();
    return QWidget::event(event);
}

void TForm1::showTip(QPoint pointer)
{
    // A tip already shown stays where it is, as Qt's own does while the pointer moves on.
    if (m_tip && m_tip->isVisible()) {
        updateTip();
        return;
    }
    m_tip = new QuoteTip(m_history, this);
    connect(m_tip, &QuoteTip::pointerLeft, this, [this] { hideTipUnlessOver(); });
    const QDateTime now = clock();
    m_tip->showAt(pointer, m_freshness.toolTip(now), now.toMSecsSinceEpoch());
}

void TForm1::updateTip()
{
    // Only a tip on screen is drawn: a refresh costs nothing more while it is hidden.
    if (m_tip && m_tip->isVisible()) {
        const QDateTime now = clock();
        m_tip->setContent(m_freshness.toolTip(now), now.toMSecsSinceEpoch());
    }
}

void TForm1::hideTip()
{
    if (m_tip)
        m_tip->hide();
}

void TForm1::hideTipUnlessOver()
{
    if (m_tip && m_tip->isVisible() && !isStripAt(cursorPos()))
        m_tip->hide();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Once the settings and notes are saved for the end of the program, closing just closes.
    if (m_saved) {
        event->accept();
        return;
    }
    // Closing the main window ends the program; what the user set and typed is saved first,
    // exactly as the exit command does. A failed save keeps the program running.
    event->ignore();
    ErrorBox::run([this] { N2Click(); });
}

void TForm1::commitData(QSessionManager &manager)
{
    if (!Form2 || m_saved)
        return;
    try {
        Form2->saveSettingsAndNotes();
        m_saved = true;
    } catch (const Failure &failure) {
        // The session may not allow a box now; the user would not see it anyway.
        if (manager.allowsInteraction()) {
            ErrorBox::show(failure.message);
            manager.release();
        }
    }
}

bool TForm1::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        hideTip();
        auto *mouse = static_cast<QMouseEvent *>(event);
        ErrorBox::run([&] { Image1MouseDown(mouse->button()); });
        if (m_dragging)
            m_dragOffset = mouse->globalPosition().toPoint() - topLeft();
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        hideTip();
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            ErrorBox::run([this] { Image1DblClick(); });
        // The second press of a double-click starts a drag of its own.
        ErrorBox::run([&] { Image1MouseDown(mouse->button()); });
        if (m_dragging)
            m_dragOffset = mouse->globalPosition().toPoint() - topLeft();
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton)) {
            m_dragging = false; // the release went elsewhere (a box or the window manager)
            return false;
        }
        const QPoint topLeft = mouse->globalPosition().toPoint() - m_dragOffset;
        Docking::EdgeRect proposed {topLeft.x(), topLeft.y(), topLeft.x() + width(),
                                    topLeft.y() + height()};
        ErrorBox::run([&] { WMMoving(proposed); });
        moveTo({proposed.left, proposed.top});
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_dragging = false;
        return true;
    default:
        return false;
    }
}

void TForm1::Image1MouseDown(Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    // Where the system runs the move loop it returns when the drag has ended; elsewhere the
    // strip's own loop follows the mouse until the button is released.
    m_dragging = !Desktop::startSystemMove(this);
}

void TForm1::WMMoving(Docking::EdgeRect &rect)
{
    FAnchors = Docking::clampProposed(rect, size(), screenSize());
    Timer_hidew->setEnabled(FAnchors != 0);
}

void TForm1::Timer_hidewTimer()
{
    const QPoint cursor = cursorPos();
    const bool over = isStripAt(cursor);
    const QPoint position = Docking::pollPosition(topLeft(), FAnchors, over, size(), screenSize());
    if (!over && position != topLeft())
        hideTip(); // it would float where the strip was
    moveTo(position);
}

QPoint TForm1::topLeft() const
{
    return geometry().topLeft();
}

void TForm1::moveTo(QPoint position)
{
    // The strip has no frame, so it is placed by its own rectangle: pos() and move() count in
    // the frame the window manager reports, and fluxbox on a busy machine was seen to report an
    // 18-pixel one for the strip, which put it (and every drag) off by that much.
    if (position != topLeft())
        setGeometry(QRect(position, size()));
}

void TForm1::Timer1Timer()
{
    Timer1->setEnabled(false);
    Timer2->setEnabled(true);
    Image2->show();
}

void TForm1::Timer2Timer()
{
    Timer2->setEnabled(false);
    Timer1->setEnabled(true);
    Image2->hide();
}

void TForm1::Timer3Timer()
{
    if (Form2 && !Form2->CheckBox1->isChecked()) {
        Form2->showPortal();
        Form2->navigate(u"http://"_s + portalHost + u"?zem"_s);
    }
    Timer3->setEnabled(false);
}

void TForm1::Image1DblClick()
{
    if (!Form2)
        return;
    Form2->showPortal();
    Form2->navigate(u"http://"_s + portalHost + u"/?zem"_s);
}

void TForm1::Timer4Timer()
{
    RefreshPrices();
}

void TForm1::RefreshPrices()
{
    // Closing the previous connection supersedes a fetch still waiting; the new fetch reports
    // through applyFeedResult(). When closing the old idle connection fails, this refresh
    // ends there and the next tick proceeds normally.
    if (!IdHTTP1->start(portalHost)) {
        m_freshness.failed({FeedError::Reset}, clock());
        m_history.failed();
        updateTip();
    }
    updateQuoteStyle();
}

void TForm1::applyFeedResult(const FeedResult &result)
{
    const QDateTime now = clock();
    if (!result.ok) {
        m_freshness.failed(result.failure, now);
        m_history.failed();
        updateQuoteStyle();
        updateTip();
        return;
    }
    QString goldText = gold->text();
    QString silverText = silver->text();
    const bool both = FeedText::applyToQuotes(result.text, goldText, silverText);
    gold->setText(goldText);
    gold->adjustSize();
    silver->setText(silverText);
    silver->adjustSize();
    if (both) {
        m_freshness.succeeded(now);
        m_history.succeeded(now.toMSecsSinceEpoch(), FeedText::quoteValue(goldText),
                            FeedText::quoteValue(silverText));
    } else {
        m_freshness.failed({FeedError::TooFewFields}, now);
        m_history.failed();
    }
    updateQuoteStyle();
    updateTip();
}

void TForm1::updateQuoteStyle()
{
    const QColor colour
        = m_freshness.isStale(clock()) ? QColor::fromRgb(QuoteFreshness::dimmedRgb) : kQuoteColour;
    if (colour == m_quoteColour)
        return;
    m_quoteColour = colour;
    for (QLabel *quote : {gold, silver}) {
        QPalette palette = quote->palette();
        palette.setColor(QPalette::WindowText, colour);
        quote->setPalette(palette);
    }
}

void TForm1::N3Click()
{
    Desktop::openUrl(u"http://"_s + portalHost);
}

void TForm1::N2Click()
{
    if (Form2)
        Form2->saveSettingsAndNotes();
    m_saved = true;
    // exit() ends the message loop without closing the windows first: no close handler runs on
    // this path, and nothing is saved twice.
    QCoreApplication::exit(0);
}

// The meta-object code, built here rather than in a unit of its own that reads the same headers.
#include "moc_unit1.cpp"
