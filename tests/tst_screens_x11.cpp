// The strip on a desktop of two monitors, as the user sees it from the X server: a 1920 x 1080
// primary screen and a 1280 x 1024 one right of it (tools/common.sh sets them up on Xorg's dummy
// driver; the suite turns the second one off and on with xrandr), each at the scale a desktop
// gives it (QT_SCREEN_SCALE_FACTORS, as Plasma sets it; the test script runs the suite under
// several). It starts centred on the primary screen, docks and hides at the desktop's outer
// edges with its side exactly on them and the sliver on that screen, crosses the shared edge
// without docking and takes each screen's size there, and comes back on screen when the second
// monitor goes. Places and sizes are the X server's, in the screens' own pixels.
#include "platform/desktop/placement.h"
#include "platform/system/switchtimer.h"
#include "tests/pointer.h"
#include "tests/windowfixture.h"
#include "tests/x11main.h"
#include "tests/xserver.h"
#include "ticker/quotetip.h"

#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

QString describe(const QRect &rect)
{
    return u"(%1,%2 %3x%4)"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// In the X server's pixels.
const QRect primary(0, 0, 1920, 1080);
const QRect second(1920, 0, 1280, 1024);
const QSize strip(286, 31);

bool xrandr(const QStringList &arguments)
{
    return QProcess::execute(u"xrandr"_s, arguments) == 0;
}

bool secondMonitorOn()
{
    return xrandr(
        {u"--output"_s, u"DUMMY1"_s, u"--mode"_s, u"1280x1024_gold"_s, u"--pos"_s, u"1920x0"_s});
}

QList<QRect> screenRects()
{
    QList<QRect> rects;
    for (const QScreen *screen : QGuiApplication::screens())
        rects << screen->geometry();
    return rects;
}

// What Qt makes of a screen of \a pixels at \a scale: the top-left kept, the size scaled.
QRect logicalScreen(const QRect &pixels, qreal scale)
{
    return {pixels.topLeft(),
            QSize(qRound(pixels.width() / scale), qRound(pixels.height() / scale))};
}

QSize scaled(QSize size, qreal scale)
{
    return {qRound(size.width() * scale), qRound(size.height() * scale)};
}

// The 2 pixels of the strip that a hidden strip leaves, in the screen's own pixels.
int sliver(qreal scale)
{
    return qRound(2 * scale);
}

} // namespace

class TestScreensX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void startsCentredOnThePrimaryScreen();
    void docksAtTheDesktopsOuterEdges_data();
    void docksAtTheDesktopsOuterEdges();
    void crossesTheSharedEdgeWithoutDocking();
    void comesBackWhenItsMonitorGoes_data();
    void comesBackWhenItsMonitorGoes();
    void tipAndErrorBoxWholeOnTheStripsScreen();

private:
    xcb_window_t stripId() const { return xcb_window_t(m_form->winId()); }
    QRect onScreen() const { return m_x.clientRect(stripId()); }
    // The pointer on the renminbi quote, in the X server's pixels.
    QPoint grabPoint() const
    {
        const QRect rect = onScreen();
        const qreal scale = qreal(rect.width()) / strip.width();
        return rect.topLeft() + (part<QLabel>(m_form, u"cnyGold"_s)->pos() + QPoint(5, 5)) * scale;
    }
    void drag(QPoint from, QPoint to, bool letGo = true) { dragStrip(m_form, from, to, letGo); }
    void waitForPolls(int count);
    QRect centred() const;

    XServer m_x;
    WindowFixture m_fx;
    StripWindow *m_form = nullptr;
    qreal m_primaryScale = 1;
    qreal m_secondScale = 1;
};

