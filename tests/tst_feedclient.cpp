/*
 * Runs FeedClient against a FeedServer scripted on the local machine and checks what the client
 * sends, what it reports and what becomes of the connection. The usual path is to give the server
 * its answers, connect a Reports to the client, call start() and let a QTRY macro turn the event
 * loop until the report is in. Reports are counted over the life of a client, so a test with
 * several fetches waits for the next count. Facts about the connection, such as who closed it and
 * how many were open at once, are read from the server's side. The bigger tests take their rows
 * from a function with the same name and the suffix _data.
 */
#include "testsupport/feedserver.h"
#include "ticker/core/feedclient.h"

#include <QTest>

#include <QDir>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

// QTest keeps table cells through Qt's meta-type system, and hostileServerIsCutShort has a column
// of this type. The macro specialises a Qt template, so it must stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(FeedFailure)

namespace {

// Every result the client reports, in order.
struct Reports
{
    // The lambda keeps a plain pointer to this object, while the connection lives as long as the
    // client. A Reports must therefore stay where it was built: a copy would receive nothing, and
    // the old address would still be written to.
    explicit Reports(FeedClient *client)
    {
        QObject::connect(client, &FeedClient::finished, client,
                         [this](const FeedResult &result) { results.append(result); });
    }
    // Appended to and not cleared between fetches: after the second fetch a test waits for size 2
    // and reads index 1.
    QList<FeedResult> results;
};

// Starts a new fetch when the client's first report is about to be delivered.
struct StartOnReport : QObject
{
    StartOnReport(FeedClient *client, const QString &host)
        : m_client(client)
        , m_host(host)
    {
        // An event filter sees the client's events before the client does, which is what puts the
        // new start() ahead of the report. QObject takes the filter off again when this object is
        // destroyed.
        client->installEventFilter(this);
    }
    // A queued call reaches its object as a MetaCall event. The first one to arrive after the
    // filter is installed is taken for the report, so this object has to be created when no
    // earlier report is still pending.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_client && event->type() == QEvent::MetaCall && !started) {
            // Set before start(), so a MetaCall handled while start() runs could not begin yet
            // another fetch.
            started = true;
            m_client->start(m_host);
        }
        // The event goes on to the client even after the new start(). Swallowing it here would
        // hide the stale report, and the test would no longer show that the client itself drops
        // it.
        return false;
    }
    bool started = false;

private:
    FeedClient *m_client;
    QString m_host;
};

// Each piece becomes its size in hex, CR LF, its bytes and CR LF; a zero chunk without trailers
// ends the body. The pieces "1234." and "5U|280.2D\r\n" have 5 and 11 bytes and so get the sizes 5
// and b. A piece must not be empty, because its size 0 would read as the end of the body.
QByteArray chunked(const QByteArrayList &pieces)
{
    QByteArray body;
    for (const QByteArray &piece : pieces)
        body += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    return body + "0\r\n\r\n";
}

// A response: status line and header lines (CR LF between them), the empty line, the body.
QByteArray answer(const QByteArray &head, const QByteArray &body = {})
{
    // The head comes without a final CR LF. With one, the header block would end two bytes early
    // and the spare CR LF would count as the start of the body.
    return head + "\r\n\r\n" + body;
}

// 16 bytes: 14 visible ones and the CR LF. The Content-Length: 16 headers and the chunk size 10
// (hex) written out in the tables depend on that length. The constant must stay above ok16, since
// globals of one file are initialised in the order they are written.
const QByteArray quotes = "1234.5U|280.2D\r\n";
const QByteArray ok16 = answer("HTTP/1.1 200 OK\r\nContent-Length: 16", quotes);

// What the server should see of the client's end after the report. NotChecked is for rows where
// the server ends the connection itself, and for the one whose answer runs past its
// Content-Length.
enum Afterwards { NotChecked, StaysOpen, ClosedByClient };

// Wine's ntdll names itself; Windows' does not.
bool runningUnderWine()
{
#ifdef Q_OS_WIN
    // The handle is not counted and must not be freed. Each Windows process has ntdll loaded, so
    // the lookup needs no LoadLibrary.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

// Wine closes a socket with a FIN even when SO_LINGER {1, 0} asks for an abort, so the suite's
// server cannot reset a connection there (the client sees a reset only when its request reaches
// the closed socket before it has read the FIN).
constexpr char WineSendsNoReset[] = "Wine's closesocket sends a FIN despite SO_LINGER 0: the "
                                    "server's reset reads as a clean close";

} // namespace

