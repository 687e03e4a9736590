#pragma once

#include "platform/system/proxyrules.h"

#include <QList>
#include <QString>

/// The proxy the system names for an address: on Windows the user's Internet settings through
/// WinHTTP (a fixed proxy with its bypass list, an automatic configuration script, automatic
/// detection); elsewhere the environment (http_proxy or HTTP_PROXY, then all_proxy or
/// ALL_PROXY, and no_proxy or NO_PROXY).
namespace SystemProxy {

/// The ways out for \a url (an http address) in the order they are to be tried; a list with
/// a direct one alone when the system names no proxy. May take seconds on Windows (a script
/// to fetch and run, or a proxy to detect): call it off the GUI thread. Safe from any thread.
QList<Proxy::Server> lookup(const QString &url);

} // namespace SystemProxy
