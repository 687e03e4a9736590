// The strip window: placement, the error box, timers and blinking, the tray menu, the
// companion program, the window's flags and layout, the drag.
#include "platform/desktop/errorbox.h"
#include "platform/desktop/placement.h"
#include "platform/system/autostart.h"
#include "platform/system/failure.h"
#include "platform/system/switchtimer.h"
#include "tests/testfiles.h"
#include "tests/windowfixture.h"
#include "ticker/stripwindow.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

using namespace Qt::StringLiterals;

class TestStripWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void centring_data();
    void centring();
    void stripIsCentredAtFirstShow();
    void tipPosition_data();
    void tipPosition();

    void errorBoxText_data();
    void errorBoxText();
    void applicationTitle_data();
    void applicationTitle();
    void guardShowsFailureAndGoesOn();
    void errorBoxClearOfTopmostWindows_data();
    void errorBoxClearOfTopmostWindows();

    void timerKeepsPhaseWhenEnabledAgain();
    void timersAsLaidOut_data();
    void timersAsLaidOut();
    void blinkPhases();
    void indicatorBlinksByItself();

    void companionProgram();
    void companionFolderIsNotStarted();

    void windowFlagsAndSize();
    void controls_data();
    void controls();
    void quoteLabelsShowTextAsCharacters();

    void dragWithLeftButtonOnly_data();
    void dragWithLeftButtonOnly();
    void dragEndsWhenReleaseWasMissed();

private:
    StripWindow *m_form = nullptr;
    WindowFixture m_fx;
};

void TestStripWindow::init()
{
    m_fx.setUp();
    m_form = m_fx.startStrip();
}

void TestStripWindow::cleanup()
{
    m_fx.tearDown();
    m_form = nullptr;
}

void TestStripWindow::centring_data()
{
    QTest::addColumn<QRect>("desktop");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1080) << QSize(286, 31) << QPoint(817, 525);
    QTest::newRow("two monitors side by side")
        << QRect(0, 0, 3840, 1080) << QSize(286, 31) << QPoint(1777, 525);
    QTest::newRow("secondary monitor left of the primary")
        << QRect(-1920, 0, 3840, 1080) << QSize(286, 31) << QPoint(-143, 525);
    QTest::newRow("odd sizes drop the fractions")
        << QRect(0, 0, 1365, 767) << QSize(287, 31) << QPoint(539, 368);
    QTest::newRow("window larger than the desktop is raised to its edges")
        << QRect(10, 20, 200, 20) << QSize(286, 31) << QPoint(10, 20);
}

void TestStripWindow::centring()
{
    QFETCH(QRect, desktop);
    QFETCH(QSize, window);
    QFETCH(QPoint, expected);
    QCOMPARE(Placement::centred(desktop, window), expected);
}

void TestStripWindow::stripIsCentredAtFirstShow()
{
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(m_form->pos(), Placement::centred(screen, QSize(286, 31)));
}

void TestStripWindow::tipPosition_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("tip");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("expected");
    const QRect display(0, 0, 1920, 1080);
    const QSize tip(250, 220);
    QTest::newRow("below and right of the pointer")
        << display << tip << QPoint(800, 500) << QPoint(802, 516);
    QTest::newRow("strip docked at the top edge")
        << display << tip << QPoint(800, 10) << QPoint(802, 26);
    QTest::newRow("near the right edge: left of the pointer")
        << display << tip << QPoint(1800, 500) << QPoint(1548, 516);
    QTest::newRow("just fits at the right edge")
        << display << tip << QPoint(1668, 500) << QPoint(1670, 516);
    QTest::newRow("near the bottom: above the pointer")
        << display << tip << QPoint(800, 1000) << QPoint(802, 772);
    QTest::newRow("just fits at the bottom")
        << display << tip << QPoint(800, 844) << QPoint(802, 860);
    QTest::newRow("bottom-right corner: above and left")
        << display << tip << QPoint(1919, 1079) << QPoint(1667, 851);
    QTest::newRow("flipped left off a narrow screen: held at its left edge")
        << QRect(0, 0, 300, 600) << tip << QPoint(100, 10) << QPoint(0, 26);
    QTest::newRow("larger than the screen: at its top-left")
        << display << QSize(2000, 1200) << QPoint(10, 10) << QPoint(0, 0);
    QTest::newRow("second screen right of the primary")
        << QRect(1920, 0, 1280, 1024) << tip << QPoint(3150, 500) << QPoint(2898, 516);
    QTest::newRow("screen left of the primary")
        << QRect(-1280, 0, 1280, 1024) << tip << QPoint(-1279, 20) << QPoint(-1277, 36);
}

