#pragma once

// The user's hand on the X server, through xdotool: the pointer moved and the strip dragged by
// its renminbi quote, as the strip suites of a real X server do it.

#include "tests/xserver.h"
#include "ticker/stripwindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPoint>
#include <QTest>

/// Moves the pointer to \a p on the screen and waits until the server has it there.
inline bool movePointer(QPoint p)
{
    return XServer::xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                             QString::number(p.x()), QString::number(p.y())});
}

/// Presses on \a strip's renminbi quote at \a from, moves to \a to in steps as a hand would,
/// and lets go unless told to keep the button down.
inline void dragStrip(const StripWindow *strip, QPoint from, QPoint to, bool letGo = true)
{
    QVERIFY(movePointer(from + QPoint(1, 1)));
    QVERIFY(movePointer(from));
    QTRY_VERIFY(strip->findChild<QLabel *>(QStringLiteral("cnyGold"))->underMouse());
    QVERIFY(XServer::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    // The strip must see the press before the pointer leaves it: the docking poll reads the
    // pointer from the X server, and one that came first would hide a docked strip under it.
    QTRY_COMPARE(QGuiApplication::mouseButtons(), Qt::LeftButton);
    constexpr int steps = 6;
    for (int i = 1; i <= steps; ++i)
        QVERIFY(movePointer(from + (to - from) * i / steps));
    if (letGo)
        QVERIFY(XServer::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
}