// The tables of responses and idleConnectionReset have a column of this type. Afterwards has no
// such declaration, which is why its values are stored as int.
Q_DECLARE_METATYPE(AnswerEnd)

class TestFeedClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest finds these slots by name. cleanup() runs after each test function and after each row
    // of a table; the tests run in the order declared here.
    void cleanup();
    void request_data();
    void request();
    void responses_data();
    void responses();
    void bodyTooLarge_data();
    void bodyTooLarge();
    void hostileServerIsCutShort_data();
    void hostileServerIsCutShort();
    void resetRightAfterAccept();
    void connectionRefused();
    void badHost_data();
    void badHost();
    void neverAnswers();
    void supersededNeverReports();
    void responseTimeout();
    void idleConnectionReset_data();
    void idleConnectionReset();
    void destroyAbandons();
    void socketsCloseOnExec();
};

// A failing QVERIFY leaves the test function at once, so request() could not be relied on to
// remove the variables itself. Left in place, they would reach the tests that follow.
void TestFeedClient::cleanup()
{
    for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
}

void TestFeedClient::request_data()
{
    QTest::addColumn<bool>("proxyInEnvironment");
    QTest::newRow("plain") << false;
    QTest::newRow("proxy variables ignored") << true;
}

// Compares the request byte for byte, so a header that is added, dropped or moved makes it fail,
// with or without proxy variables in the environment.
void TestFeedClient::request()
{
    QFETCH(bool, proxyInEnvironment);
    FeedServer server({{ok16}});
    QVERIFY(server.isListening());
    if (proxyInEnvironment) {
        // A proxy that would be used shows as a refused connection or a full URL in the request.
        QTcpServer closed;
        // Without a port argument the system picks a free one. It must be read before close(),
        // because serverPort() returns 0 once the server no longer listens.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(closed.serverPort());
        closed.close();
        for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            qputenv(name, proxy);
    }
    // Created after the variables are set, so they would be noticed whether a client reads the
    // environment when it is built or when it fetches.
    FeedClient client;
    Reports reports(&client);
    QVERIFY(client.start(server.host()));
    // The report comes through the event loop, which this macro keeps running until the count
    // matches or its time is up. A plain QCOMPARE here would look too early.
    QTRY_COMPARE(reports.results.size(), 1);
    QVERIFY2(reports.results.at(0).ok, qPrintable(englishText(reports.results.at(0).failure)));
    // Host carries the port as well, since the server does not listen on HTTP's default port.
    const QByteArray expected = "GET /wap/txt/zem.txt HTTP/1.1\r\n"
                                "Host: "
        + server.host().toLatin1()
        + "\r\n"
          "Accept: text/html, */*\r\n"
          "Accept-Encoding: identity\r\n"
          "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
          "\r\n";
    QCOMPARE(server.request(0), expected);
}

