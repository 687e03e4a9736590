// The feed client through a proxy, the proxy scripted on 127.0.0.1: what goes to an HTTP proxy
// and a SOCKS5 one, the login given and refused, the proxy's own failures named as the proxy's,
// and the feed's bounds holding against a hostile proxy; the password in no failure's words.
#include "testsupport/feedserver.h"
#include "ticker/core/feedclient.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Both types are columns in the tables below. The macro has to be used at global scope.
Q_DECLARE_METATYPE(FeedFailure)
Q_DECLARE_METATYPE(Proxy::Kind)

namespace {

// 16 bytes with the CR LF, the length that ok16 announces.
const QByteArray quotes = "1234.5U|280.2D\r\n";
const QByteArray ok16 = "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n" + quotes;
// Holds a character outside ASCII, a space, a colon and an @, each of which a careless encoding of
// the login would spoil. In UTF-8 it has 15 bytes for 13 characters, so a length taken from the
// QString would be wrong.
const QString password = u"金 pass:word@1"_s;

// The feed's own host: never connected to, the proxy answers for it.
const QString portal = u"127.0.0.1:9"_s;

// The caller gives the head without its last CR LF. Connection: close means that a request
// repeated with a login has to come on a new connection, which the connection counts below rely
// on.
QByteArray proxyAnswer(const QByteArray &statusAndHeaders, const QByteArray &body = {})
{
    return statusAndHeaders + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

// SOCKS5: the method chosen (0 none, 2 user and password), the login's verdict, the reply.
QByteArray socksReply(char code)
{
    // 1 + 1 + 8 = 10 bytes. The lengths are given because the text holds zero bytes, at which a
    // QByteArray made from a plain string would stop.
    return QByteArray("\x05", 1) + code + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
}
const QByteArray socksNoLogin("\x05\x00", 2);
// The first two bytes choose the login method, the other two give the verdict on the login. A last
// byte of 0 accepts it; the row "login refused" has 1 there.
const QByteArray socksLogin("\x05\x02\x01\x00", 4);

struct Reports
{
    // The connection ends with the client and not with this object, and the lambda writes through
    // this. It has to stay in place for as long as the client can report.
    explicit Reports(FeedClient *client)
    {
        QObject::connect(client, &FeedClient::finished, client,
                         [this](const FeedResult &result) { results.append(result); });
    }
    QList<FeedResult> results;
};

Proxy::Server proxyAt(const FeedServer &server, Proxy::Kind kind, const QString &user = {})
{
    Proxy::Server proxy;
    proxy.kind = kind;
    proxy.host = u"127.0.0.1"_s;
    proxy.port = server.host().section(u':', 1).toInt();
    proxy.user = user;
    proxy.password = user.isEmpty() ? QString() : password;
    return proxy;
}

} // namespace

class TestFeedProxy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void httpProxyGetsTheWholeAddress();
    void loginGivenWhenAsked();
    void proxyAnswers_data();
    void proxyAnswers();
    void socks5_data();
    void socks5();
    void proxyNotReachable_data();
    void proxyNotReachable();
    void hostileProxyIsCutShort_data();
    void hostileProxyIsCutShort();
};

void TestFeedProxy::httpProxyGetsTheWholeAddress()
{
    // The server plays the proxy here: it gets the request meant for the portal and answers in its
    // place.
    FeedServer proxy({{ok16}});
    FeedClient client;
    client.setProxy(proxyAt(proxy, Proxy::Kind::Http));
    Reports reports(&client);
    QVERIFY(client.start(portal));
    QTRY_COMPARE(reports.results.size(), 1);
    QVERIFY2(reports.results.at(0).ok, qPrintable(englishText(reports.results.at(0).failure)));
    QCOMPARE(reports.results.at(0).text, QString::fromLatin1(quotes));
    const QByteArray request = proxy.request(0);
    // A proxy needs the full address in the request line, where a direct request has the path
    // alone. Host still names the portal and not the proxy.
    QVERIFY2(request.startsWith("GET http://127.0.0.1:9/wap/txt/zem.txt HTTP/1.1\r\n"
                                "Host: 127.0.0.1:9\r\n"),
             request.constData());
    // The feed's own headers go along, in their order; no login is offered unasked.
    QVERIFY(request.contains("Accept: text/html, */*\r\nAccept-Encoding: identity\r\n"
                             "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"));
    QVERIFY(!request.contains("Proxy-Authorization"));
}