void TestScreensX11::initTestCase()
{
    if (!onX11() || !m_x.isOpen())
        QSKIP("needs an X server");
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty()
        || QStandardPaths::findExecutable(u"xrandr"_s).isEmpty())
        QSKIP("needs xdotool and xrandr");
    // Set up by the test script; without it this suite has nothing to look at.
    const QList<QScreen *> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    m_primaryScale = screens[0]->devicePixelRatio();
    m_secondScale = screens[1]->devicePixelRatio();
    QCOMPARE(screenRects(),
             (QList<QRect> {logicalScreen(primary, m_primaryScale),
                            logicalScreen(second, m_secondScale)}));
    qInfo("window manager: %s; scales %g and %g (QT_SCREEN_SCALE_FACTORS \"%s\")",
          qPrintable(m_x.windowManager()), m_primaryScale, m_secondScale,
          qgetenv("QT_SCREEN_SCALE_FACTORS").constData());
}

void TestScreensX11::init()
{
    if (screenRects().size() < 2) {
        QVERIFY(secondMonitorOn());
        QTRY_COMPARE(screenRects().size(), 2);
    }
    m_fx.setUp();
    m_form = m_fx.startStrip();
    m_form->show();
    QTRY_VERIFY(m_x.isViewable(stripId()));
    // The last test's clicks age past a double-click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
}

void TestScreensX11::cleanup()
{
    XServer::xdotool({u"mouseup"_s, u"1"_s});
    QVERIFY2(m_fx.boxes.isEmpty(), qPrintable(m_fx.boxes.join(u'\n')));
    m_fx.tearDown();
    m_form = nullptr;
}

