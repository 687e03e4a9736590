/*
 * Turns the text forms of proxy settings into Server values, and decides whether a host goes past
 * the proxy. Both proxy parsers strip what surrounds the address, such as a scheme or a login, and
 * leave host and port to splitHostPort, which checks the port through portNumber. Both bypass
 * tests first reduce the host to its bare name with hostOnly, then try the list's entries until
 * one matches. The functions share no changing state: the static expressions are only read, and
 * results are returned as copies.
 */
#include "platform/system/proxyrules.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace Proxy {

namespace {

// Digits are checked one by one because toInt would also take a sign or blanks. Five digits at
// most keep the number far inside int, so only the range is left to test: "00080" gives 80, "0"
// and "65536" give nothing.
std::optional<int> portNumber(QStringView text)
{
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const int port = text.toInt();
    return port >= 1 && port <= 65535 ? std::optional(port) : std::nullopt;
}

// "host", "host:port" or "[v6]:port"; nothing for an empty host or a bad port.
bool splitHostPort(QStringView text, int defaultPort, QString *host, int *port)
{
    QStringView h = text;
    QStringView p;
    // Brackets keep the colons of an IPv6 address apart from the port's: "[::1]:8080" gives the
    // host "::1" and the port text "8080".
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return false;
        h = text.sliced(1, close - 1);
        const QStringView rest = text.sliced(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return false;
            p = rest.sliced(1);
        }
    } else if (const qsizetype colon = text.lastIndexOf(u':'); colon >= 0) {
        h = text.first(colon);
        p = text.sliced(colon + 1);
        // "host:" has to be refused here, because further down an empty port text means that no
        // port was given.
        if (p.isEmpty())
            return false;
    }
    if (h.isEmpty())
        return false;
    *port = defaultPort;
    // The host is written only on success, but the port may already hold the default when this
    // fails, so callers must go by the result.
    if (!p.isEmpty()) {
        const std::optional<int> number = portNumber(p);
        if (!number)
            return false;
        *port = *number;
    }
    *host = h.toString();
    return true;
}

std::optional<quint32> ipv4(QStringView text)
{
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 address = 0;
    for (const QStringView part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        bool ok = false;
        const uint byte = part.toUInt(&ok);
        // toUInt would accept "+1", so the first character must be a digit as well.
        if (!ok || byte > 255 || !part.front().isDigit())
            return std::nullopt;
        address = (address << 8) | byte;
    }
    return address;
}

bool namesHost(QStringView entry, const QString &host)
{
    if (entry == u"*")
        return true;
    // An IPv4 range: "10.0.0.0/8".
    if (const qsizetype slash = entry.indexOf(u'/'); slash >= 0) {
        // No name is looked up: a host that is not written as an IPv4 address lies in no range.
        const std::optional<quint32> net = ipv4(entry.first(slash));
        const std::optional<quint32> address = ipv4(host);
        bool ok = false;
        const int bits = entry.sliced(slash + 1).toInt(&ok);
        if (!net || !address || !ok || bits < 0 || bits > 32)
            return false;
        const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
        return (*net & mask) == (*address & mask);
    }
    // An address names itself alone, and is named by nothing else; a name names itself and
    // the names below it.
    if (ipv4(entry) || ipv4(host))
        return entry.compare(host, Qt::CaseInsensitive) == 0;
    if (entry.startsWith(u'.'))
        entry = entry.sliced(1);
    // "." and ":80" arrive here empty. An empty entry would otherwise match a host name that ends
    // in a dot.
    if (entry.isEmpty())
        return false;
    if (host.compare(entry, Qt::CaseInsensitive) == 0)
        return true;
    return host.size() > entry.size() && host.at(host.size() - entry.size() - 1) == u'.'
        && QStringView(host).last(entry.size()).compare(entry, Qt::CaseInsensitive) == 0;
}

// The port is thrown away, so the default passed here has no effect. Text that does not split,
// such as "host:99999", is compared whole.
QString hostOnly(QStringView hostAndPort)
{
    QString host;
    int port = 0;
    if (splitHostPort(hostAndPort, 80, &host, &port))
        return host;
    return hostAndPort.toString();
}

} // namespace

