// How the system's proxy is named: proxy URLs and no_proxy lists of the environment, Windows'
// proxy and bypass lists; and, off Windows, what the environment gives for the feed's address.
#include "platform/system/proxyrules.h"
#include "platform/system/systemproxy.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Proxy::Kind;
using Proxy::Server;

Q_DECLARE_METATYPE(Proxy::Server)

namespace {

Server server(Kind kind, const QString &host, int port, const QString &user = {},
              const QString &password = {})
{
    return Server {kind, host, port, user, password};
}

const Server direct;

} // namespace

class TestProxyRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void fromUrl_data();
    void fromUrl();
    void noProxy_data();
    void noProxy();
    void windowsList_data();
    void windowsList();
    void windowsBypass_data();
    void windowsBypass();
    void environment_data();
    void environment();
};

void TestProxyRules::cleanup()
{
    for (const char *name :
         {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

void TestProxyRules::fromUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<Server>("expected");

    QTest::newRow("host and port")
        << u"proxy.corp:3128"_s << true << server(Kind::Http, u"proxy.corp"_s, 3128);
    QTest::newRow("http URL with a slash")
        << u"http://10.0.0.1:8080/"_s << true << server(Kind::Http, u"10.0.0.1"_s, 8080);
    QTest::newRow("no port: curl's 1080")
        << u"http://proxy"_s << true << server(Kind::Http, u"proxy"_s, 1080);
    QTest::newRow("scheme in capitals")
        << u"SOCKS5H://s:1080"_s << true << server(Kind::Socks5h, u"s"_s, 1080);
    QTest::newRow("socks5") << u"socks5://s:9050"_s << true << server(Kind::Socks5, u"s"_s, 9050);
    QTest::newRow("socks4a") << u"socks4a://s:1"_s << true << server(Kind::Socks4a, u"s"_s, 1);
    QTest::newRow("login, escaped")
        << u"http://tr%40der:p%3Aw%20d@proxy:8080"_s << true
        << server(Kind::Http, u"proxy"_s, 8080, u"tr@der"_s, u"p:w d"_s);
    QTest::newRow("user alone") << u"socks5://trader@s:1080"_s << true
                                << server(Kind::Socks5, u"s"_s, 1080, u"trader"_s);
    QTest::newRow("IPv6 in brackets")
        << u"http://[::1]:3128"_s << true << server(Kind::Http, u"::1"_s, 3128);
    QTest::newRow("blanks around")
        << u"  proxy:80 "_s << true << server(Kind::Http, u"proxy"_s, 80);
    QTest::newRow("empty") << QString() << false << direct;
    QTest::newRow("https proxy: not for this client") << u"https://p:443"_s << false << direct;
    QTest::newRow("port 0") << u"p:0"_s << false << direct;
    QTest::newRow("port too large") << u"p:65536"_s << false << direct;
    QTest::newRow("port not a number") << u"p:80a"_s << false << direct;
    QTest::newRow("empty port") << u"p:"_s << false << direct;
    QTest::newRow("no host") << u"http://:8080"_s << false << direct;
}

void TestProxyRules::fromUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, valid);
    QFETCH(Server, expected);
    const std::optional<Server> parsed = Proxy::fromUrl(url);
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, expected);
}

void TestProxyRules::noProxy_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("bypassed");

    QTest::newRow("star") << u"*"_s << u"gold.example"_s << true;
    QTest::newRow("same name") << u"gold.example"_s << u"gold.example"_s << true;
    QTest::newRow("name below") << u"example"_s << u"gold.example"_s << true;
    QTest::newRow("leading dot") << u".example"_s << u"gold.example"_s << true;
    QTest::newRow("leading dot names the domain itself") << u".example"_s << u"example"_s << true;
    QTest::newRow("suffix inside a label is no match") << u"ample"_s << u"gold.example"_s << false;
    QTest::newRow("letter case") << u"GOLD.Example"_s << u"gold.example"_s << true;
    QTest::newRow("list with blanks and commas")
        << u"localhost, .corp ,gold.example"_s << u"gold.example"_s << true;
    QTest::newRow("port in the entry") << u"gold.example:8066"_s << u"gold.example"_s << true;
    QTest::newRow("port in the host") << u"127.0.0.1"_s << u"127.0.0.1:8066"_s << true;
    QTest::newRow("address") << u"127.0.0.1"_s << u"127.0.0.1"_s << true;
    QTest::newRow("address is no suffix") << u"0.0.1"_s << u"127.0.0.1"_s << false;
    QTest::newRow("range") << u"127.0.0.0/8"_s << u"127.1.2.3"_s << true;
    QTest::newRow("outside the range") << u"10.0.0.0/8"_s << u"127.0.0.1"_s << false;
    QTest::newRow("range for a name") << u"10.0.0.0/8"_s << u"gold.example"_s << false;
    QTest::newRow("other names") << u"corp,localhost"_s << u"gold.example"_s << false;
    QTest::newRow("empty list") << QString() << u"gold.example"_s << false;
}

void TestProxyRules::noProxy()
{
    QFETCH(QString, list);
    QFETCH(QString, host);
    QFETCH(bool, bypassed);
    QCOMPARE(Proxy::bypassedByNoProxy(list, host), bypassed);
}

