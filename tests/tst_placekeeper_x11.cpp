// The desktop layer's place keeper on a real X server under a window manager, as the user sees
// it: a plain top-level window centred with its frame at its first showing, and after a move,
// a resize or a maximise, hidden by its close or its minimise and shown again, back in place,
// in size and in state. Every position and state is read from the X server.
#include "platform/desktop/placekeeper.h"
#include "platform/desktop/placement.h"
#include "tests/x11main.h"
#include "tests/xserver.h"

#include <QCloseEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A top-level window that asks the keeper at the points the portal window does: before it
// shows, as it is closed, and when it is minimised, which hides it by a close.
class KeptWindow : public QWidget
{
public:
    explicit KeptWindow(const QRect &home)
        : m_home(home)
    {
        setAttribute(Qt::WA_QuitOnClose, false);
        resize(700, 450);
        m_keeper = new Desktop::PlaceKeeper(this);
    }

    void showKept()
    {
        if (!isVisible()) {
            if (!m_keeper->isPlaced())
                m_keeper->placeCentredOn(m_home);
            else
                m_keeper->restore();
        }
        show();
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (!(windowState() & Qt::WindowMinimized))
            m_keeper->remember();
        event->accept();
    }

    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized)
            || !isVisible())
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!isVisible() || !(windowState() & Qt::WindowMinimized))
                    return;
                m_keeper->remember();
                close();
                m_keeper->forgetWindowState();
            },
            Qt::QueuedConnection);
    }

private:
    QRect m_home;
    Desktop::PlaceKeeper *m_keeper = nullptr;
};

} // namespace

class TestPlaceKeeperX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void firstShowCentredWithFrame_data();
    void firstShowCentredWithFrame();
    void movedComesBackThere_data();
    void movedComesBackThere();
    void maximisedComesBackMaximised_data();
    void maximisedComesBackMaximised();
    void minimisedRightAfterMoveComesBackThere();

private:
    xcb_window_t window() const { return xcb_window_t(m_window->winId()); }
    void makeWindow(const QRect &home = QGuiApplication::primaryScreen()->geometry());
    void showAndWait();
    void hideAndWait(const QString &how);
    bool frameCentredOn(const QRect &home) const;

    XServer m_x;
    std::unique_ptr<KeptWindow> m_window;
};

void TestPlaceKeeperX11::initTestCase()
{
    if (!onX11() || !m_x.isOpen())
        QSKIP("needs an X server");
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QSKIP("needs xdotool");
    qInfo("window manager: %s", qPrintable(m_x.windowManager()));
}

void TestPlaceKeeperX11::cleanup()
{
    m_window.reset();
    QTRY_VERIFY(m_x.viewableWindowsOfThisProcess().isEmpty());
}

void TestPlaceKeeperX11::makeWindow(const QRect &home)
{
    m_window = std::make_unique<KeptWindow>(home);
}

// Shown through the keeper; done once the window manager has it on the screen.
void TestPlaceKeeperX11::showAndWait()
{
    m_window->showKept();
    QTRY_VERIFY(m_x.isViewable(window()));
    QTRY_COMPARE(m_x.wmState(window()), 1);
}

// Hidden as the user hides a window, until nothing of it is left on the screen.
void TestPlaceKeeperX11::hideAndWait(const QString &how)
{
    const xcb_window_t id = window();
    if (how == u"minimise"_s)
        QVERIFY(XServer::xdotool({u"windowminimize"_s, QString::number(id)}));
    else
        m_x.sendToRoot(id, "_NET_CLOSE_WINDOW", {0, 2 /* from a pager */});
    QTRY_VERIFY(!m_window->isVisible());
    QTRY_VERIFY(m_x.viewableWindowsOfThisProcess().isEmpty());
}

bool TestPlaceKeeperX11::frameCentredOn(const QRect &home) const
{
    const QRect frame = m_x.frameRect(window());
    return frame.topLeft() == Placement::centred(home, frame.size());
}

void TestPlaceKeeperX11::firstShowCentredWithFrame_data()
{
    QTest::addColumn<QRect>("home");
    QTest::newRow("the whole screen") << QGuiApplication::primaryScreen()->geometry();
    // Off the screen's centre, as a second screen would be.
    QTest::newRow("a part of the screen") << QRect(1100, 480, 800, 560);
}

void TestPlaceKeeperX11::firstShowCentredWithFrame()
{
    QFETCH(QRect, home);
    makeWindow(home);
    showAndWait();
    // Centred by its outer frame, whatever frame this window manager draws, also where it
    // tells the frame only once the window is on the screen.
    QTRY_COMPARE(m_x.frameRect(window()).topLeft(),
                 Placement::centred(home, m_x.frameRect(window()).size()));
    QVERIFY(m_x.frameRect(window()).size() != m_x.clientRect(window()).size());
    QCOMPARE(m_x.clientRect(window()).size(), QSize(700, 450));
}

void TestPlaceKeeperX11::movedComesBackThere_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("minimise request") << u"minimise"_s;
    QTest::newRow("close request") << u"close"_s;
}

