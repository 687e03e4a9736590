// The strip on a real X server under a window manager, as the user sees it: where the X server
// has it while it is dragged against each edge, hidden to a sliver and shown again; that it
// stays above other windows and off the taskbar; its tooltip, which counts as the strip while
// the pointer is on it; its tray menu; an error box above it. Every position and state is read
// from the X server, never from the widgets.
#include "platform/desktop/placement.h"
#include "platform/system/switchtimer.h"
#include "tests/pointer.h"
#include "tests/windowfixture.h"
#include "tests/x11main.h"
#include "tests/xserver.h"
#include "ticker/quotetip.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace Qt::StringLiterals;

class TestStripX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void offTaskbarAndAboveOtherWindows();
    void dockHideAndShow_data();
    void dockHideAndShow();
    void draggedAwayStaysWhereDropped();
    void anotherWindowOverSliverKeepsItHidden();
    void tipKeepsDockedStripOutUntilPointerLeavesBoth();
    void trayMenuOpens();
    void errorBoxClearOfTheStrip();

private:
    xcb_window_t strip() const { return xcb_window_t(m_form->winId()); }
    QPoint onScreen() const { return m_x.clientRect(strip()).topLeft(); }
    QPoint grabPoint() const
    {
        return onScreen() + part<QLabel>(m_form, u"cnyGold"_s)->pos() + QPoint(5, 5);
    }
    void drag(QPoint from, QPoint to) { dragStrip(m_form, from, to); }
    void waitForPolls(int count);

    XServer m_x;
    WindowFixture m_fx;
    StripWindow *m_form = nullptr;
    QSize m_screen;
};

void TestStripX11::initTestCase()
{
    if (!onX11() || !m_x.isOpen())
        QSKIP("needs an X server");
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QSKIP("needs xdotool");
    m_screen = QGuiApplication::primaryScreen()->geometry().size();
    qInfo("window manager: %s", qPrintable(m_x.windowManager()));
}

void TestStripX11::init()
{
    m_fx.setUp();
    m_form = m_fx.startStrip();
    m_form->show();
    const QPoint centre = Placement::centred(QRect(QPoint(), m_screen), m_form->size());
    QTRY_VERIFY(m_x.isViewable(strip()));
    QTRY_COMPARE(onScreen(), centre);
    // The last test's clicks age past a double-click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
}

void TestStripX11::cleanup()
{
    XServer::xdotool({u"mouseup"_s, u"1"_s});
    XServer::xdotool({u"key"_s, u"Escape"_s});
    QVERIFY2(m_fx.boxes.isEmpty(), qPrintable(m_fx.boxes.join(u'\n')));
    m_fx.tearDown();
    m_form = nullptr;
}

void TestStripX11::offTaskbarAndAboveOtherWindows()
{
    QVERIFY2(m_x.netWmState(strip()).contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s),
             qPrintable(m_x.netWmState(strip()).join(u' ')));
    QVERIFY(m_x.netWmState(strip()).contains(u"_NET_WM_STATE_SKIP_PAGER"_s));

    // An ordinary window over the strip, made active: the strip stays above it.
    QWidget other;
    other.setWindowTitle(u"other"_s);
    other.setGeometry(QRect(onScreen() - QPoint(20, 20), QSize(400, 200)));
    other.show();
    const auto otherId = xcb_window_t(other.winId());
    QTRY_VERIFY(m_x.isViewable(otherId));
    QVERIFY(XServer::xdotool({u"windowactivate"_s, u"--sync"_s, QString::number(otherId)}));
    QTRY_VERIFY(m_x.isAbove(strip(), otherId));
    QVERIFY(m_x.isViewable(strip()));
}

void TestStripX11::dockHideAndShow_data()
{
    QTest::addColumn<QPoint>("dropAt"); // where the pointer lets go
    QTest::addColumn<QPoint>("shown"); // the strip's top-left, -1 for a coordinate kept
    QTest::addColumn<QPoint>("hidden");
    QTest::addColumn<QPoint>("sliver"); // a pointer position on the sliver

    // A 286 x 31 strip: 2 pixels of it stay on the screen at each docked edge.
    const int w = 286;
    const int h = 31;
    const int sw = 1920;
    const int sh = 1080;
    QTest::newRow("left") << QPoint(0, 400) << QPoint(0, -1) << QPoint(2 - w, -1) << QPoint(1, 0);
    QTest::newRow("top") << QPoint(800, 0) << QPoint(-1, 0) << QPoint(-1, 2 - h) << QPoint(0, 1);
    QTest::newRow("right") << QPoint(sw - 1, 400) << QPoint(sw - w, -1) << QPoint(sw - 2, -1)
                           << QPoint(sw - 1, 0);
    QTest::newRow("bottom") << QPoint(800, sh - 1) << QPoint(-1, sh - h) << QPoint(-1, sh - 2)
                            << QPoint(0, sh - 1);
    QTest::newRow("left-top corner")
        << QPoint(0, 0) << QPoint(0, 0) << QPoint(2 - w, 2 - h) << QPoint(1, 1);
}

