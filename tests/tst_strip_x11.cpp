// The strip on a real X server with a window manager: its window states, and a drag against
// the left edge with the system's own pointer, the hide to a sliver and the return on hover.
#include "platform/desktop/errorbox.h"
#include "tests/windowfixture.h"
#include "tests/x11main.h"
#include "ticker/core/placement.h"
#include "ticker/core/ttimer.h"
#include "ticker/unit1.h"

#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTest>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

// Drives the X server's pointer (XTEST), as a user's mouse would.
bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(u"xdotool"_s, arguments) == 0;
}

QString windowStates(WId window)
{
    QProcess xprop;
    xprop.start(u"xprop"_s, {u"-id"_s, QString::number(window), u"_NET_WM_STATE"_s});
    xprop.waitForFinished(10000);
    return QString::fromLatin1(xprop.readAllStandardOutput());
}

} // namespace

class TestStripX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void windowStaysOffTaskbarAndOnTop();
    void dockLeftHideAndShowOnHover();
    void anotherWindowOverSliverKeepsItHidden();

private:
    void dragStripToLeftEdge();
    QPoint pointAtGold();

    TForm1 *m_form = nullptr;
    WindowFixture m_fx;
};

void TestStripX11::initTestCase()
{
    if (!onX11())
        QSKIP("needs an X server");
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QSKIP("needs xdotool");
}

void TestStripX11::init()
{
    m_fx.setUp();
    m_form = m_fx.startStrip();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTRY_COMPARE(m_form->pos(), Placement::centred(screen, m_form->size()));
    // Let the window manager settle and the last test's clicks age past a double-click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200);
}

void TestStripX11::cleanup()
{
    xdotool({u"mouseup"_s, u"1"_s});
    QVERIFY2(m_fx.boxes.isEmpty(), qPrintable(m_fx.boxes.join(u'\n')));
    m_fx.tearDown();
    m_form = nullptr;
}

void TestStripX11::windowStaysOffTaskbarAndOnTop()
{
    const QString states = windowStates(m_form->winId());
    QVERIFY2(states.contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s), qPrintable(states));
    QVERIFY2(states.contains(u"_NET_WM_STATE_ABOVE"_s), qPrintable(states));
}

// Puts the pointer on the gold quote and waits until the strip knows it is there. The point is
// taken from the position the program gave the strip: while the window manager reparents the
// window, Qt's mapping to screen coordinates can briefly answer from inside the frame.
QPoint TestStripX11::pointAtGold()
{
    const QPoint grab = m_form->pos() + m_form->gold->pos() + QPoint(5, 5);
    const auto moveTo = [](QPoint p) {
        return xdotool(
            {u"mousemove"_s, u"--sync"_s, QString::number(p.x()), QString::number(p.y())});
    };
    for (int attempt = 0; attempt < 50 && !m_form->gold->underMouse(); ++attempt) {
        moveTo(grab + QPoint(1, 1));
        moveTo(grab);
        QTest::qWait(100);
    }
    if (!m_form->gold->underMouse())
        qWarning("the pointer never reached the strip");
    return grab;
}

void TestStripX11::dragStripToLeftEdge()
{
    const QPoint grab = pointAtGold();
    QVERIFY(xdotool({u"mousedown"_s, u"1"_s}));
    // Far past the left edge: the strip is held at it.
    for (int x = grab.x() - 100; x > -400; x -= 150) {
        QVERIFY(
            xdotool({u"mousemove"_s, QString::number(std::max(x, 0)), QString::number(grab.y())}));
        QTest::qWait(50);
    }
    QTRY_COMPARE(m_form->x(), 0);
    QVERIFY(xdotool({u"mouseup"_s, u"1"_s}));
    QCOMPARE(m_form->anchors(), TAnchors(akLeft));
    QVERIFY(m_form->Timer_hidew->enabled());
}

void TestStripX11::dockLeftHideAndShowOnHover()
{
    dragStripToLeftEdge();
    const int y = m_form->y();
    // The pointer leaves: the strip goes out to a 2-pixel sliver.
    QVERIFY(xdotool({u"mousemove"_s, u"--sync"_s, u"900"_s, u"900"_s}));
    QTRY_COMPARE_WITH_TIMEOUT(m_form->x(), 2 - m_form->width(), 3000);
    QCOMPARE(m_form->y(), y);
    // The pointer on the sliver brings it back, and it stays while the pointer is over it.
    QVERIFY(xdotool({u"mousemove"_s, u"--sync"_s, u"1"_s, QString::number(y + 15)}));
    QTRY_COMPARE_WITH_TIMEOUT(m_form->x(), 0, 3000);
    QTest::qWait(600);
    QCOMPARE(m_form->x(), 0);
    // Dragged away from the edge it is free again and never hides.
    const QPoint grab = pointAtGold();
    QVERIFY(xdotool({u"mousedown"_s, u"1"_s}));
    QVERIFY(xdotool(
        {u"mousemove"_s, u"--sync"_s, QString::number(grab.x() + 300), QString::number(grab.y())}));
    QTRY_VERIFY(m_form->x() > 200);
    QVERIFY(xdotool({u"mouseup"_s, u"1"_s}));
    QCOMPARE(m_form->anchors(), TAnchors(0));
    QVERIFY(!m_form->Timer_hidew->enabled());
}

void TestStripX11::anotherWindowOverSliverKeepsItHidden()
{
    dragStripToLeftEdge();
    QVERIFY(xdotool({u"mousemove"_s, u"--sync"_s, u"900"_s, u"900"_s}));
    QTRY_COMPARE_WITH_TIMEOUT(m_form->x(), 2 - m_form->width(), 3000);
    // Another topmost window covering the sliver: the pointer there is over that window.
    QWidget cover(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::ToolTip);
    cover.setGeometry(0, m_form->y() - 20, 40, 80);
    cover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cover));
    QVERIFY(xdotool({u"mousemove"_s, u"--sync"_s, u"1"_s, QString::number(m_form->y() + 15)}));
    QTest::qWait(800); // four polls
    QCOMPARE(m_form->x(), 2 - m_form->width());
    cover.hide();
    QTRY_COMPARE_WITH_TIMEOUT(m_form->x(), 0, 3000);
}

GOLD_X11_TEST_MAIN(TestStripX11)
#include "tst_strip_x11.moc"
