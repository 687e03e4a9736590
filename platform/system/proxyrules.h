#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

/// Proxies, and the formats in which systems name them: proxy URLs of the environment
/// (http_proxy, all_proxy), no_proxy lists, Windows' proxy and bypass lists. Pure functions, so
/// the suites check every format on every system.
namespace Proxy {

/// How a connection goes out. Socks5h and Socks4a leave the portal's name to the proxy.
enum class Kind : quint8 { Direct, Http, Socks4, Socks4a, Socks5, Socks5h };

/// One way out: directly, or through a proxy with an optional login.
struct Server
{
    Kind kind = Kind::Direct;
    QString host;
    int port = 0;
    QString user; ///< empty: no login of the user's own (a Windows proxy gets the system's)
    QString password;

    bool isDirect() const { return kind == Kind::Direct; }
    bool isHttp() const { return kind == Kind::Http; }
    friend bool operator==(const Server &, const Server &) = default;
};

/// The proxy a URL of the environment names: "[scheme://][user[:password]@]host[:port][/]",
/// scheme http (also when none is given), socks4, socks4a, socks5 or socks5h, in any letter
/// case; the port is 1080 when none is given, as curl has it; percent escapes in the user and
/// the password are undone. Nothing for an empty text, another scheme or a bad port.
std::optional<Server> fromUrl(QStringView url);

/// True when the no_proxy list \a list names \a host: "*" names every host; an entry names a
/// host name equal to it or ending in "." and it (a leading dot is dropped), an IPv4 address, or
/// an IPv4 range ("10.0.0.0/8"). Entries are separated by commas or blanks; a ":port" after an
/// entry is dropped. Letter case does not count.
bool bypassedByNoProxy(QStringView list, QStringView host);

/// The proxies a Windows proxy list names for an http address, in order: the list of the
/// Internet settings ("host:port", or "http=host:port;https=...;socks=host:port") or of a
/// WinHTTP answer ("host:port;host2:port", "DIRECT" among them). An "http=" entry comes first;
/// without one, entries without a scheme; without those, "socks=" (SOCKS 4, as Windows means
/// it). A missing port is 80 for http and 1080 for socks.
QList<Server> fromWindowsList(QStringView list);

/// True when the Windows bypass list \a list (the Internet settings' ProxyOverride: entries
/// separated by ";" or blanks, with "*" standing for any text, and "<local>" for a host name
/// without a dot) names \a host. Letter case does not count.
bool bypassedByWindowsList(QStringView list, QStringView host);

/// A proxy for a log or an error text: "kind host:port", never the login.
QString describe(const Server &server);

} // namespace Proxy