// One table of every case, read as a whole: longer than a function should be.
void TestFeedClient::responses_data()
{
    QTest::addColumn<QByteArray>("answer");
    // How many bytes the server sends at a time, 0 meaning the whole answer at once. With 1, the
    // status line, each CR LF and each chunk size can arrive split between two reads.
    QTest::addColumn<int>("step");
    QTest::addColumn<AnswerEnd>("end");
    QTest::addColumn<bool>("ok");
    // The decoded body when ok is true, otherwise the English words for the failure.
    QTest::addColumn<QString>("textOrError");
    QTest::addColumn<int>("afterwards");

    const QString text = QString::fromLatin1(quotes);
    const auto keep = AnswerEnd::KeepOpen;
    const auto close = AnswerEnd::Close;
    const auto reset = AnswerEnd::Reset;
    // Three characters of two bytes and four ASCII ones make 10 bytes, the Content-Length of both
    // rows that use it. The escape \xf0 ends there because U is not a hex digit; a letter from A
    // to F would be taken into it.
    const QByteArray gb = "\xb1\xbe\xb1\xd2\xbd\xf0U|1D";

    QTest::newRow("Content-Length, byte by byte")
        << ok16 << 1 << keep << true << text << int(StaysOpen);
    QTest::newRow("chunked, byte by byte") << answer(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", chunked({"1234.", "5U|280.2D\r\n"}))
                                           << 1 << keep << true << text << int(StaysOpen);
    // Chunked framing wins over the length. If the 3 were obeyed, the text would be the first
    // three bytes of the framing, "10\r". The capitals show that the value is matched without
    // regard to case.
    QTest::newRow("chunked named in capitals, over a Content-Length")
        << answer("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: CHUNKED",
                  chunked({quotes}))
        << 0 << keep << true << text << int(StaysOpen);
    // The chunk announces 16 bytes (10 in hex) and 8 arrive before the close. What has come by
    // then counts as the answer, with no failure reported.
    QTest::newRow("chunked cut short by a clean close")
        << answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", "10\r\n1234.5U|") << 0 << close
        << true << u"1234.5U|"_s << int(NotChecked);
    QTest::newRow("delimited by close")
        << answer("HTTP/1.1 200 OK", quotes) << 3 << close << true << text << int(NotChecked);
    // The server keeps the connection open, so the client has to finish on the length alone;
    // waiting for data or a close would run into the timeout of the test.
    QTest::newRow("Content-Length 0") << answer("HTTP/1.1 200 OK\r\nContent-Length: 0") << 0 << keep
                                      << true << QString() << int(StaysOpen);
    // An unusable length is treated as if there were none, so the body runs until the server
    // closes.
    QTest::newRow("negative Content-Length reads to close")
        << answer("HTTP/1.1 200 OK\r\nContent-Length: -1", quotes) << 0 << close << true << text
        << int(NotChecked);
    QTest::newRow("Content-Length not a number reads to close")
        << answer("HTTP/1.1 200 OK\r\nContent-Length: many", quotes) << 0 << close << true << text
        << int(NotChecked);
    // 100 bytes are announced and 16 come. A clean close makes this a success, while a reset in
    // the body, further down, is a failure.
    QTest::newRow("Content-Length longer than the body, clean close")
        << answer("HTTP/1.1 200 OK\r\nContent-Length: 100", quotes) << 0 << close << true << text
        << int(NotChecked);
    QTest::newRow("bytes past Content-Length dropped")
        << answer("HTTP/1.1 200 OK\r\nContent-Length: 4", quotes) << 0 << keep << true << u"1234"_s
        << int(NotChecked);
    // operator<< takes the cell's type from the expression, and it must match the column exactly.
    // Where QT_USE_QSTRINGBUILDER is defined, a sum is a builder object, hence the explicit
    // QByteArray.
    QTest::newRow("100 Continue passed over") << QByteArray(answer("HTTP/1.1 100 Continue") + ok16)
                                              << 1 << keep << true << text << int(StaysOpen);
    QTest::newRow("LF line ends") << QByteArray("HTTP/1.1 200 OK\nContent-Length: 16\n\n" + quotes)
                                  << 0 << keep << true << text << int(StaysOpen);
    QTest::newRow("HTTP/1.0 answer")
        << answer("HTTP/1.0 200 OK", quotes) << 0 << close << true << text << int(NotChecked);
    // Four bytes cannot be a whole gzip stream, whose header alone takes ten. A client that tried
    // to unpack them would fail, so getting the same bytes back shows they were passed through.
    const QByteArray gzipped = QByteArray::fromHex("1f8b0800");
    QTest::newRow("Content-Encoding not undone")
        << answer("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 4", gzipped) << 0
        << keep << true << QString::fromLatin1(gzipped) << int(StaysOpen);
    QTest::newRow("charset GB2312")
        << answer("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=gb2312\r\n"
                  "Content-Length: 10",
                  gb)
        << 0 << keep << true << u"本币金U|1D"_s << int(StaysOpen);
    // Without a charset each byte becomes one character, so the same 10 bytes give 10 characters
    // instead of 7.
    QTest::newRow("same bytes without charset are Latin-1")
        << answer("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 10", gb) << 0
        << keep << true << QString::fromLatin1(gb) << int(StaysOpen);
    // A 204 has no body by definition. The client must report on the head alone, as neither a
    // length nor a close will follow.
    QTest::newRow("204 No Content")
        << answer("HTTP/1.1 204 No Content") << 0 << keep << true << QString() << int(StaysOpen);
    QTest::newRow("201 with Location")
        << answer("HTTP/1.1 201 Created\r\nLocation: /x\r\nContent-Length: 16", quotes) << 0 << keep
        << true << text << int(StaysOpen);
    // The server leaves its end open, so the close that is checked can only be the client's. The
    // value is in capitals because it is matched without regard to case.
    QTest::newRow("Connection: close honoured")
        << answer("HTTP/1.1 200 OK\r\nConnection: CLOSE\r\nContent-Length: 16", quotes) << 0 << keep
        << true << text << int(ClosedByClient);
    QTest::newRow("302") << answer("HTTP/1.1 302 Found\r\nLocation: /y\r\nContent-Length: 16",
                                   quotes)
                         << 0 << keep << false << u"redirect"_s << int(ClosedByClient);
    // A Location header makes a 200 a redirect just as it does a 302, and it is not followed. The
    // 201 above, with the same header, is still a success.
    QTest::newRow("200 with Location")
        << answer("HTTP/1.1 200 OK\r\nLocation: /y\r\nContent-Length: 16", quotes) << 0 << keep
        << false << u"redirect"_s << int(ClosedByClient);
    QTest::newRow("304") << answer("HTTP/1.1 304 Not Modified") << 0 << keep << false
                         << u"HTTP 304"_s << int(ClosedByClient);
    QTest::newRow("404") << answer("HTTP/1.1 404 Not Found\r\nContent-Length: 16", quotes) << 0
                         << keep << false << u"HTTP 404"_s << int(ClosedByClient);
    // No length is given and the server does not close, so waiting for a body would not end. The
    // failure has to be reported from the head.
    QTest::newRow("500, byte by byte") << answer("HTTP/1.1 500 Oops") << 1 << keep << false
                                       << u"HTTP 500"_s << int(ClosedByClient);
    // 100 is passed over, but another informational status ends the fetch, even though a complete
    // 200 comes right behind it.
    QTest::newRow("other informational status")
        << QByteArray(answer("HTTP/1.1 103 Early Hints") + ok16) << 0 << keep << false
        << u"HTTP 103"_s << int(ClosedByClient);
    QTest::newRow("status line without a number")
        << answer("HTTP/1.1 OK") << 0 << keep << false << u"bad response"_s << int(ClosedByClient);
    // With no bytes to send, the answer does not bring about its own end: responses() calls
    // server.end() for the empty rows.
    QTest::newRow("closed before the status line")
        << QByteArray() << 0 << close << false << u"connection closed"_s << int(NotChecked);
    QTest::newRow("reset before the status line")
        << QByteArray() << 0 << reset << false << u"connection reset"_s << int(NotChecked);
    QTest::newRow("reset in the body") << answer("HTTP/1.1 200 OK", quotes) << 0 << reset << false
                                       << u"connection reset"_s << int(NotChecked);
}

void TestFeedClient::responses()
{
    // The local variable hides the helper function answer() for the rest of this test.
    QFETCH(QByteArray, answer);
    QFETCH(int, step);
    QFETCH(AnswerEnd, end);
    QFETCH(bool, ok);
    QFETCH(QString, textOrError);
    QFETCH(int, afterwards);

    if (end == AnswerEnd::Reset && runningUnderWine())
        QSKIP(WineSendsNoReset);
    FeedServer server({{answer, step, end}});
    FeedClient client;
    Reports reports(&client);
    QVERIFY(client.start(server.host()));
    if (answer.isEmpty()) { // a server that ends the connection without a word
        // The request has to be in before the server ends the connection. Otherwise the row could
        // test a failure to connect instead of a loss while waiting for the status line.
        QTRY_COMPARE(server.requestCount(), 1);
        server.end(0, end);
    }
    QTRY_COMPARE(reports.results.size(), 1);
    const FeedResult result = reports.results.at(0);
    QCOMPARE(result.ok, ok);
    QCOMPARE(ok ? result.text : englishText(result.failure), textOrError);
    if (ok)
        QCOMPARE(result.failure.error, FeedError::None);
    // The client closes before it reports, so the server sees the state at once.
    if (afterwards != NotChecked)
        QCOMPARE(server.closedByClient(0), afterwards == ClosedByClient);
}

// Both rows send 2 MiB (2 * 1024 * 1024 = 2097152). In one the size shows only as bytes arrive; in
// the other it is known from the head.
void TestFeedClient::bodyTooLarge_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::newRow("delimited by close") << QByteArray("HTTP/1.1 200 OK\r\n\r\n");
    QTest::newRow("announced length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2097152\r\n\r\n");
}

