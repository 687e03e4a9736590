// The strip on a desktop of two monitors, as the user sees it from the X server: a 1920 x 1080
// primary screen and a 1280 x 1024 one right of it (tools/common.sh sets them up on Xorg's dummy
// driver; the suite turns the second one off and on with xrandr). It starts centred on the
// primary screen, docks and hides at the second screen's outer edge, crosses the shared edge
// without docking, and comes back on screen when the second monitor goes.
#include "platform/desktop/placement.h"
#include "platform/system/switchtimer.h"
#include "tests/pointer.h"
#include "tests/windowfixture.h"
#include "tests/x11main.h"
#include "tests/xserver.h"

#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QRect primary(0, 0, 1920, 1080);
const QRect second(1920, 0, 1280, 1024);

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

} // namespace

class TestScreensX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void startsCentredOnThePrimaryScreen();
    void docksAtTheSecondScreensOuterEdge();
    void crossesTheSharedEdgeWithoutDocking();
    void comesBackWhenItsMonitorGoes_data();
    void comesBackWhenItsMonitorGoes();

private:
    xcb_window_t strip() const { return xcb_window_t(m_form->winId()); }
    QRect onScreen() const { return m_x.clientRect(strip()); }
    QPoint grabPoint() const
    {
        return onScreen().topLeft() + part<QLabel>(m_form, u"cnyGold"_s)->pos() + QPoint(5, 5);
    }
    void drag(QPoint from, QPoint to) { dragStrip(m_form, from, to); }

    XServer m_x;
    WindowFixture m_fx;
    StripWindow *m_form = nullptr;
};

void TestScreensX11::initTestCase()
{
    if (!onX11() || !m_x.isOpen())
        QSKIP("needs an X server");
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty()
        || QStandardPaths::findExecutable(u"xrandr"_s).isEmpty())
        QSKIP("needs xdotool and xrandr");
    // Set up by the test script; without it this suite has nothing to look at.
    QCOMPARE(screenRects(), (QList<QRect> {primary, second}));
    qInfo("window manager: %s", qPrintable(m_x.windowManager()));
}

void TestScreensX11::init()
{
    if (screenRects().size() < 2) {
        QVERIFY(secondMonitorOn());
        QTRY_COMPARE(screenRects(), (QList<QRect> {primary, second}));
    }
    m_fx.setUp();
    m_form = m_fx.startStrip();
    m_form->show();
    QTRY_VERIFY(m_x.isViewable(strip()));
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

void TestScreensX11::startsCentredOnThePrimaryScreen()
{
    QTRY_COMPARE(onScreen().topLeft(), Placement::centred(primary, QSize(286, 31)));
}

void TestScreensX11::docksAtTheSecondScreensOuterEdge()
{
    const QPoint grabOffset = grabPoint() - onScreen().topLeft();
    drag(grabPoint(), QPoint(3199, 400));
    QTRY_COMPARE(onScreen().topLeft(), QPoint(3200 - 286, 400 - grabOffset.y()));
    // The pointer leaves: the sliver stays at the desktop's right edge, on the second screen.
    QVERIFY(movePointer(QPoint(2400, 700)));
    QTRY_COMPARE_WITH_TIMEOUT(onScreen().topLeft(), QPoint(3198, 400 - grabOffset.y()), 5000);
    // Back on the sliver: shown again.
    QVERIFY(movePointer(QPoint(3199, 400)));
    QTRY_COMPARE_WITH_TIMEOUT(onScreen().topLeft(), QPoint(3200 - 286, 400 - grabOffset.y()), 5000);
}

void TestScreensX11::crossesTheSharedEdgeWithoutDocking()
{
    const QPoint grabOffset = grabPoint() - onScreen().topLeft();
    // Dropped across the edge the two screens share: held by nothing, docked nowhere.
    const QPoint dropAt(1920 - 100 + grabOffset.x(), 300);
    drag(grabPoint(), dropAt);
    const QPoint dropped = dropAt - grabOffset;
    QTRY_COMPARE(onScreen().topLeft(), dropped);
    QVERIFY(!m_form->dockedEdges());
    // Nothing is left to show or hide it: the pointer going elsewhere leaves it where it is.
    QVERIFY(!part<SwitchTimer>(m_form, u"dockPollTimer"_s)->enabled());
    QVERIFY(movePointer(QPoint(600, 800)));
    QCOMPARE(onScreen().topLeft(), dropped);
    // And on into the second screen, freely.
    drag(grabPoint(), grabPoint() + QPoint(500, 0));
    QTRY_COMPARE(onScreen().topLeft(), dropped + QPoint(500, 0));
}

void TestScreensX11::comesBackWhenItsMonitorGoes_data()
{
    QTest::addColumn<QPoint>("dropAt");
    QTest::addColumn<QPoint>("shownAfter"); // -1: the coordinate it had
    QTest::newRow("docked at the second screen's right edge")
        << QPoint(3199, 400) << QPoint(1920 - 286, -1);
    QTest::newRow("free on the second screen") << QPoint(2500, 600) << QPoint();
}

// The second monitor unplugged: the strip comes back to the desktop's right edge where it was
// docked there, to the primary screen's centre where it was free on it.
void TestScreensX11::comesBackWhenItsMonitorGoes()
{
    QFETCH(QPoint, dropAt);
    QFETCH(QPoint, shownAfter);
    const QPoint grabOffset = grabPoint() - onScreen().topLeft();
    drag(grabPoint(), dropAt);
    const QPoint dropped = dropAt - grabOffset;
    QTRY_VERIFY(second.contains(onScreen().center()));
    QVERIFY(movePointer(QPoint(900, 700)));
    const bool docked = bool(m_form->dockedEdges());

    QVERIFY(xrandr({u"--output"_s, u"DUMMY1"_s, u"--off"_s}));
    QTRY_COMPARE(screenRects(), QList<QRect> {primary});
    QRect expected;
    if (docked) {
        // Docked at the primary's right edge now, hidden to its sliver while the pointer is away.
        expected = QRect(QPoint(1918, dropped.y()), QSize(286, 31));
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(), expected, 5000);
        QVERIFY(movePointer(QPoint(1919, dropped.y() + 10)));
        QTRY_COMPARE_WITH_TIMEOUT(onScreen().topLeft(), QPoint(shownAfter.x(), dropped.y()), 5000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(onScreen().topLeft(), Placement::centred(primary, QSize(286, 31)),
                                  5000);
    }
    QVERIFY(primary.intersects(onScreen()));
    QVERIFY(m_x.isViewable(strip()));
}

GOLD_X11_TEST_MAIN(TestScreensX11)
#include "tst_screens_x11.moc"