void TestStripX11::dockHideAndShow()
{
    QFETCH(QPoint, dropAt);
    QFETCH(QPoint, shown);
    QFETCH(QPoint, hidden);
    QFETCH(QPoint, sliver);
    if (m_screen != QSize(1920, 1080))
        QSKIP("the positions are those of a 1920 x 1080 screen");

    const QPoint grabOffset = grabPoint() - onScreen();
    drag(grabPoint(), dropAt);
    // Where the strip was dropped, in the coordinate no edge holds.
    const QPoint dropped = dropAt - grabOffset;
    const auto expect = [&](QPoint p) {
        return QPoint(p.x() == -1 ? dropped.x() : p.x(), p.y() == -1 ? dropped.y() : p.y());
    };
    QTRY_COMPARE(onScreen(), expect(shown));

    // The pointer leaves: only the sliver stays on the screen.
    QVERIFY(movePointer(QPoint(960, 540)));
    QTRY_COMPARE_WITH_TIMEOUT(onScreen(), expect(hidden), 5000);

    // The pointer on the sliver brings the whole strip back, where it stays.
    const QPoint on(sliver.x() ? sliver.x() : expect(hidden).x() + 100,
                    sliver.y() ? sliver.y() : expect(hidden).y() + 15);
    QVERIFY(movePointer(on));
    QTRY_COMPARE_WITH_TIMEOUT(onScreen(), expect(shown), 5000);
    QVERIFY(m_x.isViewable(strip()));
    QVERIFY(m_x.netWmState(strip()).contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s));
}