void TestFeedClient::bodyTooLarge()
{
    QFETCH(QByteArray, head);
    // The server never closes: without the limit the client would keep reading.
    FeedServer server({{head + QByteArray(2 * 1024 * 1024, 'x')}});
    FeedClient client;
    Reports reports(&client);
    QVERIFY(client.start(server.host()));
    QTRY_COMPARE(reports.results.size(), 1);
    QVERIFY(!reports.results.at(0).ok);
    QCOMPARE(englishText(reports.results.at(0).failure), u"body too large"_s);
    // Checked without waiting, because the client has closed the connection by the time it
    // reports.
    QVERIFY(server.closedByClient(0));

    // Exactly the limit is still accepted.
    const QByteArray limit(1024 * 1024, 'y');
    // With no length in the head the close is what ends the body, so this answer needs
    // AnswerEnd::Close. 1048576 bytes are accepted by the same client that has just given up a
    // fetch.
    server.setAnswers({{"HTTP/1.1 200 OK\r\n\r\n" + limit, 0, AnswerEnd::Close}});
    QVERIFY(client.start(server.host()));
    QTRY_COMPARE(reports.results.size(), 2);
    QVERIFY(reports.results.at(1).ok);
    // Each Latin-1 byte becomes one character, so the sizes can be compared; a mismatch then
    // prints two numbers and not a megabyte of text.
    QCOMPARE(reports.results.at(1).text.size(), limit.size());
}

