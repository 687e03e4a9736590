// The system's proxy on Windows, from the user's Internet settings in the registry: the binary
// connection settings that WinHTTP reads (a fixed proxy with its bypass list, a configuration
// script), the Internet Settings values (ProxyEnable, ProxyServer, ProxyOverride,
// AutoConfigURL), and a script served by the suite, run by WinHTTP off the GUI thread.
#include "testsupport/feedserver.h"
#include "ticker/core/proxyroutes.h"

#include <QSignalSpy>
#include <QTest>

#include <windows.h>

#include <memory>
#include <string>

using namespace Qt::StringLiterals;
using Proxy::Kind;
using Proxy::Server;

Q_DECLARE_METATYPE(Proxy::Server)

namespace {

constexpr wchar_t InternetSettings[]
    = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr wchar_t Connections[]
    = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// The connection settings as Windows keeps them: a header (version 0x46, a counter, flags),
// then the proxy, the bypass list and the script's address, each its length and its bytes.
enum Flags : DWORD { Direct = 1, FixedProxy = 2, Script = 4, AutoDetect = 8 };
QByteArray connectionSettings(DWORD flags, const QByteArray &proxy, const QByteArray &bypass,
                              const QByteArray &script)
{
    QByteArray blob;
    const auto dword = [&blob](DWORD value) {
        blob.append(reinterpret_cast<const char *>(&value), sizeof value);
    };
    dword(0x46);
    dword(1);
    dword(flags);
    for (const QByteArray &text : {proxy, bypass, script}) {
        dword(DWORD(text.size()));
        blob.append(text);
    }
    blob.append(32, '\0');
    return blob;
}

void setValue(const wchar_t *key, const wchar_t *name, DWORD type, const void *data, DWORD size)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, key, name, type, data, size);
}

void setText(const wchar_t *name, const QString &value)
{
    const std::wstring text = value.toStdWString();
    setValue(InternetSettings, name, REG_SZ, text.c_str(), DWORD((text.size() + 1) * 2));
}

void clearSettings()
{
    for (const wchar_t *name : {L"ProxyEnable", L"ProxyServer", L"ProxyOverride", L"AutoConfigURL"})
        RegDeleteKeyValueW(HKEY_CURRENT_USER, InternetSettings, name);
    // Direct, and no detection: nothing here asks the network for a script.
    const QByteArray blob = connectionSettings(Direct, {}, {}, {});
    setValue(Connections, L"DefaultConnectionSettings", REG_BINARY, blob.constData(),
             DWORD(blob.size()));
}

Server http(const QString &host, int port)
{
    return Server {Kind::Http, host, port, {}, {}};
}

const QString feed = u"http://gold.example:8066/wap/txt/zem.txt"_s;

} // namespace

class TestSystemProxyWin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_routes = std::make_unique<ProxyRoutes>(); }
    void init() { clearSettings(); }
    void cleanupTestCase()
    {
        m_routes.reset();
        clearSettings();
    }
    void connectionSettings_data();
    void connectionSettings();
    void internetSettingsValues_data();
    void internetSettingsValues();
    void script_data();
    void script();

private:
    /// What the system answers for \a url now, asked as the program asks: on the lookup thread.
    Server lookedUp(const QString &url);

    // One for every lookup, as the program has one: its lookups share a thread (Wine's WinHTTP
    // hangs at the exit of a process that ran a script and used WinHTTP on another thread).
    std::unique_ptr<ProxyRoutes> m_routes;
    qint64 m_clock = 0;
};

Server TestSystemProxyWin::lookedUp(const QString &url)
{
    // A time past the last answer's: the system is asked anew.
    m_clock += 2 * ProxyRoutes::refreshAfterMs;
    QSignalSpy found(m_routes.get(), &ProxyRoutes::found);
    m_routes->route(url, m_clock);
    if (!found.wait(20000))
        return Server {Kind::Socks4a, u"no answer"_s, 0, {}, {}};
    return m_routes->route(url, m_clock).value_or(Server {});
}

