#include "ticker/stripwindow.h"

#include "app/core/settings.h"
#include "platform/desktop/caption.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/errorbox.h"
#include "platform/desktop/placement.h"
#include "platform/system/autostart.h"
#include "platform/system/failure.h"
#include "resources/pictures.h"
#include "ticker/alertdialog.h"
#include "ticker/core/feedclient.h"
#include "ticker/core/feedtext.h"
#include "ticker/core/switchtimer.h"
#include "ticker/quotechart.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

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

StripWindow::StripWindow(Settings &settings, const QString &host, QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
    , cursorPos([] { return QCursor::pos(); })
    , isStripAt([this](QPoint p) {
        // The strip's own tooltip under the pointer still counts as the strip.
        if (m_tip && m_tip->isVisible() && QApplication::topLevelAt(p) == m_tip)
            return true;
        return Desktop::isWindowAt(this, p);
    })
    , screens([] {
        QList<Docking::Screen> all;
        for (const QScreen *screen : QGuiApplication::screens())
            all.append({Desktop::screenPixels(screen), screen->devicePixelRatio()});
        return all;
    })
    , clock([] { return QDateTime::currentDateTimeUtc(); }) // no time-zone lookup per refresh
    , showTrayMessage([this](const QString &title, const QString &text) {
        trayIcon->showMessage(title, text, QSystemTrayIcon::Information, 10000);
    })
    , portalHost(host)
    , m_settings(settings)
    , m_freshness(QDateTime::currentDateTimeUtc())
    , m_quoteColour(kQuoteColour)
{
    setObjectName(u"strip"_s);
    setWindowTitle(QString::fromUtf16(kProgramCaption));
    setFixedSize(286, 31);
    QFont windowFont(u"Tahoma"_s);
    windowFont.setPixelSize(11);
    setFont(windowFont);
    setAttribute(Qt::WA_QuitOnClose, false);
    // The strip is never the active window; its tooltip tells how fresh the quotes are.
    setAttribute(Qt::WA_AlwaysShowToolTips);

    createControls();
    connectHandlers();
    watchScreens();
    indicator->hide();
    startAtLoginAction->setChecked(!Autostart::program().isEmpty());
    applyAlertSettings();
    trayIcon->show();
}

StripWindow::~StripWindow() = default;

void StripWindow::createControls()
{
    background = makePicture(this, u":/strip.jpg"_s, {0, 0});
    indicator = makePicture(this, u":/indicator.jpg"_s, {275, 21});
    cnyCaption = makeLabel(this, u"本币金:  "_s, {8, 10}, 13);
    usdCaption = makeLabel(this, u"美元金:  "_s, {132, 10}, 13);
    cnyGold = makeLabel(this, u"--.--"_s, {58, 8}, 15);
    usdGold = makeLabel(this, u"--.--"_s, {182, 8}, 15);
    for (QLabel *control : {background, indicator, cnyCaption, usdCaption, cnyGold, usdGold})
        control->setCursor(Qt::SizeAllCursor);
    // Every control but the indicator takes the presses that drag the strip.
    for (QLabel *control : {background, cnyCaption, usdCaption, cnyGold, usdGold})
        control->installEventFilter(this);

    trayIcon = new QSystemTrayIcon(QIcon(u":/trayicon.png"_s), this);
    trayIcon->setToolTip(QString::fromUtf16(kProgramCaption));
    trayMenu = new QMenu(this);
    aboutAction = trayMenu->addAction(u"关于我们"_s);
    startAtLoginAction = trayMenu->addAction(u"开机自动运行"_s);
    startAtLoginAction->setCheckable(true);
    alertsAction = trayMenu->addAction(u"价格提醒…"_s);
    trayMenu->addSeparator();
    exitAction = trayMenu->addAction(u"关闭程序"_s);
    trayIcon->setContextMenu(trayMenu);

    blinkOnTimer = new SwitchTimer(1200, true, this);
    blinkOffTimer = new SwitchTimer(1200, false, this);
    dockPollTimer = new SwitchTimer(200, false, this);
    refreshTimer = new SwitchTimer(2000, true, this);
    flashTimer = new SwitchTimer(500, false, this);
    feedClient = new FeedClient(this);
}

void StripWindow::connectHandlers()
{
    using ErrorBox::guarded;
    connect(blinkOnTimer, &SwitchTimer::timeout, this, guarded([this] { lightIndicator(); }));
    connect(blinkOffTimer, &SwitchTimer::timeout, this, guarded([this] { darkenIndicator(); }));
    connect(dockPollTimer, &SwitchTimer::timeout, this, guarded([this] { pollDocking(); }));
    connect(refreshTimer, &SwitchTimer::timeout, this, guarded([this] { refreshQuotes(); }));
    connect(aboutAction, &QAction::triggered, this, guarded([this] { openAbout(); }));
    connect(startAtLoginAction, &QAction::triggered, this,
            [this](bool on) { ErrorBox::run([this, on] { setStartAtLogin(on); }); });
    // The system's own entry decides, whoever changed it last.
    connect(trayMenu, &QMenu::aboutToShow, this,
            [this] { startAtLoginAction->setChecked(!Autostart::program().isEmpty()); });
    connect(alertsAction, &QAction::triggered, this, guarded([this] { openAlerts(); }));
    connect(flashTimer, &SwitchTimer::timeout, this, guarded([this] { flashQuotes(); }));
    connect(&m_settings, &Settings::changed, this, [this] { applyAlertSettings(); });
    connect(exitAction, &QAction::triggered, this, &StripWindow::exitRequested);
    connect(trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    Q_EMIT portalRequested();
            });
    connect(feedClient, &FeedClient::finished, this,
            [this](const FeedResult &result) { ErrorBox::run([&] { applyFeedResult(result); }); });
    Desktop::installMovingHook(this, [this](QRect &proposed) { clampMove(proposed); });
}

void StripWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // Before the window is mapped: placed exactly where the program puts it, off the taskbar.
    Desktop::makeDockWindow(this);
    if (m_shown)
        return;
    m_shown = true;
    ErrorBox::run([this] { refreshQuotes(); });
    placeAtFirstShow();
}

void StripWindow::placeAtFirstShow()
{
    // Where the user left it, while that place is still on a screen and its edges still make
    // sense there; otherwise centred on the primary screen.
    // The place is kept in Qt's logical pixels, as it always was; each screen maps them to its
    // device pixels from its own top-left.
    const QList<Docking::Screen> all = screens();
    if (const auto &kept = m_settings.stripPlace()) {
        const std::optional<Edges> edges = Docking::edgesFromLetters(kept->edges);
        const QRect rect = Docking::toDevice(QRect(kept->topLeft, logicalSize()), all);
        const auto refit = edges ? Docking::refit(rect, logicalSize(), *edges, all) : std::nullopt;
        if (refit && Docking::toLogical(refit->rect, all) == kept->topLeft
            && refit->edges == *edges) {
            m_dockedEdges = refit->edges;
            m_dockScreen = all[refit->screen];
            dockPollTimer->setEnabled(bool(m_dockedEdges));
            moveTo(refit->rect);
            return;
        }
    }
    moveTo(centred(all));
}

void StripWindow::watchScreens()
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

void StripWindow::fitToScreens()
{
    if (!m_shown)
        return;
    // Where the program last put it: a window manager may already have moved it on its own.
    const QList<Docking::Screen> all = screens();
    const auto refit = Docking::refit(m_placedAt, logicalSize(), m_dockedEdges, all);
    m_dockedEdges = refit ? refit->edges : Edges();
    m_dockScreen = refit ? all[refit->screen] : Docking::Screen();
    dockPollTimer->setEnabled(bool(m_dockedEdges));
    // Moved even where the device rectangle stays: its logical one may not.
    m_placedAt = QRect();
    moveTo(refit ? refit->rect : centred(all));
}

void StripWindow::keepPlace()
{
    if (!m_shown)
        return;
    // Kept as it is shown: a docked strip hidden to its sliver comes back shown at its edges.
    const QRect rect = placed();
    const QPoint shown
        = Docking::pollPosition(rect.topLeft(), m_dockedEdges, true, rect.size(), m_dockScreen);
    m_settings.setStripPlace({Docking::toLogical(QRect(shown, rect.size()), screens()),
                              Docking::edgeLetters(m_dockedEdges)});
}

bool StripWindow::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        showTip(static_cast<QHelpEvent *>(event)->globalPos());
        return true;
    }
    if (event->type() == QEvent::Leave)
        hideTipUnlessOver();
    if (event->type() == QEvent::Enter)
        stopFlashing();
    return QWidget::event(event);
}