void TestFeedProxy::loginGivenWhenAsked()
{
    // The proxy asks for a login and closes; curl comes back with it on a new connection.
    const QByteArray asks = proxyAnswer("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                        "Proxy-Authenticate: Basic realm=\"office\"",
                                        "login first");
    // The answers are used in turn: the first request is asked for a login, the second gets the
    // quotes.
    FeedServer proxy({{asks}, {ok16}});
    FeedClient client;
    client.setProxy(proxyAt(proxy, Proxy::Kind::Http, u"trader"_s));
    Reports reports(&client);
    QVERIFY(client.start(portal));
    QTRY_COMPARE(reports.results.size(), 1);
    QVERIFY2(reports.results.at(0).ok, qPrintable(englishText(reports.results.at(0).failure)));
    QCOMPARE(reports.results.at(0).text, QString::fromLatin1(quotes));
    QCOMPARE(proxy.connectionCount(), 2);
    QVERIFY(!proxy.request(0).contains("Proxy-Authorization"));
    // Basic joins user and password with a colon and encodes the UTF-8 bytes in base64. The reader
    // splits at the first colon, so the one inside the password does no harm.
    const QByteArray login = "Proxy-Authorization: Basic "
        + QByteArray(u"trader:"_s.toUtf8() + password.toUtf8()).toBase64() + "\r\n";
    QVERIFY2(proxy.request(1).contains(login), proxy.request(1).constData());

    // Refused with a 401 once the login was given, as tinyproxy does: the proxy's refusal too.
    proxy.setAnswers({{asks},
                      {proxyAnswer("HTTP/1.0 401 Unauthorized\r\n"
                                   "WWW-Authenticate: Basic realm=\"office\"")}});
    QVERIFY(client.start(portal));
    QTRY_COMPARE(reports.results.size(), 2);
    // The same 401 is HttpStatus when no login was asked for, as a row of proxyAnswers shows. The
    // parentheses are needed because the comma inside the braces would otherwise split the macro's
    // arguments.
    QCOMPARE(reports.results.at(1).failure, (FeedFailure {FeedError::ProxyLogin, 401}));

    // Refused again with the login: the proxy refused it, and no more is tried.
    proxy.setAnswers({{asks}});
    QVERIFY(client.start(portal));
    QTRY_COMPARE(reports.results.size(), 3);
    QCOMPARE(reports.results.at(2).failure, (FeedFailure {FeedError::ProxyLogin, 407}));
    // Three fetches with two connections each, one without the login and one with it. A third
    // attempt after the second 407 would make this larger.
    QCOMPARE(proxy.connectionCount(), 6);
    for (const QString &words :
         {englishText(reports.results.at(2).failure), chineseText(reports.results.at(2).failure)})
        QVERIFY(!words.contains(password) && !words.contains(u"trader"_s));
}

void TestFeedProxy::proxyAnswers_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<FeedFailure>("failure");
    // An upper bound, not an exact count: how many rounds NTLM or Negotiate takes depends on what
    // the curl in use can do.
    QTest::addColumn<int>("mostConnections");

    QTest::newRow("407, no user: the system's login cannot answer Basic")
        << QString() << proxyAnswer("HTTP/1.1 407 Login\r\nProxy-Authenticate: Basic realm=\"x\"")
        << FeedFailure {FeedError::ProxyLogin, 407} << 1;
    // Without a Proxy-Authenticate header there is no method to answer with, so the user's login
    // is not tried and one connection is enough.
    QTest::newRow("407 naming no way to log in") << u"trader"_s << proxyAnswer("HTTP/1.1 407 Login")
                                                 << FeedFailure {FeedError::ProxyLogin, 407} << 1;
    // curl answers NTLM on a new connection each time the proxy closes: bounded per fetch.
    QTest::newRow("407 asking for NTLM and closing, no user")
        << QString() << proxyAnswer("HTTP/1.1 407 Login\r\nProxy-Authenticate: NTLM")
        << FeedFailure {FeedError::ProxyLogin, 407} << 4;
    QTest::newRow("407 asking for Negotiate, no user")
        << QString() << proxyAnswer("HTTP/1.1 407 Login\r\nProxy-Authenticate: Negotiate")
        << FeedFailure {FeedError::ProxyLogin, 407} << 4;
    QTest::newRow("502: the proxy could not reach the portal")
        << QString() << proxyAnswer("HTTP/1.1 502 Bad Gateway", "no route")
        << FeedFailure {FeedError::ProxyNoPortal, 502} << 1;
    QTest::newRow("504: the portal did not answer the proxy")
        << QString() << proxyAnswer("HTTP/1.1 504 Gateway Timeout")
        << FeedFailure {FeedError::ProxyNoPortal, 504} << 1;
    // A portal may well send a 503 itself, so it keeps its plain status. The 502 and 504 above are
    // put down to the proxy.
    QTest::newRow("503 passes as the portal's") << QString() << proxyAnswer("HTTP/1.1 503 Busy")
                                                << FeedFailure {FeedError::HttpStatus, 503} << 1;
    QTest::newRow("401 unasked is the portal's") << QString() << proxyAnswer("HTTP/1.1 401 No")
                                                 << FeedFailure {FeedError::HttpStatus, 401} << 1;
    QTest::newRow("a redirect stays a redirect")
        << QString() << proxyAnswer("HTTP/1.1 302 Found\r\nLocation: http://x/")
        << FeedFailure {FeedError::Redirect} << 1;
}