void TestFeedClient::hostileServerIsCutShort_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("repeat"); // sent over and over until the client closes
    QTest::addColumn<FeedFailure>("failure");

    const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The body is complete: the first CR LF after 280.2D belongs to the 16 bytes, the second
    // closes the chunk, and the zero chunk follows. Trailers after it count as header data.
    QTest::newRow("trailers without end")
        << QByteArray(chunkedHead + "10\r\n1234.5U|280.2D\r\n\r\n0\r\n")
        << QByteArray("X-Trailer: 0123456789abcdef\r\n") << FeedFailure {FeedError::HeadTooLarge};
    // An extension is neither header nor body, so neither of those limits grows. What stops it is
    // the cap on everything received.
    QTest::newRow("chunk extension without end")
        << QByteArray(chunkedHead + "10;ext=") << QByteArray(1024, 'x')
        << FeedFailure {FeedError::TooMuchData};
    QTest::newRow("header line without end")
        << QByteArray("HTTP/1.1 200 OK\r\nX-Long: ") << QByteArray(1024, 'a')
        << FeedFailure {FeedError::HeadTooLarge};
    QTest::newRow("header lines without end")
        << QByteArray("HTTP/1.1 200 OK\r\n") << QByteArray("X-Header: 1\r\n")
        << FeedFailure {FeedError::HeadTooLarge};
    // Each 100 is short and complete in itself, so the limit has to add up the heads of one fetch
    // and not start again with each.
    QTest::newRow("100 Continue without end")
        << QByteArray() << QByteArray("HTTP/1.1 100 Continue\r\n\r\n")
        << FeedFailure {FeedError::HeadTooLarge};
    QTest::newRow("body without end")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << QByteArray("1234.5U|280.2D\r\n")
        << FeedFailure {FeedError::BodyTooLarge};
    // 400 in hex is 1024, the size of the piece. 1024 chunks make exactly the 1 MiB that is
    // accepted, and the next one goes over.
    QTest::newRow("chunks without end")
        << chunkedHead << QByteArray("400\r\n" + QByteArray(1024, 'x') + "\r\n")
        << FeedFailure {FeedError::BodyTooLarge};
    // One body byte costs 6 bytes on the wire, so 1 MiB of body would need 6 MiB of traffic. The
    // cap on received bytes is reached first.
    QTest::newRow("small chunks without end")
        << chunkedHead << QByteArray("1\r\nx\r\n") << FeedFailure {FeedError::TooMuchData};
}