// Lets the docking poll look at the pointer \a count more times.
void TestScreensX11::waitForPolls(int count)
{
    QSignalSpy polls(part<SwitchTimer>(m_form, u"dockPollTimer"_s), &SwitchTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(polls.count() >= count, 20000);
}

// Centred on the primary screen as Qt counts it, in the screen's own pixels.
QRect TestScreensX11::centred() const
{
    const QPoint logical = Placement::centred(logicalScreen(primary, m_primaryScale), strip);
    return {logical * m_primaryScale, scaled(strip, m_primaryScale)};
}

void TestScreensX11::startsCentredOnThePrimaryScreen()
{
    QTRY_COMPARE(onScreen(), centred());
    qInfo("centred at %s", qPrintable(describe(onScreen())));
}

void TestScreensX11::docksAtTheDesktopsOuterEdges_data()
{
    QTest::addColumn<QPoint>("pushTo"); // where the pointer pushes the strip, held down
    QTest::addColumn<int>("edge");

    QTest::newRow("the second screen's right edge") << QPoint(3199, 400) << int(Edge::Right);
    QTest::newRow("the second screen's bottom edge") << QPoint(2500, 1023) << int(Edge::Bottom);
    QTest::newRow("the primary's left edge") << QPoint(0, 500) << int(Edge::Left);
    QTest::newRow("the primary's bottom edge") << QPoint(1500, 1079) << int(Edge::Bottom);
}

// Held with its side exactly on the edge while the button is down, and the pointer on it keeps
// it out; let go and left, it hides to a sliver of 2 of its own pixels on that screen; the
// pointer on the sliver brings it back.
void TestScreensX11::docksAtTheDesktopsOuterEdges()
{
    QFETCH(QPoint, pushTo);
    QFETCH(int, edge);
    const QRect screen = second.contains(pushTo) ? second : primary;
    const qreal scale = screen == second ? m_secondScale : m_primaryScale;
    const QSize size = scaled(strip, scale);

    drag(grabPoint(), pushTo, false);
    const auto held = [&](const QRect &rect) {
        switch (Edge(edge)) {
        case Edge::Left:
            return rect.left() == screen.left();
        case Edge::Right:
            return rect.right() == screen.right();
        case Edge::Top:
            return rect.top() == screen.top();
        case Edge::Bottom:
            return rect.bottom() == screen.bottom();
        }
        return false;
    };
    QTRY_VERIFY2(held(onScreen()) && onScreen().contains(pushTo),
                 qPrintable(u"held at "_s + describe(onScreen())));
    const QRect shown = onScreen();
    QCOMPARE(shown.size(), size);
    QVERIFY(screen.contains(shown));
    // The button still down, the pointer on it: the poll keeps it out.
    waitForPolls(3);
    QCOMPARE(onScreen(), shown);
    QVERIFY(XServer::xdotool({u"mouseup"_s, u"1"_s}));
    waitForPolls(2);
    QCOMPARE(onScreen(), shown);

    // The pointer leaves: 2 of the strip's pixels stay on that screen, at the edge.
    QVERIFY(movePointer(QPoint(1000, 300)));
    QRect sliverRect;
    switch (Edge(edge)) {
    case Edge::Left:
        sliverRect = QRect(screen.left(), shown.top(), sliver(scale), size.height());
        break;
    case Edge::Right:
        sliverRect
            = QRect(screen.right() + 1 - sliver(scale), shown.top(), sliver(scale), size.height());
        break;
    case Edge::Top:
        sliverRect = QRect(shown.left(), screen.top(), size.width(), sliver(scale));
        break;
    case Edge::Bottom:
        sliverRect
            = QRect(shown.left(), screen.bottom() + 1 - sliver(scale), size.width(), sliver(scale));
        break;
    }
    const auto onDesktop = [](const QRect &rect) {
        return rect.intersected(primary).united(rect.intersected(second));
    };
    QTRY_COMPARE_WITH_TIMEOUT(onDesktop(onScreen()), sliverRect, 5000);
    QCOMPARE(onScreen().size(), size);
    qInfo("held at %s with the button down, hidden at %s leaving %s", qPrintable(describe(shown)),
          qPrintable(describe(onScreen())), qPrintable(describe(sliverRect)));

    // The pointer on the sliver: shown again where it was.
    QVERIFY(movePointer(sliverRect.center()));
    QTRY_COMPARE_WITH_TIMEOUT(onScreen(), shown, 5000);
}

void TestScreensX11::crossesTheSharedEdgeWithoutDocking()
{
    // Dropped across the edge the two screens share: held by nothing, docked nowhere, at the
    // size of the screen that holds its centre.
    const QPoint from = grabPoint();
    const QPoint inStrip = from - onScreen().topLeft();
    const QPoint dropAt(1920 + 10, 300);
    drag(from, dropAt);
    QTRY_VERIFY(onScreen().contains(dropAt));
    const auto sizeWhereItIs = [this] {
        const QRect rect = onScreen();
        return scaled(strip, second.contains(rect.center()) ? m_secondScale : m_primaryScale);
    };
    QTRY_COMPARE(onScreen().size(), sizeWhereItIs());
    QVERIFY(!m_form->mover().dockedEdges());
    // Nothing is left to show or hide it: the pointer going elsewhere leaves it where it is.
    QVERIFY(!part<SwitchTimer>(m_form, u"dockPollTimer"_s)->enabled());
    const QRect dropped = onScreen();
    QVERIFY(movePointer(QPoint(600, 800)));
    QCOMPARE(onScreen(), dropped);
    qInfo("dropped across the shared edge at %s, free", qPrintable(describe(dropped)));

    // And on into the second screen, freely, at its size there, the pointer on the same spot of
    // the strip (within a pixel of its rounding).
    drag(grabPoint(), QPoint(2600, 500));
    QTRY_VERIFY(second.contains(onScreen()));
    QCOMPARE(onScreen().size(), scaled(strip, m_secondScale));
    const QPoint spot = QPoint(2600, 500) - onScreen().topLeft();
    const QPointF expected = QPointF(inStrip) * (m_secondScale / m_primaryScale);
    QVERIFY2(qAbs(spot.x() - expected.x()) <= 2 && qAbs(spot.y() - expected.y()) <= 2,
             qPrintable(u"held at %1,%2 of the strip, not %3,%4"_s.arg(spot.x())
                            .arg(spot.y())
                            .arg(expected.x())
                            .arg(expected.y())));
    QVERIFY(!m_form->mover().dockedEdges());
    qInfo("dragged on to %s", qPrintable(describe(onScreen())));
}

void TestScreensX11::comesBackWhenItsMonitorGoes_data()
{
    QTest::addColumn<QPoint>("dropAt");
    QTest::addColumn<bool>("docked");
    QTest::newRow("docked at the second screen's right edge") << QPoint(3199, 400) << true;
    QTest::newRow("free on the second screen") << QPoint(2500, 600) << false;
}

// The second monitor unplugged: the strip comes back to the desktop's right edge where it was
// docked there, now the primary's, at the primary's size; to the primary screen's centre where
// it was free.
void TestScreensX11::comesBackWhenItsMonitorGoes()
{
    QFETCH(QPoint, dropAt);
    QFETCH(bool, docked);
    drag(grabPoint(), dropAt);
    QTRY_VERIFY(second.contains(onScreen().center()));
    QCOMPARE(bool(m_form->mover().dockedEdges()), docked);
    QVERIFY(movePointer(QPoint(900, 700)));
    QTRY_VERIFY(!docked || onScreen().left() == 3200 - sliver(m_secondScale));
    const int top = onScreen().top();

    QVERIFY(xrandr({u"--output"_s, u"DUMMY1"_s, u"--off"_s}));
    QTRY_COMPARE(screenRects(), QList<QRect> {logicalScreen(primary, m_primaryScale)});
    const QSize size = scaled(strip, m_primaryScale);
    if (docked) {
        // Docked at the primary's right edge now, hidden to its sliver while the pointer is away.
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(),
                                  QRect(QPoint(1920 - sliver(m_primaryScale), top), size), 5000);
        QVERIFY(movePointer(QPoint(1919, top + size.height() / 2)));
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(), QRect(QPoint(1920 - size.width(), top), size), 5000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(), centred(), 5000);
    }
    QVERIFY(m_x.isViewable(stripId()));
}