std::optional<Server> fromUrl(QStringView url)
{
    QStringView rest = url.trimmed();
    if (rest.isEmpty())
        return std::nullopt;
    Server server;
    server.kind = Kind::Http;
    if (const qsizetype scheme = rest.indexOf(u"://"); scheme >= 0) {
        const QString name = rest.first(scheme).toString().toLower();
        if (name == u"http")
            server.kind = Kind::Http;
        else if (name == u"socks4")
            server.kind = Kind::Socks4;
        else if (name == u"socks4a")
            server.kind = Kind::Socks4a;
        else if (name == u"socks5")
            server.kind = Kind::Socks5;
        else if (name == u"socks5h")
            server.kind = Kind::Socks5h;
        else
            return std::nullopt;
        rest = rest.sliced(scheme + 3);
    }
    // The path goes before the login is looked for, so an "@" in the path is not mistaken for the
    // login's end. A slash in a password must therefore be written as %2F.
    if (const qsizetype slash = rest.indexOf(u'/'); slash >= 0)
        rest = rest.first(slash);
    // The last "@" ends the login and the first ":" in it ends the user: "u:a:b@c@host:3128" gives
    // user "u" and password "a:b@c". Escapes are undone only after the split, so a %3A in the user
    // does not divide it.
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0) {
        const QStringView login = rest.first(at);
        const qsizetype colon = login.indexOf(u':');
        const auto unescape
            = [](QStringView text) { return QUrl::fromPercentEncoding(text.toUtf8()); };
        server.user = unescape(colon >= 0 ? login.first(colon) : login);
        if (colon >= 0)
            server.password = unescape(login.sliced(colon + 1));
        rest = rest.sliced(at + 1);
    }
    if (!splitHostPort(rest, 1080, &server.host, &server.port))
        return std::nullopt;
    return server;
}

bool bypassedByNoProxy(QStringView list, QStringView host)
{
    const QString name = hostOnly(host);
    static const QRegularExpression separators(u"[,\\s]+"_s);
    // Empty parts are skipped, so an empty list or doubled commas name no host.
    for (const QString &item : list.toString().split(separators, Qt::SkipEmptyParts)) {
        QStringView entry = item;
        // "host:port" names the host; a range or "*" has no port.
        if (const qsizetype colon = entry.lastIndexOf(u':');
            colon >= 0 && !entry.contains(u'/') && portNumber(entry.sliced(colon + 1)))
            entry = entry.first(colon);
        if (namesHost(entry, name))
            return true;
    }
    return false;
}

QList<Server> fromWindowsList(QStringView list)
{
    QList<Server> http;
    QList<Server> plain;
    QList<Server> socks;
    static const QRegularExpression separators(u"[;\\s]+"_s);
    for (const QString &item : list.toString().split(separators, Qt::SkipEmptyParts)) {
        QStringView entry = item;
        // A direct way is kept as a default Server among the entries without a scheme, so
        // "a:80;DIRECT" keeps its order.
        if (entry.compare(u"DIRECT", Qt::CaseInsensitive) == 0) {
            plain.append(Server {});
            continue;
        }
        QList<Server> *into = &plain;
        Kind kind = Kind::Http;
        int defaultPort = 80;
        if (const qsizetype equals = entry.indexOf(u'='); equals >= 0) {
            const QStringView scheme = entry.first(equals);
            if (scheme.compare(u"http", Qt::CaseInsensitive) == 0) {
                into = &http;
            } else if (scheme.compare(u"socks", Qt::CaseInsensitive) == 0) {
                into = &socks;
                kind = Kind::Socks4;
                defaultPort = 1080;
            } else {
                continue; // https=, ftp=: not for the feed's address
            }
            entry = entry.sliced(equals + 1);
        }
        // A WinHTTP answer may carry the scheme as a URL does.
        if (entry.startsWith(u"http://", Qt::CaseInsensitive))
            entry = entry.sliced(7);
        // A slash left at the end would count as part of the port and make it fail the digit
        // check.
        if (entry.endsWith(u'/'))
            entry.chop(1);
        Server server;
        server.kind = kind;
        // An entry that does not parse is left out, and the rest of the list still counts.
        if (splitHostPort(entry, defaultPort, &server.host, &server.port))
            into->append(server);
    }
    // The groups are never mixed: "socks=s;b:2;http=h" gives h:80 alone. The result is empty when
    // no entry was usable.
    if (!http.isEmpty())
        return http;
    if (!plain.isEmpty())
        return plain;
    return socks;
}

bool bypassedByWindowsList(QStringView list, QStringView host)
{
    const QString name = hostOnly(host);
    static const QRegularExpression separators(u"[;\\s]+"_s);
    for (const QString &entry : list.toString().split(separators, Qt::SkipEmptyParts)) {
        if (entry.compare(u"<local>", Qt::CaseInsensitive) == 0) {
            if (!name.contains(u'.'))
                return true;
            continue;
        }
        // "*" stands for any text; the rest is matched as it stands.
        const QString pattern = QRegularExpression::anchoredPattern(
            QRegularExpression::escape(entry).replace(u"\\*"_s, u".*"_s));
        if (QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption)
                .match(name)
                .hasMatch())
            return true;
    }
    return false;
}

QString describe(const Server &server)
{
    // Indexed by the value of Kind, so the texts must stay in the order of the enumerators, and a
    // new kind needs its text at the same place.
    static constexpr const char16_t *names[]
        = {u"direct", u"http", u"socks4", u"socks4a", u"socks5", u"socks5h"};
    const QString kind = QString::fromUtf16(names[std::size_t(server.kind)]);
    if (server.isDirect())
        return kind;
    return u"%1 %2:%3"_s.arg(kind, server.host).arg(server.port);
}

} // namespace Proxy