void TestFeedProxy::proxyAnswers()
{
    QFETCH(QString, user);
    QFETCH(QByteArray, answer);
    QFETCH(FeedFailure, failure);
    QFETCH(int, mostConnections);

    FeedServer proxy({{answer}});
    FeedClient client;
    client.setProxy(proxyAt(proxy, Proxy::Kind::Http, user));
    Reports reports(&client);
    QVERIFY(client.start(portal));
    QTRY_COMPARE(reports.results.size(), 1);
    // The status is compared along with the kind of error, so a 502 reported as 504 would fail
    // here.
    QCOMPARE(reports.results.at(0).failure, failure);
    QVERIFY2(proxy.connectionCount() <= mostConnections,
             qPrintable(QString::number(proxy.connectionCount())));
    // Each failure in the table must have words in both languages.
    QVERIFY(!englishText(failure).isEmpty() && !chineseText(failure).isEmpty());
}

void TestFeedProxy::socks5_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<FeedFailure>("failure"); // None: the quotes arrive

    // The method, the reply and the portal's answer are joined into one run of bytes; an empty
    // FeedFailure stands for success.
    QTest::newRow("no login") << QString() << QByteArray(socksNoLogin + socksReply(0) + ok16)
                              << FeedFailure {};
    QTest::newRow("user and password")
        << u"trader"_s << QByteArray(socksLogin + socksReply(0) + ok16) << FeedFailure {};
    QTest::newRow("login refused")
        << u"trader"_s << QByteArray("\x05\x02\x01\x01", 4) << FeedFailure {FeedError::ProxyLogin};
    // In SOCKS5 the byte ff in place of a method means that none of those offered is accepted, so
    // it is reported as a login failure.
    QTest::newRow("no way to log in offered")
        << QString() << QByteArray("\x05\xff", 2) << FeedFailure {FeedError::ProxyLogin};
    // Reply codes 5 and 4 both end as ProxyNoPortal: the proxy itself was reached and the login
    // step was over.
    QTest::newRow("the portal refused the proxy")
        << QString() << QByteArray(socksNoLogin + socksReply(5))
        << FeedFailure {FeedError::ProxyNoPortal};
    QTest::newRow("the portal's host unreachable")
        << QString() << QByteArray(socksNoLogin + socksReply(4))
        << FeedFailure {FeedError::ProxyNoPortal};
    // The answer begins with H where SOCKS5 wants the version byte 5, so it is a bad answer and
    // not a refusal.
    QTest::newRow("not SOCKS at all") << QString() << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n")
                                      << FeedFailure {FeedError::ProxyBadAnswer};
}

void TestFeedProxy::socks5()
{
    QFETCH(QString, user);
    QFETCH(QByteArray, answer);
    QFETCH(FeedFailure, failure);

    // All of the proxy's part at once: curl reads each step's bytes as it needs them.
    FeedServer proxy({{answer, 0, AnswerEnd::KeepOpen, {}, false, true}});
    FeedClient client;
    client.setProxy(proxyAt(proxy, Proxy::Kind::Socks5h, user));
    Reports reports(&client);
    QVERIFY(client.start(portal));
    QTRY_COMPARE(reports.results.size(), 1);
    const FeedResult result = reports.results.at(0);
    QCOMPARE(result.failure, failure);
    if (failure.error == FeedError::None)
        QCOMPARE(result.text, QString::fromLatin1(quotes));
    // Holds what the client sent from its first byte on: the greeting, the login if there was one,
    // and the address asked for.
    const QByteArray request = proxy.request(0);
    QVERIFY(request.startsWith('\x05'));
    // The login goes as SOCKS5 has it: user and password after their lengths.
    if (!user.isEmpty() && failure.error == FeedError::None) {
        // A version byte, then each text after its length in one byte. For trader that is 1, 6,
        // the name, 15 and the password; the lengths count UTF-8 bytes, not characters.
        const QByteArray login = QByteArray(1, '\x01') + char(user.toUtf8().size()) + user.toUtf8()
            + char(password.toUtf8().size()) + password.toUtf8();
        QVERIFY(request.contains(login));
    }
    // The proxy names the portal: its name goes to the proxy, not to a resolver here.
    if (failure.error == FeedError::None)
        QVERIFY(request.contains("127.0.0.1") || request.contains(QByteArray("\x7f\0\0\x01", 4)));
}