void TestFeedClient::hostileServerIsCutShort()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, repeat);
    QFETCH(FeedFailure, failure);
    if (failure.error == FeedError::TooMuchData && runningUnderWine())
        QSKIP("Wine has no SIO_TCP_INFO (WSAIoctl fails with WSAEOPNOTSUPP): the socket's count "
              "of received bytes that this cap reads is not there");

    // The server would send for ever; the client must end the fetch on its own, at once.
    FeedServer server({{start, 0, AnswerEnd::KeepOpen, repeat}});
    FeedClient client;
    Reports reports(&client);
    QVERIFY(client.start(server.host()));
    // Some rows move megabytes before a limit is reached, so the wait is ten seconds here.
    QTRY_COMPARE_WITH_TIMEOUT(reports.results.size(), 1, 10000);
    QCOMPARE(reports.results.at(0).failure, failure);
    // The server is still busy sending when the client closes, so it may need more turns of the
    // event loop to notice.
    QTRY_VERIFY(server.closedByClient(0));
    // What reached the server's side of the connection: the client's few MB, the kernel's
    // buffers and nothing more.
    QVERIFY2(server.bytesSent(0) < 32 * 1024 * 1024,
             qPrintable(QString::number(server.bytesSent(0))));
}

void TestFeedClient::resetRightAfterAccept()
{
    // Depending on how soon the reset arrives, curl reports it as a failed connect or a failed
    // read; either way the user is told the connection was reset.
    if (runningUnderWine())
        QSKIP(WineSendsNoReset);
    FeedServer server({{{}, 0, AnswerEnd::Reset, {}, true}});
    FeedClient client;
    Reports reports(&client);
    // How soon the reset arrives varies from round to round, so one pass could miss one of the two
    // cases. The loop also shows that the same client can start again after a failure.
    for (int i = 0; i < 20; ++i) {
        QVERIFY(client.start(server.host()));
        QTRY_COMPARE(reports.results.size(), i + 1);
        QCOMPARE(reports.results.at(i).failure, FeedFailure {FeedError::Reset});
    }
}

void TestFeedClient::connectionRefused()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    // The port is read while the server still listens. After close() nobody answers there, which
    // is what gets the connection refused.
    const QString host = u"127.0.0.1:%1"_s.arg(closed.serverPort());
    closed.close();
    FeedClient client;
    Reports reports(&client);
    QVERIFY(client.start(host));
    QTRY_COMPARE(reports.results.size(), 1);
    QVERIFY(!reports.results.at(0).ok);
    QCOMPARE(englishText(reports.results.at(0).failure), u"connection refused"_s);
}

void TestFeedClient::badHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("url"); // empty: refused without touching the network

    QTest::newRow("name") << u"portal.example"_s
                          << QByteArray("http://portal.example/wap/txt/zem.txt");
    QTest::newRow("address and port")
        << u"127.0.0.1:8066"_s << QByteArray("http://127.0.0.1:8066/wap/txt/zem.txt");
    QTest::newRow("path in the host") << u"127.0.0.1/x"_s << QByteArray();
    QTest::newRow("user in the host") << u"u@127.0.0.1"_s << QByteArray();
    QTest::newRow("blank") << u"127.0.0.1 "_s << QByteArray();
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("empty port") << u"127.0.0.1:"_s << QByteArray();
    // Ports run from 1 to 65535; this row and the next stand just outside either end.
    QTest::newRow("port 0") << u"127.0.0.1:0"_s << QByteArray();
    QTest::newRow("port too large") << u"127.0.0.1:65536"_s << QByteArray();
    // QString::toInt() accepts a leading plus sign, so a check that relied on it alone would let
    // this one pass.
    QTest::newRow("port with sign") << u"127.0.0.1:+80"_s << QByteArray();
    QTest::newRow("non-ASCII name") << u"金.example"_s << QByteArray();
}