void StripWindow::showTip(QPoint pointer)
{
    // A tip already shown stays where it is, as Qt's own does while the pointer moves on.
    if (m_tip && m_tip->isVisible()) {
        updateTip();
        return;
    }
    m_tip = new QuoteTip(m_history, this, &m_alerts);
    connect(m_tip, &QuoteTip::pointerLeft, this, [this] { hideTipUnlessOver(); });
    const QDateTime now = clock();
    m_tip->showAt(pointer, tipText(now), now.toMSecsSinceEpoch());
}

void StripWindow::updateTip()
{
    // Only a tip on screen is drawn: a refresh costs nothing more while it is hidden.
    if (m_tip && m_tip->isVisible()) {
        const QDateTime now = clock();
        m_tip->setContent(tipText(now), now.toMSecsSinceEpoch());
    }
}

void StripWindow::hideTip()
{
    if (m_tip)
        m_tip->hide();
}

void StripWindow::hideTipUnlessOver()
{
    if (m_tip && m_tip->isVisible() && !isStripAt(cursorPos()))
        m_tip->hide();
}

bool StripWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        hideTip();
        auto *mouse = static_cast<QMouseEvent *>(event);
        startDrag(mouse->button(), mouse->globalPosition(),
                  static_cast<QWidget *>(watched)->mapTo(this, mouse->position()));
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        hideTip();
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            Q_EMIT portalRequested();
        // The second press of a double-click starts a drag of its own.
        startDrag(mouse->button(), mouse->globalPosition(),
                  static_cast<QWidget *>(watched)->mapTo(this, mouse->position()));
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_drag == Drag::None)
            return false;
        if (!(mouse->buttons() & Qt::LeftButton)) {
            m_drag = Drag::None; // the release went elsewhere (a box or the window manager)
            return false;
        }
        followDrag(mouse->globalPosition());
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_drag = Drag::None;
        return true;
    default:
        return false;
    }
}

void StripWindow::startDrag(Qt::MouseButton button, QPointF pointer, QPointF grab)
{
    if (button != Qt::LeftButton)
        return;
    // Held at the same spot of the strip on every screen, whatever its scale there: the press's
    // place in the window keeps its fractions, where its place on the desktop can be rounded
    // (Windows).
    m_dragGrab = grab;
    m_pressedAt = pointer.toPoint();
    m_drag = Desktop::hasSystemMove() ? Drag::Held : Drag::Own;
}

