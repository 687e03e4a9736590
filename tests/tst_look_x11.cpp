// The strip's look and the boss key on a real X server under a window manager, as the user sees
// them: the strip's size and its opacity property as the server has them; the boss key pressed
// on the keyboard hiding every window and bringing each back where it was, a docked strip
// hidden to its sliver included; a key another program holds; the lock; clicks let through to
// the window below and taken again from the tray; the settings window beside the strip. Every
// place and state is read from the X server.
#include "platform/desktop/placement.h"
#include "platform/system/switchtimer.h"
#include "tests/pointer.h"
#include "tests/windowfixture.h"
#include "tests/x11main.h"
#include "tests/xserver.h"
#include "ticker/alertdialog.h"
#include "ticker/settingsdialog.h"

#include <QAction>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QScreen>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

#include <utility>

using namespace Qt::StringLiterals;
using Key = Settings::Key;

namespace {

// Counts the presses a window gets.
class PressCounter : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

} // namespace

class TestLookX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void sizeOnTheServer_data();
    void sizeOnTheServer();
    void opacityProperty();
    void bossKeyHidesEverythingAndBringsItBack_data();
    void bossKeyHidesEverythingAndBringsItBack();
    void bossKeyTakenByAnotherProgram();
    void lockedStripStaysButDocksAndHides();
    void clicksLetThroughAndTakenAgainFromTheTray();
    void dockedStripLettingClicksThroughComesOut();
    void settingsWindowBesideTheStrip();

private:
    xcb_window_t strip() const { return xcb_window_t(m_form->winId()); }
    QPoint onScreen() const { return m_x.clientRect(strip()).topLeft(); }
    QPoint grabPoint() const
    {
        return onScreen() + part<QLabel>(m_form, u"cnyGold"_s)->pos() + QPoint(5, 5);
    }
    void startProgram();
    void pressBossKey() const { QVERIFY(XServer::xdotool({u"key"_s, u"ctrl+alt+g"_s})); }

    XServer m_x;
    WindowFixture m_fx;
    StripWindow *m_form = nullptr;
    QSize m_screen;
    bool m_numLockOn = false;
};

void TestLookX11::initTestCase()
{
    if (!onX11() || !m_x.isOpen())
        QSKIP("needs an X server");
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QSKIP("needs xdotool");
    m_screen = QGuiApplication::primaryScreen()->geometry().size();
    if (m_screen != QSize(1920, 1080))
        QSKIP("the places are those of a 1920 x 1080 screen");
    qInfo("window manager: %s", qPrintable(m_x.windowManager()));
}

void TestLookX11::init()
{
    m_fx.setUp();
}

void TestLookX11::startProgram()
{
    m_form = m_fx.startProgram()->strip();
    m_fx.app->portalOpenTimer()->setEnabled(false);
    m_form->show();
    QTRY_VERIFY(m_x.isViewable(strip()));
    QTRY_COMPARE(onScreen(), Placement::centred(QRect(QPoint(), m_screen), m_form->size()));
    // The last test's clicks age past a double-click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
}

void TestLookX11::cleanup()
{
    XServer::xdotool({u"mouseup"_s, u"1"_s});
    if (std::exchange(m_numLockOn, false))
        XServer::xdotool({u"key"_s, u"Num_Lock"_s});
    QVERIFY2(m_fx.boxes.isEmpty(), qPrintable(m_fx.boxes.join(u'\n')));
    PortalWindow::setBrowserFactory({});
    m_fx.tearDown();
    m_form = nullptr;
}

void TestLookX11::sizeOnTheServer_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<QPoint>("dropAt"); // where a drag lets go; none: left centred
    QTest::addColumn<QRect>("shown"); // where the server has it, the pointer away

    QTest::newRow("150 %, free: its corner kept")
        << 150 << QPoint() << QRect(QPoint(817, 525), QSize(429, 47));
    QTest::newRow("200 %, free") << 200 << QPoint() << QRect(QPoint(817, 525), QSize(572, 62));
    QTest::newRow("150 %, docked right and hidden: the sliver kept")
        << 150 << QPoint(1919, 300) << QRect(QPoint(1918, -1), QSize(429, 47));
    QTest::newRow("200 %, docked at the bottom and hidden")
        << 200 << QPoint(900, 1079) << QRect(QPoint(-1, 1078), QSize(572, 62));
}