void TestStripWindow::tipPosition()
{
    QFETCH(QRect, screen);
    QFETCH(QSize, tip);
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, expected);
    QCOMPARE(Placement::tipPosition(pointer, tip, screen), expected);
}

void TestStripWindow::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::newRow("letter gets a full stop") << u"Stream write error"_s << u"Stream write error."_s;
    QTest::newRow("full stop stays single") << u"Done."_s << u"Done."_s;
    QTest::newRow("exclamation mark is below '.'") << u"Oops!"_s << u"Oops!"_s;
    QTest::newRow("closing parenthesis is below '.'") << u"(x)"_s << u"(x)"_s;
    QTest::newRow("slash is above '.'") << u"C:/"_s << u"C:/."_s;
    QTest::newRow("quote is below '.'") << u"Cannot open \"a\""_s << u"Cannot open \"a\""_s;
    QTest::newRow("Chinese is above '.'") << u"无法写入"_s << u"无法写入."_s;
    QTest::newRow("empty stays empty") << QString() << QString();
}

void TestStripWindow::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(ErrorBox::text(message), expected);
}

void TestStripWindow::applicationTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("extension dropped") << u"/opt/x/Project1.exe"_s << u"Project1"_s;
    QTest::newRow("up to the first dot") << u"/opt/x/GOLD.Ticker.exe"_s << u"Gold"_s;
    QTest::newRow("first character kept, rest lower") << u"/x/gOLDTICKER"_s << u"goldticker"_s;
    QTest::newRow("folder dots do not count") << u"/a.b/c/Ticker"_s << u"Ticker"_s;
}

void TestStripWindow::applicationTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(ErrorBox::caption(path), expected);
}

void TestStripWindow::guardShowsFailureAndGoesOn()
{
    bool after = false;
    ErrorBox::run([] { throw Failure {u"Unable to write to /x/GoldCfg.ini"_s}; });
    ErrorBox::run([] { throw std::runtime_error("bad thing"); });
    ErrorBox::run([&] { after = true; });
    QVERIFY(after);
    QCOMPARE(m_fx.boxes, QStringList({u"Unable to write to /x/GoldCfg.ini."_s, u"bad thing."_s}));
    QCOMPARE(m_fx.captions, QStringList({u"tst_stripwindow"_s, u"tst_stripwindow"_s}));
}

void TestStripWindow::errorBoxClearOfTopmostWindows_data()
{
    QTest::addColumn<QList<QRect>>("keepClear");
    QTest::addColumn<QPoint>("at");
    // A 300 x 150 box centred on 1920 x 1080 stands at (810, 465).
    QTest::newRow("nothing in the way") << QList<QRect> {} << QPoint(810, 465);
    QTest::newRow("the strip elsewhere") << QList<QRect> {QRect(0, 0, 286, 31)} << QPoint(810, 465);
    QTest::newRow("the strip at the centre: just below it")
        << QList<QRect> {QRect(817, 525, 286, 31)} << QPoint(810, 564);
    QTest::newRow("no room below: just above")
        << QList<QRect> {QRect(0, 500, 1920, 560)} << QPoint(810, 342);
    QTest::newRow("no room at all: centred")
        << QList<QRect> {QRect(0, 100, 1920, 900)} << QPoint(810, 465);
}

void TestStripWindow::errorBoxClearOfTopmostWindows()
{
    QFETCH(QList<QRect>, keepClear);
    QFETCH(QPoint, at);
    const QRect screen(0, 0, 1920, 1080);
    QCOMPARE(ErrorBox::clearOf(screen, QSize(300, 150), keepClear), at);
}

