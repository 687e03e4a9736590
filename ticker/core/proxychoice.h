#pragma once

#include "platform/system/proxyrules.h"

#include <QString>

class Settings;

/// The way out the user chose for the feed, from the settings file's [Proxy] section.
struct ProxyChoice
{
    enum class Mode { System, None, Manual };

    Mode mode = Mode::System;
    /// With Manual: the proxy and its user (the password is kept elsewhere). A host that is
    /// missing or not one, or a bad port, leaves the host empty: the feed then says the proxy
    /// cannot be reached rather than going out another way.
    Proxy::Server manual;

    /// Reads "Mode" ("System", "None", "Manual", any letter case; anything else is System),
    /// "Type" ("HTTP" or "SOCKS5"; anything else is HTTP), "Host", "Port" (1 to 65535; none:
    /// 8080 for HTTP, 1080 for SOCKS5) and "User".
    static ProxyChoice parse(const QString &mode, const QString &type, const QString &host,
                             const QString &port, const QString &user);
    static ProxyChoice read(const Settings &settings);

    friend bool operator==(const ProxyChoice &, const ProxyChoice &) = default;
};