void TestLookX11::sizeOnTheServer()
{
    QFETCH(int, percent);
    QFETCH(QPoint, dropAt);
    QFETCH(QRect, shown);
    startProgram();
    if (!dropAt.isNull()) {
        dragStrip(m_form, grabPoint(), dropAt);
        QVERIFY(movePointer(QPoint(960, 200)));
        // Docked and hidden to its sliver.
        QTRY_VERIFY_WITH_TIMEOUT(!QRect(QPoint(), m_screen).contains(m_x.clientRect(strip())),
                                 5000);
    }
    const QPoint before = onScreen();
    m_fx.settings().set(Key::StripSize, percent);
    const auto expected = [&] {
        return QRect(QPoint(shown.x() == -1 ? before.x() : shown.x(),
                            shown.y() == -1 ? before.y() : shown.y()),
                     shown.size());
    };
    QTRY_COMPARE(m_x.clientRect(strip()), expected());
    // The next polls agree: nothing moves.
    QSignalSpy polls(part<SwitchTimer>(m_form, u"dockPollTimer"_s), &SwitchTimer::timeout);
    if (!dropAt.isNull())
        QTRY_VERIFY_WITH_TIMEOUT(polls.count() >= 3, 20000);
    QCOMPARE(m_x.clientRect(strip()), expected());
    QVERIFY(m_x.isViewable(strip()));
}

void TestLookX11::opacityProperty()
{
    startProgram();
    // What a compositing manager reads: none, or all ones, is opaque.
    const auto opacity = [this] {
        const QList<quint32> values = m_x.cardinals(strip(), "_NET_WM_WINDOW_OPACITY");
        return values.isEmpty() ? 1.0 : values.first() / 4294967295.0;
    };
    QCOMPARE(opacity(), 1.0);
    m_fx.settings().set(Key::Opacity, 60);
    QTRY_VERIFY2(qAbs(opacity() - 0.6) < 0.001, qPrintable(QString::number(opacity())));
    // Hidden and shown again, the window keeps it.
    m_form->hide();
    QTRY_VERIFY(!m_x.isViewable(strip()));
    m_form->show();
    QTRY_VERIFY(m_x.isViewable(strip()));
    QVERIFY(qAbs(opacity() - 0.6) < 0.001);
    m_fx.settings().set(Key::Opacity, 30);
    QTRY_VERIFY2(qAbs(opacity() - 0.3) < 0.001, qPrintable(QString::number(opacity())));
    m_fx.settings().set(Key::Opacity, 100);
    QTRY_COMPARE(opacity(), 1.0);
}

void TestLookX11::bossKeyHidesEverythingAndBringsItBack_data()
{
    QTest::addColumn<QPoint>("dropAt"); // none: left centred
    QTest::addColumn<bool>("withOthers"); // the portal and the alerts dialog open too
    QTest::addColumn<bool>("numLock"); // Num Lock on while the key is pressed

    QTest::newRow("free, with the portal and the alerts dialog") << QPoint() << true << false;
    QTest::newRow("docked left, hidden to its sliver") << QPoint(0, 400) << false << false;
    QTest::newRow("docked at the top, hidden to its sliver") << QPoint(700, 0) << false << false;
    QTest::newRow("free, Num Lock on") << QPoint() << false << true;
}

