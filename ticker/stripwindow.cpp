#include "ticker/stripwindow.h"

#include "platform/desktop/caption.h"
#include "platform/desktop/clickthrough.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/errorbox.h"
#include "platform/desktop/placement.h"
#include "platform/system/switchtimer.h"
#include "resources/pictures.h"
#include "settings/settings.h"
#include "ticker/core/tickerengine.h"
#include "ticker/quotechart.h"
#include "ticker/quotetip.h"
#include "ticker/strippictures.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr QColor kQuoteColour(0xFD, 0xFD, 0xFD);

// The captions and quotes at today's size; a larger strip scales them alike.
constexpr QPoint kCnyCaptionAt(8, 10);
constexpr QPoint kUsdCaptionAt(132, 10);
constexpr QPoint kCnyGoldAt(58, 8);
constexpr QPoint kUsdGoldAt(182, 8);
constexpr int kCaptionPixels = 13;
constexpr int kQuotePixels = 15;
const QString kCnyCaption = QStringLiteral("本币金:  ");
const QString kUsdCaption = QStringLiteral("美元金:  ");

void setTextColour(QLabel *label, StripLook::Rgb rgb)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgb(QRgb(rgb)));
    label->setPalette(palette);
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, QPoint at,
                  int pixelSize)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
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

QLabel *makePicture(QWidget *parent, const QString &name, const QString &resource, QPoint at)
{
    auto *picture = new QLabel(parent);
    picture->setObjectName(name);
    picture->setPixmap(loadPicture(resource));
    picture->move(at);
    picture->adjustSize();
    return picture;
}

SwitchTimer *makeTimer(QObject *parent, const QString &name, int interval, bool enabled)
{
    auto *timer = new SwitchTimer(interval, enabled, parent);
    timer->setObjectName(name);
    return timer;
}

} // namespace

StripWindow::StripWindow(TickerEngine &engine, Settings &settings, QWidget *parent)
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
    , m_engine(engine)
    , m_settings(settings)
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
    applyLook();
    applyClickThrough(m_settings.flag(Settings::Key::ClickThrough));
    m_indicator->hide();
}

StripWindow::~StripWindow() = default;

void StripWindow::createControls()
{
    m_background = makePicture(this, u"background"_s, u":/strip.jpg"_s, {0, 0});
    m_indicator = makePicture(this, u"indicator"_s, u":/indicator.jpg"_s,
                              StripPictures::indicatorRect.topLeft());
    m_cnyCaption = makeLabel(this, u"cnyCaption"_s, kCnyCaption, kCnyCaptionAt, kCaptionPixels);
    m_usdCaption = makeLabel(this, u"usdCaption"_s, kUsdCaption, kUsdCaptionAt, kCaptionPixels);
    m_cnyGold = makeLabel(this, u"cnyGold"_s, u"--.--"_s, kCnyGoldAt, kQuotePixels);
    m_usdGold = makeLabel(this, u"usdGold"_s, u"--.--"_s, kUsdGoldAt, kQuotePixels);
    const QList<QLabel *> controls {m_background, m_indicator, m_cnyCaption,
                                    m_usdCaption, m_cnyGold,   m_usdGold};
    for (QLabel *control : controls)
        control->setCursor(Qt::SizeAllCursor);
    // Every control but the indicator takes the presses that drag the strip.
    for (QLabel *control : controls) {
        if (control != m_indicator)
            control->installEventFilter(this);
    }

    m_blinkOnTimer = makeTimer(this, u"blinkOnTimer"_s, 1200, true);
    m_blinkOffTimer = makeTimer(this, u"blinkOffTimer"_s, 1200, false);
    m_dockPollTimer = makeTimer(this, u"dockPollTimer"_s, 200, false);
    m_flashTimer = makeTimer(this, u"flashTimer"_s, 500, false);
}

void StripWindow::connectHandlers()
{
    using ErrorBox::guarded;
    connect(m_blinkOnTimer, &SwitchTimer::timeout, this, guarded([this] { lightIndicator(); }));
    connect(m_blinkOffTimer, &SwitchTimer::timeout, this, guarded([this] { darkenIndicator(); }));
    connect(m_dockPollTimer, &SwitchTimer::timeout, this, guarded([this] { pollDocking(); }));
    connect(m_flashTimer, &SwitchTimer::timeout, this, guarded([this] { flashQuotes(); }));
    connect(&m_engine, &TickerEngine::quotesArrived, this, &StripWindow::showQuotes);
    connect(&m_engine, &TickerEngine::staleChanged, this, &StripWindow::showStale);
    connect(&m_engine, &TickerEngine::statusChanged, this, &StripWindow::updateTip);
    connect(&m_engine, &TickerEngine::alertsFired, this, &StripWindow::flashFired);
    connect(&m_settings, &Settings::changed, this, &StripWindow::followSetting);
    Desktop::installMovingHook(this, [this](QRect &proposed) {
        clampMove(proposed);
        // Where the system's move loop puts the strip, in device pixels: at 150 % two of them
        // share a logical one, so Qt's logical place cannot tell it.
        m_placedAt = proposed;
    });
}

