// The portal window on a real X server under a window manager, as the user sees it: centred with
// its frame on its home screen at the first showing, never on the taskbar (also once the browser
// view has made Qt replace its native window), hidden without a trace by minimise and close, and
// back in place, size and state at the next showing. Every position and state is read from the
// X server. How the place is kept, on a window of its own, is tst_placekeeper_x11's.
#include "platform/desktop/placement.h"
#include "tests/windowfixture.h"
#include "tests/x11main.h"
#include "tests/xserver.h"

#include <QOpenGLWidget>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Stands in for the web view: an OpenGL child, which makes Qt replace the window's native
// window when it joins a window already on the screen, as the web view does.
class GlBrowser : public QOpenGLWidget
{
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url WRITE setUrl)
public:
    using QOpenGLWidget::QOpenGLWidget;
    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }

private:
    QUrl m_url;
};

} // namespace

class TestPortalX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void firstShowCentredWithFrame();
    void offTaskbarAtEveryShowing();
    void hiddenWithoutTrace_data();
    void hiddenWithoutTrace();
    void maximisedComesBackMaximised();

private:
    xcb_window_t portal() const { return xcb_window_t(m_fx.portal()->winId()); }
    // What the X server shows of this program besides the strip.
    QList<xcb_window_t> otherWindowsOnScreen() const
    {
        QList<xcb_window_t> windows = m_x.viewableWindowsOfThisProcess();
        windows.removeAll(xcb_window_t(m_fx.strip()->winId()));
        return windows;
    }
    void showAndWait();

    XServer m_x;
    WindowFixture m_fx;
};

void TestPortalX11::initTestCase()
{
    if (!onX11() || !m_x.isOpen())
        QSKIP("needs an X server");
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QSKIP("needs xdotool");
    qInfo("window manager: %s", qPrintable(m_x.windowManager()));
}

void TestPortalX11::init()
{
    m_fx.setUp();
    PortalWindow::setBrowserFactory(
        [](QWidget *parent) -> QWidget * { return new GlBrowser(parent); });
    m_fx.startProgram();
    m_fx.strip()->show();
    QTRY_VERIFY(m_x.isViewable(xcb_window_t(m_fx.strip()->winId())));
}

void TestPortalX11::cleanup()
{
    QVERIFY2(m_fx.boxes.isEmpty(), qPrintable(m_fx.boxes.join(u'\n')));
    m_fx.tearDown();
    PortalWindow::setBrowserFactory({});
}

// The double-click on the strip: shown, and the browser pointed at the portal home; done once
// the browser view is in and the window is on the screen.
void TestPortalX11::showAndWait()
{
    m_fx.app->openPortal();
    QTRY_VERIFY(part<QWidget>(m_fx.portal(), u"browser"_s)
                && part<QWidget>(m_fx.portal(), u"browser"_s)->isVisible());
    QTRY_VERIFY(m_x.isViewable(portal()));
    QTRY_COMPARE(m_x.wmState(portal()), 1);
}

void TestPortalX11::firstShowCentredWithFrame()
{
    showAndWait();
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // Centred by its outer frame, whatever frame this window manager draws.
    QTRY_COMPARE(m_x.frameRect(portal()).topLeft(),
                 Placement::centred(desktop, m_x.frameRect(portal()).size()));
    QCOMPARE(m_x.clientRect(portal()).size(), QSize(950, 592));
}

void TestPortalX11::offTaskbarAtEveryShowing()
{
    const auto offTaskbar
        = [this] { return m_x.netWmState(portal()).contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s); };
    showAndWait();
    QVERIFY(offTaskbar());
    // The browser view joined the shown window: Qt gives it a new native window.
    QTRY_VERIFY(part<QWidget>(m_fx.portal(), u"browser"_s)
                && part<QWidget>(m_fx.portal(), u"browser"_s)->isVisible());
    QTRY_VERIFY(m_x.isViewable(portal()));
    QTRY_VERIFY(offTaskbar());
    QCOMPARE(otherWindowsOnScreen(), QList<xcb_window_t> {portal()});

    // Hidden and shown again, as often as the user likes.
    for (int i = 0; i < 2; ++i) {
        QVERIFY(m_fx.portal()->close());
        QTRY_VERIFY(otherWindowsOnScreen().isEmpty());
        showAndWait();
        QVERIFY(offTaskbar());
    }
}