void TestStripWindow::timerKeepsPhaseWhenEnabledAgain()
{
    SwitchTimer timer(10000, true);
    QTest::qWait(60);
    const int before = timer.remainingTime();
    QVERIFY(before <= 9950);
    timer.setEnabled(true); // already enabled: keeps its phase
    QVERIFY(timer.remainingTime() <= before);
    timer.setEnabled(false);
    QVERIFY(!timer.enabled());
    timer.setEnabled(true); // a fresh full interval
    QVERIFY(timer.remainingTime() > 9950);
}

void TestStripWindow::timersAsLaidOut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("blink on ends the dark phase") << u"blinkOn"_s << 1200 << true;
    QTest::newRow("blink off ends the lit phase") << u"blinkOff"_s << 1200 << false;
    QTest::newRow("docking poll") << u"dockPoll"_s << 200 << false;
    QTest::newRow("the portal opens once") << u"portalOpen"_s << 20000 << true;
    QTest::newRow("refresh paces the feed") << u"refresh"_s << 2000 << true;
}

void TestStripWindow::timersAsLaidOut()
{
    QFETCH(QString, name);
    QFETCH(int, interval);
    QFETCH(bool, enabled);
    m_form = m_fx.startProgram()->strip();
    const QHash<QString, SwitchTimer *> timers {
        {u"blinkOn"_s, part<SwitchTimer>(m_form, u"blinkOnTimer"_s)},
        {u"blinkOff"_s, part<SwitchTimer>(m_form, u"blinkOffTimer"_s)},
        {u"dockPoll"_s, part<SwitchTimer>(m_form, u"dockPollTimer"_s)},
        {u"portalOpen"_s, part<SwitchTimer>(m_fx.app.get(), u"portalOpenTimer"_s)},
        {u"refresh"_s, part<SwitchTimer>(m_fx.engine(), u"refreshTimer"_s)}};
    QCOMPARE(timers[name]->interval(), interval);
    QCOMPARE(timers[name]->enabled(), enabled);
}

void TestStripWindow::blinkPhases()
{
    m_form->show();
    QVERIFY(!part<QLabel>(m_form, u"indicator"_s)->isVisible());
    m_form->lightIndicator();
    QVERIFY(part<QLabel>(m_form, u"indicator"_s)->isVisible());
    QVERIFY(!part<SwitchTimer>(m_form, u"blinkOnTimer"_s)->enabled());
    QVERIFY(part<SwitchTimer>(m_form, u"blinkOffTimer"_s)->enabled());
    m_form->darkenIndicator();
    QVERIFY(!part<QLabel>(m_form, u"indicator"_s)->isVisible());
    QVERIFY(part<SwitchTimer>(m_form, u"blinkOnTimer"_s)->enabled());
    QVERIFY(!part<SwitchTimer>(m_form, u"blinkOffTimer"_s)->enabled());
}

void TestStripWindow::indicatorBlinksByItself()
{
    m_form->show();
    QTRY_VERIFY_WITH_TIMEOUT(part<QLabel>(m_form, u"indicator"_s)->isVisible(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!part<QLabel>(m_form, u"indicator"_s)->isVisible(), 5000);
}

void TestStripWindow::companionProgram()
{
    const QString marker = m_fx.path(u"ran"_s);
    QFile script(m_fx.path(u"terminal.exe"_s));
#ifdef Q_OS_WIN
    // A real program: the shell starts nothing else under that name.
    QVERIFY(QFile::copy(QStringLiteral(GOLD_BUILD_DIR "/testcompanion.exe"), script.fileName()));
#else
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho started > '" + QFile::encodeName(marker) + "'\n");
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
#endif
    m_fx.startProgram()->start();
    QTRY_COMPARE_WITH_TIMEOUT(readAll(marker).trimmed(), QByteArray("started"), 10000);
    QVERIFY(m_fx.boxes.isEmpty());
    QVERIFY(QFile::remove(script.fileName()));
}

void TestStripWindow::companionFolderIsNotStarted()
{
    QVERIFY(QDir(m_fx.folder->path()).mkdir(u"terminal.exe"_s));
    m_fx.startProgram()->start();
    QVERIFY(m_fx.boxes.isEmpty());
    QVERIFY(QDir(m_fx.path(u"terminal.exe"_s)).removeRecursively());
}

void TestStripWindow::windowFlagsAndSize()
{
    const Qt::WindowFlags flags = m_form->windowFlags();
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QCOMPARE(m_form->size(), QSize(286, 31));
    QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
    QCOMPARE(m_form->windowTitle(), u"Velmora宝 R666"_s);
}

void TestStripWindow::controls_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    // Bottom to top: each control lies above the ones before it.
    QTest::newRow("background") << 0 << QPoint(0, 0) << QString() << 0;
    QTest::newRow("indicator") << 1 << QPoint(275, 21) << QString() << 0;
    QTest::newRow("renminbi caption") << 2 << QPoint(8, 10) << u"本币金:  "_s << 13;
    QTest::newRow("US-dollar caption") << 3 << QPoint(132, 10) << u"美元金:  "_s << 13;
    QTest::newRow("renminbi gold") << 4 << QPoint(58, 8) << u"--.--"_s << 15;
    QTest::newRow("US-dollar gold") << 5 << QPoint(182, 8) << u"--.--"_s << 15;
}