void TestPlaceKeeperX11::movedComesBackThere()
{
    QFETCH(QString, how);
    makeWindow();
    showAndWait();

    // The user moves and resizes it first, through the window manager.
    const xcb_window_t id = window();
    QVERIFY(
        XServer::xdotool({u"windowmove"_s, u"--sync"_s, QString::number(id), u"100"_s, u"120"_s}));
    QVERIFY(
        XServer::xdotool({u"windowsize"_s, u"--sync"_s, QString::number(id), u"800"_s, u"500"_s}));
    QTRY_COMPARE(m_x.clientRect(id), QRect(100, 120, 800, 500));
    // And the program has been told, as it is at a person's pace: the window manager's events
    // can wait in its queue while this suite, which runs it, waits for xdotool.
    QTRY_COMPARE(m_window->geometry(), QRect(100, 120, 800, 500));
    const QRect before = m_x.clientRect(id);

    hideAndWait(how);
    QTest::qWait(400); // a window mapped again by mistake would show by now
    QVERIFY(m_x.viewableWindowsOfThisProcess().isEmpty());

    // Back where it was, as large as it was, in its normal state.
    showAndWait();
    QTRY_COMPARE(m_x.clientRect(window()), before);
    QVERIFY(!m_x.netWmState(window()).contains(u"_NET_WM_STATE_HIDDEN"_s));
    QVERIFY(!m_x.netWmState(window()).contains(u"_NET_WM_STATE_MAXIMIZED_HORZ"_s));
}

void TestPlaceKeeperX11::maximisedComesBackMaximised_data()
{
    movedComesBackThere_data();
}

void TestPlaceKeeperX11::maximisedComesBackMaximised()
{
    QFETCH(QString, how);
    makeWindow();
    showAndWait();
    // Its first place settled: where the window manager tells the frame late (icewm on a busy
    // machine), the window is centred again once it is on the screen.
    QTRY_VERIFY(frameCentredOn(QGuiApplication::primaryScreen()->geometry()));
    const QRect normal = m_x.clientRect(window());
    // Maximised the way a title-bar button does it: a request to the window manager.
    m_x.maximise(window());
    QTRY_VERIFY(m_x.netWmState(window()).contains(u"_NET_WM_STATE_MAXIMIZED_HORZ"_s));
    QTRY_VERIFY(m_x.clientRect(window()).width() > normal.width());

    hideAndWait(how);
    showAndWait();
    QTRY_VERIFY(m_x.netWmState(window()).contains(u"_NET_WM_STATE_MAXIMIZED_HORZ"_s));
    QTRY_VERIFY(m_x.clientRect(window()).width() > normal.width());
    // And it still knows its normal place and size.
    if (m_x.windowManager() == u"Fluxbox"_s)
        QSKIP("fluxbox does not reliably give back the normal place of a window maximised after "
              "it was mapped");
    m_x.maximise(window(), false);
    QTRY_COMPARE(m_x.clientRect(window()), normal);
}

// Moved, then minimised at once (while the window manager may still animate), again and again:
// it comes back exactly where it was moved each time. GOLD_PLACE_LOOPS runs it longer.
void TestPlaceKeeperX11::minimisedRightAfterMoveComesBackThere()
{
    makeWindow();
    showAndWait();
    const int loops = qEnvironmentVariableIntValue("GOLD_PLACE_LOOPS") > 0
        ? qEnvironmentVariableIntValue("GOLD_PLACE_LOOPS")
        : 6;
    const QSize size = m_x.clientRect(window()).size();
    for (int i = 0; i < loops; ++i) {
        const xcb_window_t id = window();
        const QPoint to(60 + 37 * (i % 9), 80 + 23 * (i % 7));
        // The user's own pace, not a wait for a state: the window has stood a while where it
        // came back, then it is moved and minimised 0 to 0.4 s later.
        QTest::qWait(700);
        QVERIFY(XServer::xdotool({u"windowmove"_s, u"--sync"_s, QString::number(id),
                                  QString::number(to.x()), QString::number(to.y())}));
        QTRY_COMPARE(m_x.clientRect(id).topLeft(), to);
        QTest::qWait(100 * (i % 5));
        QVERIFY(XServer::xdotool({u"windowminimize"_s, QString::number(id)}));
        QTRY_VERIFY(!m_window->isVisible());
        QTRY_VERIFY(m_x.viewableWindowsOfThisProcess().isEmpty());
        showAndWait();
        QVERIFY2(QTest::qWaitFor([&] { return m_x.clientRect(window()) == QRect(to, size); }),
                 qPrintable(u"round %1: at %2,%3 instead of %4,%5"_s.arg(i)
                                .arg(m_x.clientRect(window()).x())
                                .arg(m_x.clientRect(window()).y())
                                .arg(to.x())
                                .arg(to.y())));
    }
}

GOLD_X11_TEST_MAIN(TestPlaceKeeperX11)
#include "tst_placekeeper_x11.moc"