void TestPortalX11::hiddenWithoutTrace_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("minimise request") << u"minimise"_s;
    QTest::newRow("close request") << u"close"_s;
    QTest::newRow("Alt+F4") << u"Alt+F4"_s;
}

void TestPortalX11::hiddenWithoutTrace()
{
    QFETCH(QString, how);
    showAndWait();

    // The user moves and resizes it first, through the window manager.
    const xcb_window_t id = portal();
    QVERIFY(
        XServer::xdotool({u"windowmove"_s, u"--sync"_s, QString::number(id), u"100"_s, u"120"_s}));
    QVERIFY(
        XServer::xdotool({u"windowsize"_s, u"--sync"_s, QString::number(id), u"800"_s, u"500"_s}));
    QTRY_COMPARE(m_x.clientRect(id), QRect(100, 120, 800, 500));
    // And the program has been told, as it is at a person's pace: the window manager's events
    // can wait in its queue while this suite, which runs it, waits for xdotool.
    QTRY_COMPARE(m_fx.portal()->geometry(), QRect(100, 120, 800, 500));
    const QRect before = m_x.clientRect(id);

    if (how == u"minimise"_s) {
        QVERIFY(XServer::xdotool({u"windowminimize"_s, QString::number(id)}));
    } else if (how == u"close"_s) {
        m_x.sendToRoot(id, "_NET_CLOSE_WINDOW", {0, 2 /* from a pager */});
    } else {
        QVERIFY(XServer::xdotool({u"windowactivate"_s, u"--sync"_s, QString::number(id)}));
        QVERIFY(XServer::xdotool({u"key"_s, u"--clearmodifiers"_s, u"alt+F4"_s}));
    }
    // Gone from the screen: neither mapped nor minimised, and nothing left in its place.
    QTRY_VERIFY(!m_fx.portal()->isVisible());
    QTRY_VERIFY(otherWindowsOnScreen().isEmpty());
    QVERIFY(!m_x.isViewable(id) || m_x.topOf(id) == XCB_WINDOW_NONE);
    QVERIFY(m_x.wmState(id) != 3);
    QTest::qWait(400); // a window mapped again by mistake would show by now
    QVERIFY(otherWindowsOnScreen().isEmpty());

    // Back where it was, as large as it was, and off the taskbar.
    showAndWait();
    QTRY_COMPARE(m_x.clientRect(portal()), before);
    QVERIFY(m_x.netWmState(portal()).contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s));
    QVERIFY(!m_x.netWmState(portal()).contains(u"_NET_WM_STATE_HIDDEN"_s));
    QCOMPARE(otherWindowsOnScreen(), QList<xcb_window_t> {portal()});
}

// Through the portal's own showing and minimise. A moved window comes back where it was even
// where the portal asks nothing of its place keeper; a maximised one only where it does.
void TestPortalX11::maximisedComesBackMaximised()
{
    showAndWait();
    // Its first place settled: where the window manager tells the frame late (icewm on a busy
    // machine), the window is centred again once it is on the screen.
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    QTRY_COMPARE(m_x.frameRect(portal()).topLeft(),
                 Placement::centred(desktop, m_x.frameRect(portal()).size()));
    const QRect normal = m_x.clientRect(portal());
    // Maximised the way a title-bar button does it: a request to the window manager.
    m_x.maximise(portal());
    QTRY_VERIFY(m_x.netWmState(portal()).contains(u"_NET_WM_STATE_MAXIMIZED_HORZ"_s));
    QTRY_VERIFY(m_x.clientRect(portal()).width() > normal.width());

    QVERIFY(XServer::xdotool({u"windowminimize"_s, QString::number(portal())}));
    QTRY_VERIFY(!m_fx.portal()->isVisible());
    QTRY_VERIFY(otherWindowsOnScreen().isEmpty());
    showAndWait();
    QTRY_VERIFY(m_x.netWmState(portal()).contains(u"_NET_WM_STATE_MAXIMIZED_HORZ"_s));
    QTRY_VERIFY(m_x.clientRect(portal()).width() > normal.width());
    // And it still knows its normal place and size.
    if (m_x.windowManager() == u"Fluxbox"_s)
        QSKIP("fluxbox does not reliably give back the normal place of a window maximised after "
              "it was mapped");
    m_x.maximise(portal(), false);
    QTRY_COMPARE(m_x.clientRect(portal()), normal);
}

GOLD_X11_TEST_MAIN(TestPortalX11)
#include "tst_portal_x11.moc"
