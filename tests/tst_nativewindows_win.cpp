// The program's windows as Windows has them, through real native windows and their window
// procedures (Qt's windows platform): the strip topmost and off the taskbar above the portal,
// and the window services' hooks on the system's own messages (the move loop's WM_MOVING and
// the caption's minimise command), which the system sends a window directly, past the
// application's filters; the strip's size, opacity (a layered window) and click-through as the
// window has them, and the boss key through RegisterHotKey and the keyboard's input.
#include "platform/desktop/desktop.h"
#include "platform/desktop/hotkey.h"
#include "platform/system/switchtimer.h"
#include "windowfixture.h"

#include <initializer_list>
#include <vector>

#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <QApplication>
#include <QTest>
#include <QWidget>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

class TestNativeWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void stripTopmostAndOffTheTaskbar();
    void closeWithFailedSaveKeepsTheStrip();
    void movingHookEditsTheProposal_data();
    void movingHookEditsTheProposal();
    void movingHookOnAShownWindow();
    void minimiseHookRunsInstead();
    void otherCommandsPassThrough();
    void stripSize_data();
    void stripSize();
    void opacityAndClickThrough();
    void bossKeyFromTheKeyboard();
    void bossKeyTakenByAnother();
};

namespace {

HWND handle(QWidget &window)
{
    return reinterpret_cast<HWND>(window.winId());
}

QRect windowRect(HWND hwnd)
{
    RECT rect {};
    GetWindowRect(hwnd, &rect);
    return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
}

// Presses the keys in order and lets go of them in reverse, as the keyboard's driver reports
// them to the system.
void pressKeys(std::initializer_list<WORD> keys)
{
    std::vector<INPUT> inputs;
    for (const WORD key : keys) {
        INPUT input {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    for (auto it = keys.end(); it != keys.begin();) {
        INPUT input {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *--it;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The program started as the user starts it, its strip shown.
Application *startShown(WindowFixture &fx)
{
    fx.setUp();
    Application *app = fx.startProgram();
    app->portalOpenTimer()->setEnabled(false);
    app->start();
    return app;
}

// A strip-like window whose moves are held inside x >= 0 and y >= 0.
struct HeldWindow
{
    HeldWindow()
    {
        window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        window.setFixedSize(286, 31);
        Desktop::installMovingHook(&window, [this](QRect &proposed) {
            ++proposals;
            proposed.moveTo(std::max(proposed.left(), 0), std::max(proposed.top(), 0));
        });
    }
    // What the system's move loop does for one position: the proposal through WM_MOVING.
    RECT propose(int left, int top)
    {
        RECT rect {left, top, left + 286, top + 31};
        SendMessageW(handle(window), WM_MOVING, WMSZ_TOP, reinterpret_cast<LPARAM>(&rect));
        return rect;
    }
    QWidget window;
    int proposals = 0;
};

} // namespace

void TestNativeWindows::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1StringView("windows"))
        QSKIP("needs native windows: run on Qt's windows platform");
}

// A tool window stays off the taskbar, and so does a window with an owner; topmost, the strip
// stays above the portal, also when the portal is the active window.
void TestNativeWindows::stripTopmostAndOffTheTaskbar()
{
    WindowFixture fx;
    fx.setUp();
    Application *app = fx.startProgram();
    app->start();
    QVERIFY(QTest::qWaitForWindowExposed(fx.strip()));
    const HWND strip = handle(*fx.strip());
    const LONG_PTR stripStyle = GetWindowLongPtrW(strip, GWL_EXSTYLE);
    QVERIFY(stripStyle & WS_EX_TOOLWINDOW);
    QVERIFY(stripStyle & WS_EX_TOPMOST);
    QVERIFY(!(stripStyle & WS_EX_APPWINDOW));

    app->openPortal();
    QVERIFY(QTest::qWaitForWindowExposed(fx.portal()));
    const HWND portal = handle(*fx.portal());
    QVERIFY(GetWindow(portal, GW_OWNER));
    QVERIFY(!(GetWindowLongPtrW(portal, GWL_EXSTYLE) & WS_EX_APPWINDOW));
    QTRY_COMPARE(GetForegroundWindow(), portal);
    // The strip comes before the portal in the system's order of windows, top first.
    bool portalBelow = false;
    for (HWND next = GetWindow(strip, GW_HWNDNEXT); next; next = GetWindow(next, GW_HWNDNEXT))
        portalBelow = portalBelow || next == portal;
    QVERIFY(portalBelow);
    QVERIFY(fx.boxes.isEmpty());
    fx.tearDown();
}

// Windows asks the strip to close (WM_CLOSE: Alt+F4, taskkill); the notes cannot be saved, so
// the program goes on, and the strip stays on the screen.
void TestNativeWindows::closeWithFailedSaveKeepsTheStrip()
{
    WindowFixture fx;
    fx.setUp();
    QVERIFY(QDir(fx.folder->path()).mkdir(QStringLiteral("tarvo.txt")));
    Application *app = fx.startProgram();
    app->start();
    QVERIFY(QTest::qWaitForWindowExposed(fx.strip()));
    const HWND strip = handle(*fx.strip());
    // The box is modal: what comes meanwhile is handled in its own loop.
    ErrorBox::setPresenter([&](const QString &, const QString &text) {
        fx.boxes << text;
        QEventLoop box;
        QTimer::singleShot(500, &box, &QEventLoop::quit);
        box.exec();
    });
    // As taskkill asks: every top-level window of the program, shown or not.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM) {
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
            return TRUE;
        },
        0);
    QTRY_COMPARE(fx.boxes.size(), 1);
    QCoreApplication::processEvents();
    QVERIFY(IsWindowVisible(strip));
    QVERIFY(fx.strip()->isVisible());
    fx.tearDown();
}

void TestNativeWindows::movingHookEditsTheProposal_data()
{
    QTest::addColumn<QPoint>("proposed");
    QTest::addColumn<QPoint>("held");
    QTest::newRow("inside") << QPoint(300, 200) << QPoint(300, 200);
    QTest::newRow("past the left") << QPoint(-40, 200) << QPoint(0, 200);
    QTest::newRow("past the top-left corner") << QPoint(-5, -9) << QPoint(0, 0);
}

void TestNativeWindows::movingHookEditsTheProposal()
{
    QFETCH(QPoint, proposed);
    QFETCH(QPoint, held);
    HeldWindow strip;
    strip.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip.window));
    const RECT rect = strip.propose(proposed.x(), proposed.y());
    QCOMPARE(strip.proposals, 1);
    QCOMPARE(QPoint(rect.left, rect.top), held);
    // The size never changes.
    QCOMPARE(rect.right - rect.left, 286);
    QCOMPARE(rect.bottom - rect.top, 31);
}