void StripWindow::followDrag(QPointF pointer)
{
    if (m_drag == Drag::Held) {
        // The system's move loop takes the button's release and the next press with it: a
        // click that does not move must stay the strip's, or a double-click never arrives.
        if ((pointer.toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_drag = Drag::None;
        // Returns when the drag has ended.
        Desktop::startSystemMove(this, [this](QPoint start) { dragTo(start); });
        return;
    }
    dragTo(Docking::pointToDevice(pointer, screens()));
}

void StripWindow::dragTo(QPoint pointer)
{
    QRect proposed = Docking::dragRect(pointer, m_dragGrab, logicalSize(), screens());
    ErrorBox::run([&] { clampMove(proposed); });
    moveTo(proposed);
}

void StripWindow::clampMove(QRect &proposed)
{
    const QList<Docking::Screen> all = screens();
    int screen = -1;
    m_dockedEdges = Docking::clampProposed(proposed, all, &screen);
    m_dockScreen = screen < 0 ? Docking::Screen() : all[screen];
    dockPollTimer->setEnabled(bool(m_dockedEdges));
}

void StripWindow::pollDocking()
{
    const QPoint cursor = cursorPos();
    const bool over = isStripAt(cursor);
    const QRect rect = placed();
    const QSize size = Docking::deviceSize(logicalSize(), m_dockScreen.scale);
    const QPoint position
        = Docking::pollPosition(rect.topLeft(), m_dockedEdges, over, size, m_dockScreen);
    if (!over && position != rect.topLeft())
        hideTip(); // it would float where the strip was
    moveTo(QRect(position, size));
}

QRect StripWindow::placed() const
{
    // Qt's own idea follows the window manager's moves at once (on X11 the server's can lag
    // behind the program's requests); where it is the last place the program gave, that place
    // is exact, in device pixels. Moved by the system (its move loop, a window manager), the
    // system's own place is: Qt's logical one is rounded.
    const QPoint logical = geometry().topLeft();
    if (m_placedAt.isValid() && Docking::toLogical(m_placedAt, screens()) == logical)
        return m_placedAt;
    return Desktop::windowPixels(this);
}

void StripWindow::moveTo(const QRect &rect)
{
    // The strip has no frame, so it is placed by its own rectangle: pos() and move() count in
    // the frame the window manager reports, and fluxbox on a busy machine was seen to report an
    // 18-pixel one for the strip, which put it (and every drag) off by that much.
    // Qt places by logical pixels, rounded on each screen: 125 % or 175 % cannot reach every
    // device pixel that way, so the exact place follows in device pixels.
    // Qt's own place where the strip first shows or goes to another screen: Qt then takes that
    // screen's scale and the strip's size there. On the same screen the system's place alone:
    // Qt's logical one, rounded, would move the strip by a pixel first.
    const QList<Docking::Screen> all = screens();
    const QRect logical(Docking::toLogical(rect, all), logicalSize());
    if (rect == m_placedAt && logical == geometry())
        return;
    const bool sameScreen = m_placedAt.isValid() && geometry().size() == logicalSize()
        && Docking::screenFor(rect, all) == Docking::screenFor(m_placedAt, all);
    m_placedAt = rect;
    if (!sameScreen && logical != geometry())
        setGeometry(logical);
    Desktop::placeInPixels(this, rect);
}

QRect StripWindow::centred(const QList<Docking::Screen> &all) const
{
    const QRect primary = all.isEmpty() ? QRect() : Docking::logicalRect(all.first());
    return Docking::toDevice(QRect(Placement::centred(primary, logicalSize()), logicalSize()), all);
}

void StripWindow::lightIndicator()
{
    blinkOnTimer->setEnabled(false);
    blinkOffTimer->setEnabled(true);
    indicator->show();
}

void StripWindow::darkenIndicator()
{
    blinkOffTimer->setEnabled(false);
    blinkOnTimer->setEnabled(true);
    indicator->hide();
}

void StripWindow::refreshQuotes()
{
    // Closing the previous connection supersedes a fetch still waiting; the new fetch reports
    // through applyFeedResult(). When closing the old idle connection fails, this refresh
    // ends there and the next tick proceeds normally.
    if (!feedClient->start(portalHost)) {
        m_freshness.failed({FeedError::Reset}, clock());
        m_history.failed();
        updateTip();
    }
    updateQuoteStyle();
}

void StripWindow::applyFeedResult(const FeedResult &result)
{
    const QDateTime now = clock();
    const Quotes &quotes = result.quotes;
    // A text with one field still shows it; only both make a successful refresh.
    if (result.ok && quotes.cnyGold)
        showQuote(cnyGold, *quotes.cnyGold);
    if (result.ok && quotes.usdGold)
        showQuote(usdGold, *quotes.usdGold);
    if (result.ok && quotes.complete()) {
        m_freshness.succeeded(now);
        m_history.succeeded(now.toMSecsSinceEpoch(), quotes.cnyGold->value, quotes.usdGold->value);
    } else {
        m_freshness.failed(result.ok ? FeedFailure {FeedError::TooFewFields} : result.failure, now);
        m_history.failed();
    }
    updateQuoteStyle();
    updateTip();
    if (result.ok && quotes.complete())
        checkAlerts(quotes);
}

void StripWindow::showQuote(QLabel *label, const Quote &quote)
{
    label->setText(quote.text);
    label->adjustSize();
}

void StripWindow::updateQuoteStyle()
{
    const QColor colour
        = m_freshness.isStale(clock()) ? QColor::fromRgb(QuoteFreshness::dimmedRgb) : kQuoteColour;
    if (colour == m_quoteColour)
        return;
    m_quoteColour = colour;
    for (QLabel *quote : {cnyGold, usdGold}) {
        QPalette palette = quote->palette();
        palette.setColor(QPalette::WindowText, colour);
        quote->setPalette(palette);
    }
}

void StripWindow::openAbout()
{
    Desktop::openUrl(u"http://"_s + portalHost);
}

void StripWindow::setStartAtLogin(bool on)
{
    const QString failure
        = on ? Autostart::enable(QCoreApplication::applicationFilePath()) : Autostart::disable();
    startAtLoginAction->setChecked(!Autostart::program().isEmpty());
    if (!failure.isEmpty())
        throw Failure {failure};
}

QString StripWindow::tipText(const QDateTime &now) const
{
    QString text = m_freshness.toolTip(now);
    for (const AlertQuote quote : {AlertQuote::CnyGold, AlertQuote::UsdGold}) {
        for (const AlertDirection direction : {AlertDirection::Above, AlertDirection::Below}) {
            if (const std::optional<double> level = m_alerts.level(quote, direction))
                text += u"\n提醒：%1"_s.arg(PriceAlerts::describe(quote, direction, *level));
        }
    }
    return text;
}

void StripWindow::applyAlertSettings()
{
    const AlertSettings &alerts = m_settings.alerts();
    m_alerts.setRepeating(alerts.repeat);
    for (const AlertQuote quote : {AlertQuote::CnyGold, AlertQuote::UsdGold}) {
        for (const AlertDirection direction : {AlertDirection::Above, AlertDirection::Below})
            m_alerts.setLevel(quote, direction,
                              parseAlertLevel(alerts.*levelText(quote, direction)));
    }
    updateTip();
}

void StripWindow::checkAlerts(const Quotes &quotes)
{
    const QList<FiredAlert> fired = m_alerts.check(quotes.cnyGold->value, quotes.usdGold->value);
    if (fired.isEmpty())
        return;
    for (const FiredAlert &alert : fired)
        startFlashing(alert.quote == AlertQuote::CnyGold ? cnyGold : usdGold);
    showTrayMessage(u"价格提醒"_s, PriceAlerts::message(fired));
    if (m_alerts.isRepeating())
        return;
    // The one-time alerts have disarmed themselves; the file says so at once.
    AlertSettings alerts = m_settings.alerts();
    for (const FiredAlert &alert : fired)
        (alerts.*levelText(alert.quote, alert.direction)).clear();
    m_settings.setAlerts(alerts);
}

void StripWindow::startFlashing(QLabel *quote)
{
    if (!m_flashing.contains(quote)) {
        QPalette palette = quote->palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(QuoteChart::alertRgb));
        quote->setPalette(palette);
        m_flashing.append(quote);
    }
    quote->setAutoFillBackground(true);
    m_flashLit = true;
    if (!flashTimer->enabled())
        m_pointerWasOver = isStripAt(cursorPos());
    flashTimer->setEnabled(true);
}

void StripWindow::flashQuotes()
{
    const bool over = isStripAt(cursorPos());
    if (over && !m_pointerWasOver) {
        stopFlashing();
        return;
    }
    m_pointerWasOver = over;
    m_flashLit = !m_flashLit;
    for (QLabel *quote : std::as_const(m_flashing))
        quote->setAutoFillBackground(m_flashLit);
}

void StripWindow::stopFlashing()
{
    flashTimer->setEnabled(false);
    for (QLabel *quote : std::as_const(m_flashing)) {
        quote->setAutoFillBackground(false);
        quote->update();
    }
    m_flashing.clear();
    m_flashLit = false;
}

AlertDialog *StripWindow::alertDialog() const
{
    return m_alertDialog;
}

void StripWindow::openAlerts()
{
    if (!m_alertDialog) {
        m_alertDialog = new AlertDialog(
            m_settings.alerts(),
            {m_alerts.lastPrice(AlertQuote::CnyGold), m_alerts.lastPrice(AlertQuote::UsdGold)},
            this);
        m_alertDialog->setAttribute(Qt::WA_DeleteOnClose);
        // Clear of the strip, which stays above every ordinary window; the frame is the window
        // manager's and not yet known, so room is left for a title bar and borders.
        m_alertDialog->adjustSize();
        if (const QScreen *screen = this->screen())
            m_alertDialog->move(ErrorBox::clearOf(
                screen->geometry(), m_alertDialog->size().grownBy({8, 32, 8, 8}), {geometry()}));
        connect(m_alertDialog, &QDialog::accepted, this, [this] {
            ErrorBox::run([this] { m_settings.setAlerts(m_alertDialog->alerts()); });
        });
    }
    m_alertDialog->show();
    m_alertDialog->raise();
    m_alertDialog->activateWindow();
}

// The meta-object code, built here rather than in a unit of its own that reads the same headers.
#include "moc_stripwindow.cpp"