// The key pressed as a user presses it, while another program has the keyboard: everything
// goes at once, the feed goes on, and the key again brings each window back as it was.
void TestLookX11::bossKeyHidesEverythingAndBringsItBack()
{
    QFETCH(QPoint, dropAt);
    QFETCH(bool, withOthers);
    QFETCH(bool, numLock);
    startProgram();
    m_fx.settings().set(Key::BossKey, u"Ctrl+Alt+G"_s);
    if (numLock) {
        QVERIFY(XServer::xdotool({u"key"_s, u"Num_Lock"_s}));
        m_numLockOn = true;
    }
    QCOMPARE(m_fx.app->bossKey()->key(),
             std::optional(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_G)));

    QWidget other; // the program that has the keyboard
    other.setWindowTitle(u"other"_s);
    other.setGeometry(100, 100, 300, 200);
    other.show();
    QTRY_VERIFY(m_x.isViewable(xcb_window_t(other.winId())));

    if (!dropAt.isNull()) {
        dragStrip(m_form, grabPoint(), dropAt);
        QVERIFY(movePointer(QPoint(960, 540)));
        QTRY_VERIFY_WITH_TIMEOUT(!QRect(QPoint(), m_screen).contains(m_x.clientRect(strip())),
                                 5000);
    }
    // The native windows as they are now: the portal makes a new one each time it shows.
    QList<QWidget *> others;
    const auto id = [](QWidget *window) { return xcb_window_t(window->winId()); };
    if (withOthers) {
        PortalWindow::setBrowserFactory([](QWidget *parent) { return new QWidget(parent); });
        m_fx.app->openPortal();
        m_fx.app->openAlerts();
        others << m_fx.portal() << m_fx.app->alertDialog();
        for (QWidget *window : std::as_const(others))
            QTRY_VERIFY(m_x.isViewable(id(window)));
    }
    QVERIFY(XServer::xdotool({u"windowactivate"_s, u"--sync"_s, QString::number(other.winId())}));
    const QRect strip = m_x.clientRect(this->strip());
    QList<QRect> places;
    for (QWidget *window : std::as_const(others))
        places << m_x.clientRect(id(window));

    pressBossKey();
    QTRY_VERIFY(!m_x.isViewable(this->strip()));
    for (QWidget *window : std::as_const(others))
        QTRY_VERIFY(!window->isVisible() || !m_x.isViewable(id(window)));
    QVERIFY(m_x.viewableWindowsOfThisProcess().contains(xcb_window_t(other.winId())));
    QCOMPARE(m_fx.trayPart<QAction>(u"hideAction"_s)->text(), u"显示"_s);
    // The feed goes on while hidden.
    QSignalSpy refreshed(m_fx.engine(), &TickerEngine::statusChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!refreshed.isEmpty(), 10000);
    // Hidden, the pointer where it was does not bring it back: a blink of the indicator is
    // six docking polls' time, were it polling.
    QVERIFY(movePointer(strip.intersected(QRect(QPoint(), m_screen)).center()));
    QSignalSpy blinkOn(part<SwitchTimer>(m_form, u"blinkOnTimer"_s), &SwitchTimer::timeout);
    QSignalSpy blinkOff(part<SwitchTimer>(m_form, u"blinkOffTimer"_s), &SwitchTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(blinkOn.size() + blinkOff.size() >= 1, 10000);
    QVERIFY(!m_x.isViewable(this->strip()));
    QVERIFY(movePointer(QPoint(960, 540)));

    pressBossKey();
    QTRY_VERIFY(m_x.isViewable(this->strip()));
    QTRY_COMPARE(m_x.clientRect(this->strip()), strip);
    QVERIFY(m_x.netWmState(this->strip()).contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s));
    QVERIFY(m_x.windowType(this->strip()).contains(u"_NET_WM_WINDOW_TYPE_DOCK"_s));
    for (qsizetype i = 0; i < others.size(); ++i) {
        QTRY_VERIFY(m_x.isViewable(id(others[i])));
        QTRY_COMPARE(m_x.clientRect(id(others[i])), places[i]);
    }
    QCOMPARE(m_fx.trayPart<QAction>(u"hideAction"_s)->text(), u"隐藏"_s);
    if (!dropAt.isNull()) {
        // Still docked: the pointer on its sliver brings it out.
        const QRect sliver = strip.intersected(QRect(QPoint(), m_screen));
        QVERIFY(movePointer(sliver.center()));
        QTRY_VERIFY_WITH_TIMEOUT(QRect(QPoint(), m_screen).contains(m_x.clientRect(this->strip())),
                                 5000);
    }
}