void TestFeedProxy::proxyNotReachable_data()
{
    QTest::addColumn<Proxy::Kind>("kind");
    QTest::newRow("HTTP") << Proxy::Kind::Http;
    QTest::newRow("SOCKS5") << Proxy::Kind::Socks5h;
    QTest::newRow("SOCKS5, names resolved here") << Proxy::Kind::Socks5;
}

void TestFeedProxy::proxyNotReachable()
{
    QFETCH(Proxy::Kind, kind);
    // The feed itself answers directly; the proxy named is not there.
    FeedServer feed({{ok16}});
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    Proxy::Server proxy;
    proxy.kind = kind;
    proxy.host = u"127.0.0.1"_s;
    // Read before close(), after which the port would be 0. Nothing listens there once the server
    // is closed.
    proxy.port = closed.serverPort();
    closed.close();
    FeedClient client;
    client.setProxy(proxy);
    Reports reports(&client);
    // The feed's address works, so a client that gave up on the proxy and connected directly would
    // succeed, and the checks below would show it.
    QVERIFY(client.start(feed.host()));
    QTRY_COMPARE(reports.results.size(), 1);
    QCOMPARE(reports.results.at(0).failure, FeedFailure {FeedError::ProxyUnreachable});
    QCOMPARE(englishText(reports.results.at(0).failure), u"proxy not reachable"_s);
    QCOMPARE(feed.connectionCount(), 0); // no way around the proxy

    // A proxy with a host that is no host at all (a manual proxy without one).
    proxy.host.clear();
    client.setProxy(proxy);
    // curl takes an empty proxy name as an order to use no proxy. The missing host must therefore
    // be caught before that, or this fetch would reach the feed directly.
    QVERIFY(client.start(feed.host()));
    QTRY_COMPARE(reports.results.size(), 2);
    QCOMPARE(reports.results.at(1).failure, FeedFailure {FeedError::ProxyUnreachable});
    QCOMPARE(feed.connectionCount(), 0);
}

void TestFeedProxy::hostileProxyIsCutShort_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("repeat");
    QTest::addColumn<FeedFailure>("failure");

    // Ends after a header line, without the empty line that closes a head. A row can add more
    // headers or finish the head itself.
    const QByteArray login = "HTTP/1.1 407 Login\r\nProxy-Authenticate: Basic realm=\"x\"\r\n";
    QTest::newRow("407 head without end") << QString() << login << QByteArray("X-Header: 1\r\n")
                                          << FeedFailure {FeedError::HeadTooLarge};
    // Without a user this 407 is the final answer. Its body is of no use to anyone but is still
    // read, and it has to fall under the same limit as a normal one.
    QTest::newRow("407 body without end, not taken")
        << QString() << QByteArray(login + "Transfer-Encoding: chunked\r\n\r\n")
        << QByteArray("400\r\n" + QByteArray(1024, 'x') + "\r\n")
        << FeedFailure {FeedError::BodyTooLarge};
    // With a login at hand the 407 is not final, and its body stands between the client and the
    // next request. It has no length, so only the limit ends it.
    QTest::newRow("407 body without end while a login is pending")
        << u"trader"_s << QByteArray(login + "\r\n") << QByteArray(1024, 'x')
        << FeedFailure {FeedError::BodyTooLarge};
    // Each 407 is complete and has no body, so the connection could carry one after another. The
    // refusal that follows the login ends the fetch, before a size limit does.
    QTest::newRow("407s without end on one connection")
        << u"trader"_s << QByteArray() << QByteArray(login + "Content-Length: 0\r\n\r\n")
        << FeedFailure {FeedError::ProxyLogin, 407};
    QTest::newRow("forwarded body without end")
        << QString() << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << QByteArray(quotes)
        << FeedFailure {FeedError::BodyTooLarge};
}

void TestFeedProxy::hostileProxyIsCutShort()
{
    QFETCH(QString, user);
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, repeat);
    QFETCH(FeedFailure, failure);
    FeedServer proxy({{start, 0, AnswerEnd::KeepOpen, repeat}});
    FeedClient client;
    client.setProxy(proxyAt(proxy, Proxy::Kind::Http, user));
    Reports reports(&client);
    QVERIFY(client.start(portal));
    // Megabytes may pass before a limit is reached, so the wait is longer than the default.
    QTRY_COMPARE_WITH_TIMEOUT(reports.results.size(), 1, 10000);
    QCOMPARE(reports.results.at(0).failure, failure);
    QTRY_VERIFY(proxy.closedByClient(0));
    // Far more than the client accepts, because bytes waiting in the kernel's buffers on both
    // sides count as sent. A client that went on reading would soon pass it.
    QVERIFY2(proxy.bytesSent(0) < 32 * 1024 * 1024,
             qPrintable(QString::number(proxy.bytesSent(0))));
}

// The tests need an event loop for sockets and queued reports but no display, so a
// QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestFeedProxy)
#include "tst_feedproxy.moc"