// Hooked once its native window exists (the strip hooks its window before it is first shown).
void TestNativeWindows::movingHookOnAShownWindow()
{
    QWidget window;
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    window.setFixedSize(286, 31);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int proposals = 0;
    Desktop::installMovingHook(&window, [&](QRect &proposed) {
        ++proposals;
        proposed.moveLeft(0);
    });
    RECT rect {-30, 40, 256, 71};
    SendMessageW(handle(window), WM_MOVING, WMSZ_TOP, reinterpret_cast<LPARAM>(&rect));
    QCOMPARE(proposals, 1);
    QCOMPARE(rect.left, 0);
    QCOMPARE(rect.top, 40);
}

void TestNativeWindows::minimiseHookRunsInstead()
{
    QWidget window;
    window.resize(300, 200);
    int ran = 0;
    Desktop::installMinimiseHook(&window, [&] {
        ++ran;
        window.hide();
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const HWND hwnd = handle(window);
    // The caption's minimise button sends exactly this.
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    QCOMPARE(ran, 1);
    QVERIFY(!IsIconic(hwnd));
    QTRY_VERIFY(!IsWindowVisible(hwnd));
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
}

void TestNativeWindows::otherCommandsPassThrough()
{
    QWidget window;
    window.resize(300, 200);
    int ran = 0;
    Desktop::installMinimiseHook(&window, [&] { ++ran; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SendMessageW(handle(window), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    QTRY_VERIFY(IsZoomed(handle(window)));
    QTRY_VERIFY(window.windowState() & Qt::WindowMaximized);
    QCOMPARE(ran, 0);
}

void TestNativeWindows::stripSize_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<QSize>("size");
    QTest::newRow("100 %") << 100 << QSize(286, 31);
    QTest::newRow("150 %") << 150 << QSize(429, 47);
}

// The window's own rectangle, in the system's pixels (96 dots per inch here).
void TestNativeWindows::stripSize()
{
    QFETCH(int, percent);
    QFETCH(QSize, size);
    WindowFixture fx;
    startShown(fx);
    QVERIFY(QTest::qWaitForWindowExposed(fx.strip()));
    const HWND strip = handle(*fx.strip());
    const QPoint corner = windowRect(strip).topLeft();
    fx.settings().set(Settings::Key::StripSize, percent);
    QTRY_COMPARE(windowRect(strip).size(), size);
    QCOMPARE(windowRect(strip).topLeft(), corner);
    QVERIFY(fx.boxes.isEmpty());
    fx.tearDown();
}

// Opacity below 100 % makes the strip a layered window with that alpha; click-through adds
// WS_EX_TRANSPARENT, which lets the system hand clicks to the window below.
void TestNativeWindows::opacityAndClickThrough()
{
    WindowFixture fx;
    startShown(fx);
    QVERIFY(QTest::qWaitForWindowExposed(fx.strip()));
    const HWND strip = handle(*fx.strip());
    QVERIFY(!(GetWindowLongPtrW(strip, GWL_EXSTYLE) & WS_EX_LAYERED));
    fx.settings().set(Settings::Key::Opacity, 60);
    QTRY_VERIFY(GetWindowLongPtrW(strip, GWL_EXSTYLE) & WS_EX_LAYERED);
    BYTE alpha = 0;
    DWORD flags = 0;
    QVERIFY(GetLayeredWindowAttributes(strip, nullptr, &alpha, &flags));
    QVERIFY(flags & LWA_ALPHA);
    QCOMPARE(int(alpha), 153);

    fx.settings().set(Settings::Key::ClickThrough, true);
    QTRY_VERIFY(GetWindowLongPtrW(strip, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    QCOMPARE(handle(*fx.strip()), strip); // the same window, still shown and topmost
    QVERIFY(IsWindowVisible(strip));
    QVERIFY(GetWindowLongPtrW(strip, GWL_EXSTYLE) & WS_EX_TOPMOST);
    fx.settings().set(Settings::Key::ClickThrough, false);
    QTRY_VERIFY(!(GetWindowLongPtrW(strip, GWL_EXSTYLE) & WS_EX_TRANSPARENT));
    fx.settings().set(Settings::Key::Opacity, 100);
    QTRY_VERIFY(!(GetWindowLongPtrW(strip, GWL_EXSTYLE) & WS_EX_LAYERED));
    QVERIFY(fx.boxes.isEmpty());
    fx.tearDown();
}

// The key as the keyboard reports it: WM_HOTKEY reaches the program through its thread's queue,
// the strip hides, and the key again shows it where it was.
void TestNativeWindows::bossKeyFromTheKeyboard()
{
    WindowFixture fx;
    Application *app = startShown(fx);
    QVERIFY(QTest::qWaitForWindowExposed(fx.strip()));
    fx.settings().set(Settings::Key::BossKey, QStringLiteral("Ctrl+Alt+G"));
    QVERIFY(app->bossKey()->key());
    const HWND strip = handle(*fx.strip());
    const QRect place = windowRect(strip);
    pressKeys({VK_CONTROL, VK_MENU, 'G'});
    QTRY_VERIFY(!IsWindowVisible(strip));
    QVERIFY(app->isHidden());
    pressKeys({VK_CONTROL, VK_MENU, 'G'});
    QTRY_VERIFY(IsWindowVisible(handle(*fx.strip())));
    QCOMPARE(windowRect(handle(*fx.strip())), place);
    // Set to none, the program lets go of the key: anyone may register it again.
    fx.settings().set(Settings::Key::BossKey, QString());
    QVERIFY(RegisterHotKey(nullptr, 0xB057, MOD_CONTROL | MOD_ALT, 'G'));
    UnregisterHotKey(nullptr, 0xB057);
    QVERIFY(fx.boxes.isEmpty());
    fx.tearDown();
}

// A key registered already (here by the suite itself, as another program would) is refused
// with the system's own answer; the key held before stays held.
void TestNativeWindows::bossKeyTakenByAnother()
{
    QVERIFY(RegisterHotKey(nullptr, 0xB055, MOD_CONTROL | MOD_ALT, 'T'));
    GlobalHotkey hotkey;
    const QKeyCombination kept(Qt::ControlModifier | Qt::AltModifier, Qt::Key_G);
    QCOMPARE(hotkey.setKey(kept), GlobalHotkey::Result::Held);
    QCOMPARE(hotkey.setKey(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T)),
             GlobalHotkey::Result::Taken);
    QCOMPARE(hotkey.key(), std::optional(kept));
    // The kept key is still the program's: registering it again fails for anyone else.
    QVERIFY(!RegisterHotKey(nullptr, 0xB056, MOD_CONTROL | MOD_ALT, 'G'));
    UnregisterHotKey(nullptr, 0xB055);
}

QTEST_MAIN(TestNativeWindows)
#include "tst_nativewindows_win.moc"