void TestFeedClient::badHost()
{
    QFETCH(QString, host);
    QFETCH(QByteArray, url);
    QCOMPARE(FeedClient::feedUrl(host), url);
    // For a valid host the URL is all there is to test. Starting a fetch would look up a name or
    // connect to a port this test does not own.
    if (!url.isEmpty())
        return;
    FeedClient client;
    Reports reports(&client);
    // start() returns true for a bad host too: the failure comes as a report. A false return is
    // for the case shown in idleConnectionReset.
    QVERIFY(client.start(host));
    QVERIFY(reports.results.isEmpty()); // reported from the event loop, not from start()
    QTRY_COMPARE(reports.results.size(), 1);
    QCOMPARE(englishText(reports.results.at(0).failure), u"bad host"_s);
}

void TestFeedClient::neverAnswers()
{
    FeedServer server({Answer()}); // never answers
    FeedClient client;
    Reports reports(&client);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(5);

    // From the second round on, start() replaces a fetch that is still waiting. The request count
    // shows that the new one has reached the server.
    for (int round = 0; round < 3; ++round) {
        QVERIFY(client.start(server.host()));
        QTRY_COMPARE(server.requestCount(), round + 1);
        // The event loop keeps running while the fetch waits.
        const int before = ticks;
        // Three more ticks of a 5 ms timer can come only from a running event loop, so neither
        // start() nor the waiting fetch blocks it.
        QTRY_VERIFY(ticks >= before + 3);
    }
    QCOMPARE(server.connectionCount(), 3);
    // The old connection must be closed before the new one opens. If the order were reversed, two
    // would be open for a moment and this would be 2.
    QCOMPARE(server.mostOpenAtOnce(), 1);
    QVERIFY(server.closedByClient(0));
    QVERIFY(server.closedByClient(1));
    QVERIFY(!server.closedByClient(2));
    QVERIFY(reports.results.isEmpty());
}

