#pragma once

// Qt's own connection to the X server, for the X11 implementations of the window services.

#include <QGuiApplication>

#include <xcb/xcb.h>

/// Qt's connection to the X server; none where the program runs on another platform.
inline xcb_connection_t *xcbConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}
