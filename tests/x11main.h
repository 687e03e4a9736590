#pragma once

// For the suites that need a real X server: without a display they start on Qt's offscreen
// platform instead of aborting, and their initTestCase() skips the suite.

#include "tests/builddir.h"

#include <QApplication>
#include <QTest>

#include <unistd.h>

/// Call before the application object is made.
inline void useOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

/// True when the suite runs on an X server (initTestCase() skips otherwise).
inline bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

#define GOLD_X11_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        useOffscreenWithoutDisplay();                                                              \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

/// For the suites of the embedded browser itself: its module from the build, and the engine's
/// sandbox off for root, where it cannot start (the test machines run as root). Call before the
/// application object is made.
inline void useBuiltBrowser()
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("GOLD_BROWSER_MODULE", builtFile(QStringLiteral("goldbrowser")).toLocal8Bit());
}

#define GOLD_BROWSER_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        useBuiltBrowser();                                                                         \
        useOffscreenWithoutDisplay();                                                              \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