void TestFeedClient::supersededNeverReports()
{
    // The first answer is empty, so the server stays silent until the test sends bytes by hand;
    // the second goes to the fetch that takes over.
    FeedServer server({{}, {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nnewer"}});
    FeedClient client;
    Reports reports(&client);
    QVERIFY(client.start(server.host()));
    QTRY_COMPARE(server.requestCount(), 1);
    // The whole answer reaches the client's socket, but a newer fetch starts before it is read.
    server.send(0, ok16);
    // No event loop runs between the send and this call, so the bytes of the first answer are
    // still unread when its fetch is dropped.
    QVERIFY(client.start(server.host()));
    QTRY_COMPARE(reports.results.size(), 1);
    QCOMPARE(reports.results.at(0).text, u"newer"_s);
    QVERIFY(server.closedByClient(0));

    // Starts in a row, with no event loop between them: only the last one connects and reports.
    server.setAnswers({{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nlast"}});
    for (int i = 0; i < 5; ++i)
        QVERIFY(client.start(server.host()));
    QTRY_COMPARE(reports.results.size(), 2);
    QCOMPARE(reports.results.at(1).text, u"last"_s);
    // One for the fetch that was dropped, one for "newer" and one for the last of the five starts.
    // The connection left open after "newer" is closed and not used again.
    QCOMPARE(server.connectionCount(), 3);
    QCOMPARE(server.mostOpenAtOnce(), 1);

    // A fetch that has completed, with its report on its way to the event loop, is superseded
    // all the same by a start() that comes first.
    server.setAnswers({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nstale"},
                       {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfresh"}});
    // Installed after the earlier reports were delivered, so the first MetaCall it sees belongs to
    // "stale".
    StartOnReport interloper(&client, server.host());
    QVERIFY(client.start(server.host()));
    // A count of 3 with "fresh" in last place means "stale" was not reported, although its event
    // was delivered.
    QTRY_COMPARE(reports.results.size(), 3);
    QVERIFY(interloper.started);
    QCOMPARE(reports.results.at(2).text, u"fresh"_s);
}

void TestFeedClient::responseTimeout()
{
    FeedServer server({Answer()}); // never answers
    FeedClient client;
    // Short enough to run out well within the wait of QTRY_COMPARE below.
    client.setResponseTimeout(100);
    Reports reports(&client);
    QVERIFY(client.start(server.host()));
    QTRY_COMPARE(reports.results.size(), 1);
    QCOMPARE(englishText(reports.results.at(0).failure), u"no answer"_s);
    QVERIFY(server.closedByClient(0));
}

void TestFeedClient::idleConnectionReset_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<AnswerEnd>("serverEnds");
    // Whether the event loop turns between the server's end and the next start(). If it does not,
    // start() itself has to find out about the reset.
    QTest::addColumn<bool>("clientRunsFirst");

    const QByteArray chunkedAnswer
        = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked({quotes});
    QTest::newRow("length-framed, reset") << ok16 << AnswerEnd::Reset << false;
    QTest::newRow("length-framed, reset seen by the client first")
        << ok16 << AnswerEnd::Reset << true;
    QTest::newRow("chunked, reset") << chunkedAnswer << AnswerEnd::Reset << false;
    QTest::newRow("chunked, reset, event loop ran") << chunkedAnswer << AnswerEnd::Reset << true;
    QTest::newRow("length-framed, clean close") << ok16 << AnswerEnd::Close << true;
    QTest::newRow("chunked, clean close") << chunkedAnswer << AnswerEnd::Close << false;
}

void TestFeedClient::idleConnectionReset()
{
    QFETCH(QByteArray, answer);
    QFETCH(AnswerEnd, serverEnds);
    QFETCH(bool, clientRunsFirst);
    if (serverEnds == AnswerEnd::Reset && runningUnderWine())
        QSKIP(WineSendsNoReset);

    FeedServer server({{answer}, {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nnext"}});
    FeedClient client;
    Reports reports(&client);
    QVERIFY(client.start(server.host()));
    QTRY_COMPARE(reports.results.size(), 1);
    QVERIFY(reports.results.at(0).ok);
    QVERIFY(!server.closedByClient(0)); // left open after the success

    server.end(0, serverEnds);
    if (clientRunsFirst) {
        // The reset is already in the client's socket; one turn of the loop lets curl see it.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    const bool reset = serverEnds == AnswerEnd::Reset;
    // start() returns false when the connection kept from the last success has been reset; after a
    // clean close it goes ahead.
    QCOMPARE(client.start(server.host()), !reset);
    if (reset) {
        QCOMPARE(server.connectionCount(), 1); // nothing fetched
        // The refused start() has used up the reset. It makes no report either, so "next" is the
        // second result on both paths.
        QVERIFY(client.start(server.host())); // the next refresh proceeds normally
    }
    QTRY_COMPARE(reports.results.size(), 2);
    QCOMPARE(reports.results.at(1).text, u"next"_s);
    QCOMPARE(server.connectionCount(), 2);
}

void TestFeedClient::destroyAbandons()
{
    FeedServer server({Answer()}); // never answers
    auto *client = new FeedClient;
    QVERIFY(client->start(server.host()));
    QTRY_COMPARE(server.requestCount(), 1);
    delete client;
    // Checked without waiting: the destructor has to close the connection before it returns.
    QVERIFY(server.closedByClient(0));
}

void TestFeedClient::socketsCloseOnExec()
{
#ifdef Q_OS_WIN
    QSKIP("descriptors and close-on-exec are POSIX's; Windows starts programs through the shell");
#else
    FeedServer server({Answer()}); // never answers
    FeedClient client;
    QVERIFY(client.start(server.host()));
    QTRY_COMPARE(server.requestCount(), 1);
    // Qt opens its own sockets close-on-exec; the feed's must be too, so a started companion
    // program does not hold the connection.
    const QDir fds(u"/proc/self/fd"_s);
    int sockets = 0;
    // The entry of a socket is a link whose target is no path in the file system, and QDir lists
    // such links only with QDir::System. The list is complete before the loop begins.
    for (const QString &entry : fds.entryList(QDir::Files | QDir::System)) {
        const int fd = entry.toInt();
        struct stat info = {};
        // The descriptor used to read the directory is in the list but closed by now, so fstat()
        // may fail for an entry; that one is skipped.
        if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        ++sockets;
        QVERIFY2(::fcntl(fd, F_GETFD) & FD_CLOEXEC, qPrintable(u"socket %1"_s.arg(fd)));
    }
    // Without a lower bound the test would also pass if the listing were empty and no socket had
    // been looked at.
    QVERIFY(sockets >= 3); // listener, accepted end, the feed's end
#endif
}

// Makes a main() with a QCoreApplication: there is an event loop, but no display is needed. The
// .moc file is included because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestFeedClient)
#include "tst_feedclient.moc"