// Another program holds the key: the settings window says so, and the key held before stays.
void TestLookX11::bossKeyTakenByAnotherProgram()
{
    constexpr uint16_t controlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    QVERIFY(m_x.grabKey('t', controlAlt)); // the test's own connection is the other program
    startProgram();
    m_fx.settings().set(Key::BossKey, u"Ctrl+Alt+G"_s);
    m_fx.app->openSettings();
    SettingsDialog *dialog = m_fx.app->settingsDialog();
    QTRY_VERIFY(m_x.isViewable(xcb_window_t(dialog->winId())));
    auto *edit = part<QKeySequenceEdit>(dialog, u"bossKeyEdit"_s);
    QTest::keyClick(edit, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    auto *note = part<QLabel>(dialog, u"bossKeyNote"_s);
    QTRY_VERIFY(note->isVisible());
    QCOMPARE(note->text(), u"热键已被占用"_s);
    QCOMPARE(m_fx.settings().text(Key::BossKey), u"Ctrl+Alt+G"_s);
    QCOMPARE(m_fx.app->bossKey()->key(),
             std::optional(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_G)));
    // The key kept still works.
    pressBossKey();
    QTRY_VERIFY(!m_x.isViewable(strip()));
    QTRY_VERIFY(!m_x.isViewable(xcb_window_t(dialog->winId())));
    pressBossKey();
    QTRY_VERIFY(m_x.isViewable(strip()));
    QTRY_VERIFY(m_x.isViewable(xcb_window_t(dialog->winId())));
    dialog->reject();
}

// Locked: a drag leaves the strip where it is; docked, it still hides and comes out.
void TestLookX11::lockedStripStaysButDocksAndHides()
{
    startProgram();
    dragStrip(m_form, grabPoint(), QPoint(0, 400));
    QTRY_COMPARE(onScreen().x(), 0);
    m_fx.settings().set(Key::StripLocked, true);
    const QPoint docked = onScreen();
    dragStrip(m_form, grabPoint(), QPoint(900, 600));
    QVERIFY(movePointer(grabPoint()));
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    QCOMPARE(onScreen(), docked);
    QVERIFY(movePointer(QPoint(960, 540)));
    QTRY_COMPARE_WITH_TIMEOUT(onScreen().x(), 2 - m_form->width(), 5000);
    QVERIFY(movePointer(QPoint(1, docked.y() + 15)));
    QTRY_COMPARE_WITH_TIMEOUT(onScreen(), docked, 5000);
}