void TestSystemProxyWin::connectionSettings_data()
{
    QTest::addColumn<QByteArray>("proxy");
    QTest::addColumn<QByteArray>("bypass");
    QTest::addColumn<QString>("url");
    QTest::addColumn<Server>("expected");

    QTest::newRow("fixed proxy") << QByteArray("127.0.0.1:3128") << QByteArray("<local>") << feed
                                 << http(u"127.0.0.1"_s, 3128);
    QTest::newRow("per scheme") << QByteArray("https=127.0.0.1:1;http=127.0.0.1:3129")
                                << QByteArray() << feed << http(u"127.0.0.1"_s, 3129);
    QTest::newRow("bypassed by a wildcard")
        << QByteArray("127.0.0.1:3128") << QByteArray("*.example;<local>") << feed << Server {};
    QTest::newRow("<local> bypasses a name without a dot")
        << QByteArray("127.0.0.1:3128") << QByteArray("<local>")
        << u"http://intranet/wap/txt/zem.txt"_s << Server {};
}

void TestSystemProxyWin::connectionSettings()
{
    QFETCH(QByteArray, proxy);
    QFETCH(QByteArray, bypass);
    QFETCH(QString, url);
    QFETCH(Server, expected);
    const QByteArray blob = ::connectionSettings(Direct | FixedProxy, proxy, bypass, {});
    setValue(Connections, L"DefaultConnectionSettings", REG_BINARY, blob.constData(),
             DWORD(blob.size()));
    QCOMPARE(lookedUp(url), expected);
}

void TestSystemProxyWin::internetSettingsValues_data()
{
    QTest::addColumn<DWORD>("enabled");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("override");
    QTest::addColumn<Server>("expected");

    QTest::newRow("ProxyServer") << DWORD(1) << u"127.0.0.1:3131"_s << QString()
                                 << http(u"127.0.0.1"_s, 3131);
    QTest::newRow("socks= alone: SOCKS 4") << DWORD(1) << u"socks=127.0.0.1:1080"_s << QString()
                                           << Server {Kind::Socks4, u"127.0.0.1"_s, 1080, {}, {}};
    QTest::newRow("ProxyOverride") << DWORD(1) << u"127.0.0.1:3131"_s << u"gold.*"_s << Server {};
    QTest::newRow("ProxyEnable 0") << DWORD(0) << u"127.0.0.1:3131"_s << QString() << Server {};
}

void TestSystemProxyWin::internetSettingsValues()
{
    QFETCH(DWORD, enabled);
    QFETCH(QString, server);
    QFETCH(QString, override);
    QFETCH(Server, expected);
    setValue(InternetSettings, L"ProxyEnable", REG_DWORD, &enabled, sizeof enabled);
    setText(L"ProxyServer", server);
    if (!override.isEmpty())
        setText(L"ProxyOverride", override);
    QCOMPARE(lookedUp(feed), expected);
}

void TestSystemProxyWin::script_data()
{
    QTest::addColumn<bool>("inConnectionSettings"); // else AutoConfigURL
    QTest::addColumn<QString>("url");
    QTest::addColumn<Server>("expected");

    QTest::newRow("AutoConfigURL: a proxy") << false << feed << http(u"127.0.0.1"_s, 3132);
    QTest::newRow("AutoConfigURL: DIRECT") << false << u"http://direct.example/x"_s << Server {};
    QTest::newRow("connection settings' script") << true << feed << http(u"127.0.0.1"_s, 3132);
}

void TestSystemProxyWin::script()
{
    QFETCH(bool, inConnectionSettings);
    QFETCH(QString, url);
    QFETCH(Server, expected);
    const QByteArray pac = "function FindProxyForURL(url, host) {\n"
                           "  if (host == \"direct.example\") return \"DIRECT\";\n"
                           "  return \"PROXY 127.0.0.1:3132; DIRECT\";\n}\n";
    FeedServer server({okAnswer(pac, "Content-Type: application/x-ns-proxy-autoconfig\r\n")});
    const QString address = u"http://%1/proxy.pac"_s.arg(server.host());
    if (inConnectionSettings) {
        const QByteArray blob = ::connectionSettings(Direct | Script, {}, {}, address.toLatin1());
        setValue(Connections, L"DefaultConnectionSettings", REG_BINARY, blob.constData(),
                 DWORD(blob.size()));
    } else {
        setText(L"AutoConfigURL", address);
    }
    // WinHTTP fetches and runs the script while this thread serves it.
    QCOMPARE(lookedUp(url), expected);
    QCOMPARE(server.requestCount(), 1);
}

QTEST_GUILESS_MAIN(TestSystemProxyWin)
#include "tst_systemproxy_win.moc"