void StripWindow::followSetting(Settings::Key key)
{
    using Key = Settings::Key;
    switch (key) {
    case Key::Opacity:
    case Key::StripSize:
    case Key::Theme:
    case Key::LowKey:
    case Key::CnyLabel:
    case Key::UsdLabel:
        applyLook();
        break;
    case Key::RiseRed:
        if (m_tip)
            m_tip->setRiseIsRed(m_settings.flag(Key::RiseRed));
        break;
    case Key::ClickThrough:
        applyClickThrough(m_settings.flag(Key::ClickThrough));
        break;
    case Key::Blink:
        if (!m_settings.flag(Key::Blink))
            m_indicator->hide();
        break;
    default:
        break;
    }
}

void StripWindow::applyLook()
{
    using Key = Settings::Key;
    const int percent = m_settings.number(Key::StripSize).value_or(100);
    const bool lowKey = m_settings.flag(Key::LowKey);
    m_colours = StripLook::colours(StripLook::themeNamed(m_settings.text(Key::Theme)), lowKey);
    // Drawn for the sharpest screen, as the pictures are chosen (loadPicture()).
    const qreal ratio = qApp->devicePixelRatio();
    m_background->setPixmap(StripPictures::background(m_colours, percent, ratio));
    m_background->adjustSize();
    m_indicator->setPixmap(StripPictures::indicator(m_colours, percent, ratio));
    m_indicator->move(StripLook::scaled(StripPictures::indicatorRect.topLeft(), percent));
    m_indicator->adjustSize();

    // In low-key mode the user's own labels stand for the captions; the quotes keep their
    // arrows.
    const auto caption = [&](Key label, const QString &usual) {
        const QString own = m_settings.text(label);
        return lowKey && !own.isEmpty() ? own : usual;
    };
    const auto lay = [percent](QLabel *label, QPoint at, int pixels) {
        QFont font = label->font();
        font.setPixelSize(StripLook::scaledPixels(pixels, percent));
        label->setFont(font);
        label->move(StripLook::scaled(at, percent));
        label->adjustSize();
    };
    m_cnyCaption->setText(caption(Key::CnyLabel, kCnyCaption));
    m_usdCaption->setText(caption(Key::UsdLabel, kUsdCaption));
    lay(m_cnyCaption, kCnyCaptionAt, kCaptionPixels);
    lay(m_usdCaption, kUsdCaptionAt, kCaptionPixels);
    lay(m_cnyGold, kCnyGoldAt, kQuotePixels);
    lay(m_usdGold, kUsdGoldAt, kQuotePixels);
    applyTextColours();

    setWindowOpacity(m_settings.number(Key::Opacity).value_or(100) / 100.0);
    resizeKeepingPlace(StripLook::size(percent));
}

void StripWindow::applyTextColours()
{
    setTextColour(m_cnyCaption, m_colours.caption);
    setTextColour(m_usdCaption, m_colours.caption);
    for (QLabel *quote : {m_cnyGold, m_usdGold})
        setTextColour(quote, m_stale ? m_colours.stale : m_colours.quote);
}

void StripWindow::applyClickThrough(bool on)
{
    const Qt::WindowFlags flags = on ? windowFlags() | Qt::WindowTransparentForInput
                                     : windowFlags() & ~Qt::WindowTransparentForInput;
    if (flags == windowFlags())
        return;
    if (on)
        hideTip();
    // Told to the native window in place: setWindowFlags() would make a new one, hidden.
    overrideWindowFlags(flags);
    if (QWindow *window = windowHandle())
        window->setFlags(flags);
    ClickThrough::setForFrame(this, on);
}