// Click-through: a click on the strip reaches the window below it; the tray's item takes the
// clicks back.
void TestLookX11::clicksLetThroughAndTakenAgainFromTheTray()
{
    startProgram();
    QWidget below;
    below.setWindowTitle(u"below"_s);
    below.setGeometry(QRect(onScreen() - QPoint(100, 100), QSize(500, 240)));
    PressCounter belowPresses;
    below.installEventFilter(&belowPresses);
    below.show();
    QTRY_VERIFY(m_x.isViewable(xcb_window_t(below.winId())));
    QTRY_VERIFY(m_x.isAbove(strip(), xcb_window_t(below.winId())));
    PressCounter stripPresses;
    part<QLabel>(m_form, u"cnyGold"_s)->installEventFilter(&stripPresses);
    const QPoint at = grabPoint();
    const QPoint place = onScreen();

    m_fx.settings().set(Key::ClickThrough, true);
    QVERIFY(m_fx.trayPart<QAction>(u"clickThroughAction"_s)->isChecked());
    QVERIFY(movePointer(at));
    QVERIFY(XServer::xdotool({u"click"_s, u"1"_s}));
    QTRY_COMPARE(belowPresses.presses, 1);
    QCOMPARE(stripPresses.presses, 0);
    QCOMPARE(onScreen(), place); // neither moved nor hidden
    QVERIFY(m_x.isViewable(strip()));
    // Qt named the type anew for the new flags, the dock first: a window manager that read it
    // then took the strip for an ordinary window, kept a tenth of it on the screen.
    QTRY_COMPARE(m_x.windowType(strip()).value(0), u"_NET_WM_WINDOW_TYPE_DOCK"_s);
    // Hidden and shown again (a window manager may frame it anew): still let through.
    QAction *hide = m_fx.trayPart<QAction>(u"hideAction"_s);
    hide->trigger();
    QTRY_VERIFY(!m_x.isViewable(strip()));
    hide->trigger();
    QTRY_VERIFY(m_x.isViewable(strip()));
    QTRY_COMPARE(onScreen(), place);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QVERIFY(XServer::xdotool({u"click"_s, u"1"_s}));
    QTRY_COMPARE(belowPresses.presses, 2);
    QCOMPARE(stripPresses.presses, 0);
    // Grown after that, framed anew by the window manager, which may set its frame's input
    // shape again (openbox does, as it knows the strip's): still let through.
    m_fx.settings().set(Key::StripSize, 120);
    QTRY_COMPARE(m_x.clientRect(strip()).size(), QSize(343, 37));
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QVERIFY(XServer::xdotool({u"click"_s, u"1"_s}));
    QTRY_COMPARE(belowPresses.presses, 3);
    QCOMPARE(stripPresses.presses, 0);
    m_fx.settings().set(Key::StripSize, 100);
    QTRY_COMPARE(m_x.clientRect(strip()).size(), QSize(286, 31));

    m_fx.trayPart<QAction>(u"clickThroughAction"_s)->trigger();
    QVERIFY(!m_fx.settings().flag(Key::ClickThrough));
    QTRY_COMPARE(m_x.windowType(strip()).value(0), u"_NET_WM_WINDOW_TYPE_DOCK"_s);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QVERIFY(movePointer(at + QPoint(1, 0)));
    QVERIFY(movePointer(at));
    QVERIFY(XServer::xdotool({u"click"_s, u"1"_s}));
    QTRY_COMPARE(stripPresses.presses, 1);
    QCOMPARE(belowPresses.presses, 3);
}

// Letting clicks through, a docked strip still hides to its sliver and comes out when the
// pointer comes to it: the server names the window below under the pointer, not the strip.
void TestLookX11::dockedStripLettingClicksThroughComesOut()
{
    startProgram();
    dragStrip(m_form, grabPoint(), QPoint(0, 400));
    QTRY_COMPARE(onScreen().x(), 0);
    const QPoint docked = onScreen();
    m_fx.settings().set(Key::ClickThrough, true);
    for (int round = 0; round < 2; ++round) {
        QVERIFY(movePointer(QPoint(960, 540)));
        QTRY_COMPARE_WITH_TIMEOUT(onScreen().x(), 2 - m_form->width(), 5000);
        QVERIFY(movePointer(QPoint(1, docked.y() + 15)));
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(), docked, 5000);
    }
}

void TestLookX11::settingsWindowBesideTheStrip()
{
    startProgram();
    m_fx.trayPart<QAction>(u"settingsAction"_s)->trigger();
    SettingsDialog *dialog = m_fx.app->settingsDialog();
    const auto id = xcb_window_t(dialog->winId());
    QTRY_VERIFY(m_x.isViewable(id));
    // Whole on the strip's screen and clear of the strip, off the taskbar.
    QTRY_VERIFY(QRect(QPoint(), m_screen).contains(m_x.frameRect(id)));
    QVERIFY(!m_x.frameRect(id).intersects(m_x.clientRect(strip())));
    QVERIFY(m_x.netWmState(id).contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s));
    dialog->reject();
}

GOLD_X11_TEST_MAIN(TestLookX11)
#include "tst_look_x11.moc"