void TestStripWindow::controls()
{
    QFETCH(int, index);
    QFETCH(QPoint, position);
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    const QList<QLabel *> order {
        part<QLabel>(m_form, u"background"_s), part<QLabel>(m_form, u"indicator"_s),
        part<QLabel>(m_form, u"cnyCaption"_s), part<QLabel>(m_form, u"usdCaption"_s),
        part<QLabel>(m_form, u"cnyGold"_s),    part<QLabel>(m_form, u"usdGold"_s)};
    const auto children = m_form->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(children, order);
    QLabel *control = order[index];
    QCOMPARE(control->pos(), position);
    QCOMPARE(control->cursor().shape(), Qt::SizeAllCursor);
    if (index == 0)
        QCOMPARE(control->size(), QSize(286, 31));
    if (index == 1)
        QCOMPARE(control->size(), QSize(8, 8));
    if (pixelSize == 0)
        return;
    QCOMPARE(control->text(), text);
    QCOMPARE(control->font().pixelSize(), pixelSize);
    QCOMPARE(control->font().family(), u"SimSun"_s);
    QCOMPARE(control->palette().color(QPalette::WindowText), QColor(0xFD, 0xFD, 0xFD));
    QVERIFY(!control->autoFillBackground()); // drawn over the picture
}

void TestStripWindow::quoteLabelsShowTextAsCharacters()
{
    QCOMPARE(part<QLabel>(m_form, u"cnyGold"_s)->textFormat(), Qt::PlainText);
    QCOMPARE(part<QLabel>(m_form, u"usdGold"_s)->textFormat(), Qt::PlainText);
}

void TestStripWindow::dragWithLeftButtonOnly_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("moves");
    QTest::newRow("left drags") << Qt::LeftButton << true;
    QTest::newRow("right does nothing") << Qt::RightButton << false;
    QTest::newRow("middle does nothing") << Qt::MiddleButton << false;
}

void TestStripWindow::dragWithLeftButtonOnly()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, moves);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    const QPoint start = m_form->pos();
    QLabel *handle = part<QLabel>(m_form, u"cnyGold"_s);
    QTest::mousePress(handle, button, {}, QPoint(5, 5));
    QTest::mouseMove(handle, QPoint(25, 15));
    QTest::mouseRelease(handle, button, {}, QPoint(25, 15));
    QCOMPARE(m_form->pos(), moves ? start + QPoint(20, 10) : start);
}

void TestStripWindow::dragEndsWhenReleaseWasMissed()
{
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    const QPoint start = m_form->pos();
    QTest::mousePress(part<QLabel>(m_form, u"cnyGold"_s), Qt::LeftButton, {}, QPoint(5, 5));
    // The release went to another window; the next move comes with no button held.
    const QPointF local(25, 15);
    QMouseEvent move(QEvent::MouseMove, local,
                     part<QLabel>(m_form, u"cnyGold"_s)->mapToGlobal(local), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(part<QLabel>(m_form, u"cnyGold"_s), &move);
    QCOMPARE(m_form->pos(), start);
    QTest::mouseRelease(part<QLabel>(m_form, u"cnyGold"_s), Qt::LeftButton, {}, QPoint(5, 5));
}

QTEST_MAIN(TestStripWindow)
#include "tst_stripwindow.moc"