void TestProxyRules::windowsList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QList<Server>>("expected");

    QTest::newRow("one for all") << u"proxy.corp:8080"_s
                                 << QList {server(Kind::Http, u"proxy.corp"_s, 8080)};
    QTest::newRow("http entry first")
        << u"https=s:443;socks=k:1080;http=h:3128"_s << QList {server(Kind::Http, u"h"_s, 3128)};
    QTest::newRow("socks alone is SOCKS 4")
        << u"socks=k:1081"_s << QList {server(Kind::Socks4, u"k"_s, 1081)};
    QTest::newRow("socks without port")
        << u"socks=k"_s << QList {server(Kind::Socks4, u"k"_s, 1080)};
    QTest::newRow("https alone names nothing for http") << u"https=s:443"_s << QList<Server> {};
    QTest::newRow("WinHTTP's list, in order")
        << u"a:80;b:8080 DIRECT"_s
        << QList {server(Kind::Http, u"a"_s, 80), server(Kind::Http, u"b"_s, 8080), direct};
    QTest::newRow("scheme as in a URL")
        << u"http://h:81/"_s << QList {server(Kind::Http, u"h"_s, 81)};
    QTest::newRow("no port") << u"h"_s << QList {server(Kind::Http, u"h"_s, 80)};
    QTest::newRow("bad port skipped") << u"h:x;g:82"_s << QList {server(Kind::Http, u"g"_s, 82)};
    QTest::newRow("empty") << QString() << QList<Server> {};
}

void TestProxyRules::windowsList()
{
    QFETCH(QString, list);
    QFETCH(QList<Server>, expected);
    QCOMPARE(Proxy::fromWindowsList(list), expected);
}

void TestProxyRules::windowsBypass_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("bypassed");

    QTest::newRow("<local>: a name without a dot") << u"<local>"_s << u"intranet"_s << true;
    QTest::newRow("<local> not for dotted names") << u"<local>"_s << u"gold.example"_s << false;
    QTest::newRow("wildcard domain") << u"*.example"_s << u"gold.example"_s << true;
    QTest::newRow("wildcard needs its dot") << u"*.example"_s << u"example"_s << false;
    QTest::newRow("address prefix") << u"127.*;10.*"_s << u"127.0.0.1:8066"_s << true;
    QTest::newRow("exact, letter case") << u"Gold.Example"_s << u"gold.example"_s << true;
    QTest::newRow("dots are dots") << u"gold.example"_s << u"goldxexample"_s << false;
    QTest::newRow("other entries") << u"*.corp;<local>"_s << u"gold.example"_s << false;
    QTest::newRow("empty") << QString() << u"gold.example"_s << false;
}

void TestProxyRules::windowsBypass()
{
    QFETCH(QString, list);
    QFETCH(QString, host);
    QFETCH(bool, bypassed);
    QCOMPARE(Proxy::bypassedByWindowsList(list, host), bypassed);
}

void TestProxyRules::environment_data()
{
    QTest::addColumn<QStringList>("variables"); // NAME=value
    QTest::addColumn<QString>("url");
    QTest::addColumn<Server>("expected");

    const QString feed = u"http://gold.example:8066/wap/txt/zem.txt"_s;
    const Server http = server(Kind::Http, u"p"_s, 3128);
    QTest::newRow("nothing set") << QStringList() << feed << direct;
    QTest::newRow("http_proxy") << QStringList {u"http_proxy=p:3128"_s} << feed << http;
    QTest::newRow("HTTP_PROXY") << QStringList {u"HTTP_PROXY=http://p:3128"_s} << feed << http;
    QTest::newRow("lower case first")
        << QStringList {u"http_proxy=p:3128"_s, u"HTTP_PROXY=q:1"_s} << feed << http;
    QTest::newRow("all_proxy when no http_proxy")
        << QStringList {u"all_proxy=socks5h://u:pw@s:1080"_s} << feed
        << server(Kind::Socks5h, u"s"_s, 1080, u"u"_s, u"pw"_s);
    QTest::newRow("http_proxy over all_proxy")
        << QStringList {u"ALL_PROXY=socks5://s:1"_s, u"http_proxy=p:3128"_s} << feed << http;
    QTest::newRow("no_proxy names the host")
        << QStringList {u"http_proxy=p:3128"_s, u"no_proxy=localhost,.example"_s} << feed << direct;
    QTest::newRow("NO_PROXY names it")
        << QStringList {u"http_proxy=p:3128"_s, u"NO_PROXY=*"_s} << feed << direct;
    QTest::newRow("no_proxy names others")
        << QStringList {u"http_proxy=p:3128"_s, u"no_proxy=corp"_s} << feed << http;
    QTest::newRow("a proxy that cannot be used is none")
        << QStringList {u"http_proxy=https://p:443"_s, u"all_proxy=socks5://s:1"_s} << feed
        << direct;
}

void TestProxyRules::environment()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names its proxy in the user's Internet settings, not in the environment");
#else
    QFETCH(QStringList, variables);
    QFETCH(QString, url);
    QFETCH(Server, expected);
    for (const QString &variable : variables)
        qputenv(variable.section(u'=', 0, 0).toLatin1(), variable.section(u'=', 1).toUtf8());
    QCOMPARE(SystemProxy::lookup(url), QList {expected});
#endif
}

QTEST_GUILESS_MAIN(TestProxyRules)
#include "tst_proxyrules.moc"