// Docked at the second screen's right edge, the strip's tooltip with its chart and an error box
// open whole on that screen, at its scale.
void TestScreensX11::tipAndErrorBoxWholeOnTheStripsScreen()
{
    drag(grabPoint(), QPoint(3199, 300));
    QTRY_COMPARE(onScreen().right(), second.right());
    QTRY_COMPARE(QGuiApplication::mouseButtons(), Qt::NoButton);
    const QPoint rest = onScreen().center() + QPoint(onScreen().width() / 4, 0);
    QVERIFY(movePointer(rest + QPoint(1, 1)));
    QVERIFY(movePointer(rest));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->quoteTip() && m_form->quoteTip()->isVisible(), 5000);
    const auto tipId = xcb_window_t(m_form->quoteTip()->windowHandle()->winId());
    QTRY_VERIFY(m_x.isViewable(tipId));
    QTRY_VERIFY2(second.contains(m_x.clientRect(tipId)),
                 qPrintable(u"tip at "_s + describe(m_x.clientRect(tipId))));
    QCOMPARE(onScreen().right(), second.right());

    ErrorBox::setPresenter({});
    QRect boxFrame;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !m_x.isViewable(xcb_window_t(box->winId())))
            return;
        boxFrame = m_x.frameRect(xcb_window_t(box->winId()));
        if (!second.contains(boxFrame))
            return; // the window manager may still be placing it
        poll.stop();
        box->accept();
    });
    poll.start(50);
    QTimer::singleShot(10000, this, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->reject();
    });
    ErrorBox::show(u"Unable to write to /x/GoldCfg.ini"_s);
    QVERIFY2(second.contains(boxFrame), qPrintable(u"box at "_s + describe(boxFrame)));
}

GOLD_X11_TEST_MAIN(TestScreensX11)
#include "tst_screens_x11.moc"
