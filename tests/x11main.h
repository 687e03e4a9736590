#pragma once

// For the suites that need a real X server: without a display they start on Qt's offscreen
// platform instead of aborting, and their initTestCase() skips the suite.

#include <QApplication>
#include <QTest>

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