void StripWindow::resizeKeepingPlace(QSize newSize)
{
    if (newSize == logicalSize())
        return;
    const QRect before = m_shown ? placed() : QRect();
    setFixedSize(newSize);
    if (!m_shown)
        return;
    const QList<Docking::Screen> all = screens();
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

void StripWindow::conceal()
{
    if (m_concealed)
        return;
    m_concealed = isVisible();
    hideTip();
    m_dockPollTimer->setEnabled(false);
    hide();
}

void StripWindow::reveal()
{
    if (!m_concealed)
        return;
    const bool wasShown = *m_concealed;
    m_concealed.reset();
    if (wasShown) {
        // A window manager may place a window mapped anew as it likes (fluxbox does, a dock
        // too): it goes back where the program had it.
        m_returning = true;
        show();
    }
    m_dockPollTimer->setEnabled(bool(m_dockedEdges));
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
    placeAtFirstShow();
}

void StripWindow::placeAtFirstShow()
{
    // Where the user left it, while that place is still on a screen and its edges still make
    // sense there; otherwise centred on the primary screen.
    // The place is kept in Qt's logical pixels, as it always was; each screen maps them to its
    // device pixels from its own top-left.
    const QList<Docking::Screen> all = screens();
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
    m_dockPollTimer->setEnabled(bool(m_dockedEdges));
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
    const QPoint kept = Docking::toLogical(QRect(shown, rect.size()), screens());
    using Key = Settings::Key;
    m_settings.set({{Key::StripLeft, kept.x()},
                    {Key::StripTop, kept.y()},
                    {Key::StripEdges, Docking::edgeLetters(m_dockedEdges)}});
}

bool StripWindow::event(QEvent *event)
{
    if (event->type() == QEvent::Move && m_returning) {
        m_returning = false;
        // Placed anew where the program last put it, in device pixels.
        const QRect at = m_placedAt;
        m_placedAt = QRect();
        moveTo(at);
    }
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
    m_tip = new QuoteTip(m_engine.history(), this, &m_engine.alerts());
    m_tip->setRiseIsRed(m_settings.flag(Settings::Key::RiseRed));
    connect(m_tip, &QuoteTip::pointerLeft, this, [this] { hideTipUnlessOver(); });
    const QDateTime now = m_engine.now();
    m_tip->showAt(pointer, m_engine.statusText(now), now.toMSecsSinceEpoch());
}

void StripWindow::updateTip()
{
    // Only a tip on screen is drawn: a refresh costs nothing more while it is hidden.
    if (m_tip && m_tip->isVisible()) {
        const QDateTime now = m_engine.now();
        m_tip->setContent(m_engine.statusText(now), now.toMSecsSinceEpoch());
    }
}

void StripWindow::hideTip()
{
    if (m_tip)
        m_tip->hide();
}

void StripWindow::hideTipUnlessOver()
{
    if (m_tip && m_tip->isVisible() && !pointerOver())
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
    m_dockPollTimer->setEnabled(bool(m_dockedEdges));
}

void StripWindow::pollDocking()
{
    const bool over = pointerOver();
    const QRect rect = placed();
    const QSize size = Docking::deviceSize(logicalSize(), m_dockScreen.scale);
    const QPoint position
        = Docking::pollPosition(rect.topLeft(), m_dockedEdges, over, size, m_dockScreen);
    if (!over && position != rect.topLeft())
        hideTip(); // it would float where the strip was
    moveTo(QRect(position, size));
}

bool StripWindow::pointerOver() const
{
    const QPoint cursor = cursorPos();
    if (isStripAt(cursor))
        return true;
    // Letting clicks through, the strip lets the system's question of which window is under the
    // pointer through too: its own place tells then, or a docked strip would never come out of
    // its sliver.
    return m_settings.flag(Settings::Key::ClickThrough)
        && placed().contains(Docking::pointToDevice(cursor, screens()));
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
    m_blinkOnTimer->setEnabled(false);
    m_blinkOffTimer->setEnabled(true);
    // Without blinking the phases go on, dark: turned on again, it blinks in step.
    m_indicator->setVisible(m_settings.flag(Settings::Key::Blink));
}

void StripWindow::darkenIndicator()
{
    m_blinkOffTimer->setEnabled(false);
    m_blinkOnTimer->setEnabled(true);
    m_indicator->hide();
}

void StripWindow::showQuotes(const Quotes &quotes)
{
    if (quotes.cnyGold)
        showQuote(m_cnyGold, *quotes.cnyGold);
    if (quotes.usdGold)
        showQuote(m_usdGold, *quotes.usdGold);
}

void StripWindow::showQuote(QLabel *label, const Quote &quote)
{
    label->setText(quote.text);
    label->adjustSize();
}

void StripWindow::showStale(bool stale)
{
    m_stale = stale;
    applyTextColours();
}

void StripWindow::flashFired(const QList<FiredAlert> &fired)
{
    for (const FiredAlert &alert : fired)
        startFlashing(alert.quote == AlertQuote::CnyGold ? m_cnyGold : m_usdGold);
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
    if (!m_flashTimer->enabled())
        m_pointerWasOver = pointerOver();
    m_flashTimer->setEnabled(true);
}

void StripWindow::flashQuotes()
{
    const bool over = pointerOver();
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
    m_flashTimer->setEnabled(false);
    for (QLabel *quote : std::as_const(m_flashing)) {
        quote->setAutoFillBackground(false);
        quote->update();
    }
    m_flashing.clear();
    m_flashLit = false;
}

// The meta-object code, built here rather than in a unit of its own that reads the same headers.
#include "moc_stripwindow.cpp"