// Lets the docking poll look at the pointer \a count more times: what it would do, it has done.
// Counted rather than timed, since a loaded machine may run the timer late.
void TestStripX11::waitForPolls(int count)
{
    QSignalSpy polls(part<SwitchTimer>(m_form, u"dockPollTimer"_s), &SwitchTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(polls.count() >= count, 20000);
}

void TestStripX11::draggedAwayStaysWhereDropped()
{
    drag(grabPoint(), QPoint(0, 300));
    QTRY_COMPARE(onScreen().x(), 0);
    // Dragged off the edge again: free, where it was dropped.
    drag(grabPoint(), QPoint(600, 300));
    QTRY_VERIFY(onScreen().x() > 400);
    const QPoint dropped = onScreen();
    QVERIFY(movePointer(QPoint(1500, 900)));
    // Undocked, the strip has no poll to count: five of its periods, after which a docked strip
    // would have hidden.
    QTest::qWait(1000);
    QCOMPARE(onScreen(), dropped);
}

void TestStripX11::anotherWindowOverSliverKeepsItHidden()
{
    drag(grabPoint(), QPoint(0, 400));
    QVERIFY(movePointer(QPoint(960, 540)));
    QTRY_COMPARE_WITH_TIMEOUT(onScreen().x(), 2 - m_form->width(), 5000);
    const int y = onScreen().y();
    // Another topmost window covering the sliver: the pointer there is over that window.
    QWidget cover(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::ToolTip);
    cover.setGeometry(0, y - 20, 40, 80);
    cover.show();
    QTRY_VERIFY(m_x.isViewable(xcb_window_t(cover.winId())));
    QVERIFY(movePointer(QPoint(1, y + 15)));
    waitForPolls(5);
    QCOMPARE(onScreen().x(), 2 - m_form->width());
    cover.hide();
    QTRY_COMPARE_WITH_TIMEOUT(onScreen().x(), 0, 5000);
}

void TestStripX11::tipKeepsDockedStripOutUntilPointerLeavesBoth()
{
    drag(grabPoint(), QPoint(0, 400));
    QTRY_COMPARE(onScreen().x(), 0);
    // Qt shows no tooltip while it counts a button as held.
    QTRY_COMPARE(QGuiApplication::mouseButtons(), Qt::NoButton);

    // The pointer rests on the strip: the tooltip comes, below the pointer.
    const QPoint rest = grabPoint();
    QVERIFY(movePointer(rest + QPoint(1, 1)));
    QVERIFY(movePointer(rest));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->quoteTip() && m_form->quoteTip()->isVisible(), 5000);
    // The window's own handle: the widget's id can name a native window Qt has replaced.
    const auto tipId = xcb_window_t(m_form->quoteTip()->windowHandle()->winId());
    QTRY_VERIFY(m_x.isViewable(tipId));
    const QRect tip = m_x.clientRect(tipId);
    QVERIFY2(tip.top() >= rest.y() + 16, qPrintable(u"tip at y %1"_s.arg(tip.top())));

    // On the tip, below the strip, the pointer still counts as over the strip.
    const QPoint onTip(tip.left() + 20, onScreen().y() + m_form->height() + 20);
    QVERIFY(tip.contains(onTip));
    QVERIFY(movePointer(onTip));
    waitForPolls(5);
    QCOMPARE(onScreen().x(), 0);
    QVERIFY(m_form->quoteTip() && m_x.isViewable(tipId));

    // Off both: the tooltip goes, and the strip hides to its sliver.
    QVERIFY(movePointer(QPoint(960, 540)));
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->quoteTip(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(onScreen().x(), 2 - m_form->width(), 5000);
}

void TestStripX11::trayMenuOpens()
{
    m_form = m_fx.startProgram()->strip(); // the tray icon is the program's
    m_fx.app->portalOpenTimer()->setEnabled(false);
    // The tray host may come up a little after the window manager.
    for (int i = 0; i < 50 && !QSystemTrayIcon::isSystemTrayAvailable(); ++i)
        QTest::qWait(100);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("no tray host under this window manager");
    auto *trayIcon = m_fx.trayPart<QSystemTrayIcon>(u"trayIcon"_s);
    QMenu *menu = m_fx.trayPart<QMenu>(u"trayMenu"_s);
    QTRY_VERIFY(trayIcon->geometry().isValid());
    // A tray host takes a new icon in a little after the program shows it, and its place can
    // change meanwhile: point at where the icon is now and click again while no menu opens.
    QSignalSpy opening(menu, &QMenu::aboutToShow);
    for (int i = 0; i < 10 && opening.isEmpty(); ++i) {
        QVERIFY(movePointer(trayIcon->geometry().center()));
        QVERIFY(XServer::xdotool({u"click"_s, u"3"_s}));
        opening.wait(1000);
    }
    QTRY_VERIFY(menu->winId() && m_x.isViewable(xcb_window_t(menu->winId())));
    const QList<QAction *> items = menu->actions();
    QCOMPARE(items.size(), 9);
    QCOMPARE(items[0]->text(), u"设置…"_s);
    QCOMPARE(items[1]->text(), u"关于我们"_s);
    QCOMPARE(items[2]->text(), u"开机自动运行"_s);
    QCOMPARE(items[3]->text(), u"价格提醒…"_s);
    QCOMPARE(items[4]->text(), u"行情图表…"_s);
    QCOMPARE(items[5]->text(), u"隐藏"_s);
    QCOMPARE(items[6]->text(), u"鼠标穿透"_s);
    QVERIFY(items[7]->isSeparator());
    QCOMPARE(items[8]->text(), u"关闭程序"_s);
    QVERIFY(XServer::xdotool({u"key"_s, u"Escape"_s}));
    QTRY_VERIFY(!m_x.isViewable(xcb_window_t(menu->winId())));
}

void TestStripX11::errorBoxClearOfTheStrip()
{
    // The real box, not the test's recorder: it must be whole on the screen, although the strip
    // lies at the screen's centre too.
    ErrorBox::setPresenter({});
    bool checked = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !m_x.isViewable(xcb_window_t(box->winId())))
            return;
        const auto id = xcb_window_t(box->winId());
        // Whole on the screen: nothing of the strip over it, and off the taskbar.
        const QRect frame = m_x.frameRect(id);
        const QRect strip = m_x.clientRect(this->strip());
        const bool clear = !frame.intersects(strip) || m_x.isAbove(id, this->strip());
        if (!clear || !QRect(QPoint(), m_screen).contains(frame))
            return; // the window manager may still be placing it
        checked = m_x.netWmState(id).contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s);
        poll.stop();
        box->accept();
    });
    poll.start(50);
    QTimer::singleShot(10000, this, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->reject(); // never clear of the strip: the check below fails
    });
    ErrorBox::show(u"Unable to write to /x/GoldCfg.ini"_s);
    QVERIFY(checked);
}

GOLD_X11_TEST_MAIN(TestStripX11)
#include "tst_strip_x11.moc"
