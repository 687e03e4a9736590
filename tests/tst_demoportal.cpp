// The demo portal server, run as its own process on free ports of 127.0.0.1 and spoken to
// over HTTP: the feed's format and trend letters, the pages, errors and how it ends.

#include "tests/builddir.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

using namespace Qt::StringLiterals;

namespace {

// Shared by the suite's long-running server and the short-lived ones in endsCleanly() and
// refusesToStart().
const QString serverPath = builtFile(QStringLiteral("demoportal"));
// Given to the server as --step-ms, and also the base of the time limits in
// feedTrendFollowsChange(), so the two stay in step.
constexpr int stepMs = 500;
// The limit for a single wait; a helper that waits several times can take longer in total.
constexpr int waitMs = 10'000;

// What is kept of a reply once the reply itself has been let go. A status of 0 means that no HTTP
// status came, and finished stays false when the wait ran out.
struct Fetched
{
    bool finished = false;
    int status = 0;
    QByteArray contentType;
    QByteArray contentLength;
    QByteArray allow;
    QByteArray body;
};

/// Starts the server on free ports and reads the two ports it prints.
bool startServer(QProcess &process, const QStringList &extra, quint16 *portal, quint16 *forum)
{
    // Port 0 lets the system pick a free port, which is why the real numbers have to be read from
    // the output.
    process.start(serverPath,
                  QStringList {u"--portal-port"_s, u"0"_s, u"--forum-port"_s, u"0"_s} + extra);
    if (!process.waitForStarted(waitMs))
        return false;
    static const QRegularExpression line(
        u"^demo (portal|forum) on http://127\\.0\\.0\\.1:(\\d+)/$"_s);
    *portal = *forum = 0;
    QElapsedTimer clock;
    clock.start();
    while ((*portal == 0 || *forum == 0) && clock.elapsed() < waitMs) {
        // canReadLine() comes first because a line may already be buffered, and waiting for
        // further output would then stall. With half a line buffered it is false, and the loop
        // waits for the rest.
        if (!process.canReadLine() && !process.waitForReadyRead(waitMs))
            return false;
        while (process.canReadLine()) {
            const QString text = QString::fromUtf8(process.readLine()).trimmed();
            const QRegularExpressionMatch m = line.match(text);
            if (m.hasMatch())
                *(m.captured(1) == u"portal" ? portal : forum) = quint16(m.captured(2).toUInt());
        }
    }
    // Zero still means "not printed", so one announced port without the other counts as a failed
    // start.
    return *portal != 0 && *forum != 0;
}

} // namespace

// One server process, started in initTestCase(), answers the request tests. They reach it through
// fetch(), which gives a parsed reply, or over a bare socket where the exact bytes or their timing
// matter. endsCleanly() and refusesToStart() run processes of their own, since ending the shared
// one would take it from the tests that follow.
class TestDemoPortal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void feedFormat();
    void feedTrendFollowsChange();
    void pages_data();
    void pages();
    void notFound_data();
    void notFound();
    void headMatchesGet();
    void methodNotAllowed_data();
    void methodNotAllowed();
    void rawRequests_data();
    void rawRequests();
    void incompleteHeadGetsNoAnswer();
    void endsCleanly_data();
    void endsCleanly();
    void refusesToStart_data();
    void refusesToStart();

private:
    Fetched fetch(const QByteArray &verb, quint16 port, const QString &pathAndQuery,
                  const QByteArray &body = {});
    QByteArray exchange(const QByteArray &request);

    QProcess m_server;
    quint16 m_portal = 0;
    quint16 m_forum = 0;
    QNetworkAccessManager m_nam;
};

void TestDemoPortal::initTestCase()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // The build makes the server before this suite; a missing one is a fault, not a skip.
    QVERIFY2(QFileInfo::exists(serverPath), qPrintable(serverPath));
    // --quit-after is a backstop: the server ends even if this suite dies before cleanup.
    QVERIFY(startServer(m_server,
                        {u"--step-ms"_s, QString::number(stepMs), u"--quit-after"_s, u"300"_s},
                        &m_portal, &m_forum));
    QVERIFY(m_portal != m_forum);
}

void TestDemoPortal::cleanupTestCase()
{
    if (m_server.state() != QProcess::NotRunning) {
        // How the server ends by itself is tested in endsCleanly(), so here it is simply killed.
        // The wait lets the QProcess see the end before it is destroyed.
        m_server.kill();
        m_server.waitForFinished(waitMs);
    }
}

// Makes a blocking call of an asynchronous one: the spy's wait() runs the event loop until the
// reply finishes or waitMs has passed. Callers check finished first, since the other fields mean
// little after a timeout.
Fetched TestDemoPortal::fetch(const QByteArray &verb, quint16 port, const QString &pathAndQuery,
                              const QByteArray &body)
{
    // The path is joined directly to the port, so "?zem" gives a URL with a query and an empty
    // path.
    QNetworkRequest request(QUrl(u"http://127.0.0.1:"_s + QString::number(port) + pathAndQuery));
    if (!body.isEmpty())
        request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    QNetworkReply *reply
        = verb == "HEAD" ? m_nam.head(request) : m_nam.sendCustomRequest(request, verb, body);
    QSignalSpy done(reply, &QNetworkReply::finished);
    Fetched f;
    // A reply that is already finished would not signal again, so isFinished() is asked before
    // waiting.
    f.finished = reply->isFinished() || done.wait(waitMs);
    f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    f.contentType = reply->rawHeader("Content-Type");
    f.contentLength = reply->rawHeader("Content-Length");
    f.allow = reply->rawHeader("Allow");
    f.body = reply->readAll();
    // The manager owns the reply and would otherwise keep it until the suite ends.
    reply->deleteLater();
    return f;
}

/// Sends @p request as it is and returns everything the server sends until it closes.
QByteArray TestDemoPortal::exchange(const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_portal);
    // This text fails the callers' checks, which expect the answer to start with "HTTP/1.1", and
    // it shows up in their failure messages.
    if (!socket.waitForConnected(waitMs))
        return "not connected";
    socket.write(request);
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    // The end of the answer is the server closing the connection, not a length. The wait is given
    // what is left of the limit: after 4 seconds it may take 6 more, so the loop as a whole stays
    // near waitMs.
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < waitMs) {
        socket.waitForReadyRead(waitMs - int(clock.elapsed()));
        received += socket.readAll();
    }
    // Picks up what is still buffered if the connection closed without another pass of the loop.
    return received + socket.readAll();
}

void TestDemoPortal::feedFormat()
{
    const Fetched f = fetch("GET", m_portal, u"/wap/txt/zem.txt"_s);
    QVERIFY(f.finished);
    QCOMPARE(f.status, 200);
    QVERIFY2(f.contentType.startsWith("text/plain"), f.contentType.constData());
    // A missing header reads as 0 and so fails against a body that has text.
    QCOMPARE(f.contentLength.toLongLong(), f.body.size());
    // Each quote has exactly two decimals and a letter, and the line ends in CR LF:
    // "780.25U|2410.00D" gives 780.25, U, 2410.00 and D. The quotes move, so the values are
    // checked below against ranges.
    static const QRegularExpression format(
        u"^(\\d+\\.\\d\\d)([RUD])\\|(\\d+\\.\\d\\d)([RUD])\\r\\n$"_s);
    const QRegularExpressionMatch m = format.match(QString::fromLatin1(f.body));
    QVERIFY2(m.hasMatch(), f.body.constData());
    const double rmb = m.captured(1).toDouble();
    const double usd = m.captured(3).toDouble();
    QVERIFY2(rmb >= 600 && rmb <= 1100, f.body.constData());
    QVERIFY2(usd >= 2000 && usd <= 3000, f.body.constData());
}

void TestDemoPortal::feedTrendFollowsChange()
{
    // A field's letter must say which way it moved. Only pairs of fetches made within less
    // than one step are judged: one step may have come between them, but not two.
    static const QRegularExpression format(u"^([\\d.]+)([RUD])\\|([\\d.]+)([RUD])\\r\\n$"_s);
    QElapsedTimer clock;
    clock.start();
    double before[2] = {};
    qint64 beforeAt = -1;
    int judged = 0;
    QStringList faults;
    // Fetches once, compares with the fetch before, and returns true when polling can stop. The
    // macro that polls it may call it again after that, which is harmless because judged does not
    // go down. Faults are collected because a QVERIFY in here would leave the lambda, not the
    // test.
    auto judgeNextFetch = [&] {
        const qint64 at = clock.elapsed();
        const Fetched f = fetch("GET", m_portal, u"/wap/txt/zem.txt"_s);
        const QRegularExpressionMatch m = format.match(QString::fromLatin1(f.body));
        if (!m.hasMatch()) {
            faults << u"unreadable feed: "_s + QString::fromLatin1(f.body);
            return true;
        }
        const double now[2] = {m.captured(1).toDouble(), m.captured(3).toDouble()};
        const QString letter[2] = {m.captured(2), m.captured(4)};
        // The span runs from before the previous request to after this reply, so it covers both
        // fetches whole. The limit is 450 ms of a 500 ms step: a previous start at 1000 with this
        // reply read at 1440 is judged, at 1460 it is not.
        if (beforeAt >= 0 && clock.elapsed() - beforeAt < stepMs * 9 / 10) {
            for (int i = 0; i < 2; ++i) {
                // An unchanged value shows no direction, so its letter is neither judged nor
                // counted.
                if (now[i] == before[i])
                    continue;
                const QString expected = now[i] > before[i] ? u"U"_s : u"D"_s;
                if (letter[i] != expected) {
                    faults << QString::number(before[i], 'f', 2) + u" then "_s
                            + QString::number(now[i], 'f', 2) + letter[i];
                }
                // Counted by field, so one pair of fetches can add two.
                ++judged;
            }
        }
        before[0] = now[0];
        before[1] = now[1];
        // The start of this fetch, not its end, so that the next span includes the time it took.
        beforeAt = at;
        return judged >= 6;
    };
    // 30 steps are 15 seconds. Running out of time fails the test even without a fault, since too
    // few changes were seen to judge.
    QTRY_VERIFY_WITH_TIMEOUT(judgeNextFetch(), 30 * stepMs);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; ")));
}

void TestDemoPortal::pages_data()
{
    QTest::addColumn<bool>("forum");
    QTest::addColumn<QString>("pathAndQuery");
    QTest::addColumn<QString>("mustContain");

    QTest::newRow("home") << false << u"/"_s << u"首页"_s;
    QTest::newRow("home with query") << false << u"/?zem"_s << u"首页"_s;
    // The URL has no path, and the server must still give the home page.
    QTest::newRow("home, query straight after the host") << false << u"?zem"_s << u"首页"_s;
    QTest::newRow("news") << false << u"/tarvo/news.html?zem"_s << u"即时新闻"_s;
    QTest::newRow("gold prices show the quotes")
        << false << u"/html/hjjg.html?zem"_s << u"美元金"_s;
    QTest::newRow("etf holdings") << false << u"/tarvo/etf.html?zem"_s << u"持仓"_s;
    QTest::newRow("gold data") << false << u"/tarvo/shuju.html?zem"_s << u"黄金数据"_s;
    QTest::newRow("account opening") << false << u"/html/hjkh.html?zem"_s << u"开户"_s;
    QTest::newRow("notice") << false << u"/notice.html"_s << u"公告"_s;
    QTest::newRow("forum home") << true << u"/"_s << u"论坛"_s;
    QTest::newRow("forum home with query") << true << u"?zem"_s << u"论坛"_s;
}

void TestDemoPortal::pages()
{
    QFETCH(bool, forum);
    QFETCH(QString, pathAndQuery);
    QFETCH(QString, mustContain);

    const Fetched f = fetch("GET", forum ? m_forum : m_portal, pathAndQuery);
    QVERIFY(f.finished);
    QCOMPARE(f.status, 200);
    QCOMPARE(f.contentType, QByteArray("text/html; charset=utf-8"));
    // Both sides count bytes, not characters: 首页 is two characters but six bytes in UTF-8.
    QCOMPARE(f.contentLength.toLongLong(), f.body.size());
    const QString html = QString::fromUtf8(f.body);
    QVERIFY(html.startsWith(u"<!DOCTYPE html>"));
    QVERIFY(html.endsWith(u"</html>\n"));
    QVERIFY2(html.contains(u"本地演示"), "the page must say it is a local demo");
    QVERIFY2(html.contains(mustContain), qPrintable(mustContain));
}

void TestDemoPortal::notFound_data()
{
    QTest::addColumn<bool>("forum");
    QTest::addColumn<QString>("pathAndQuery");

    // The portal rows are near misses of paths that pages() and feedFormat() get with 200, so
    // matching by prefix or by folder would show up here.
    QTest::newRow("unknown page") << false << u"/nope.html"_s;
    QTest::newRow("folder of a page") << false << u"/tarvo/"_s;
    QTest::newRow("page name without its last letter") << false << u"/html/hjjg.htm?zem"_s;
    QTest::newRow("feed path with a trailing slash") << false << u"/wap/txt/zem.txt/"_s;
    // The same path on the portal's port is the feed, so this row fails if both ports share one
    // set of paths.
    QTest::newRow("forum does not serve the feed") << true << u"/wap/txt/zem.txt"_s;
    QTest::newRow("forum does not serve portal pages") << true << u"/notice.html"_s;
}

void TestDemoPortal::notFound()
{
    QFETCH(bool, forum);
    QFETCH(QString, pathAndQuery);

    const Fetched f = fetch("GET", forum ? m_forum : m_portal, pathAndQuery);
    QVERIFY(f.finished);
    QCOMPARE(f.status, 404);
    QVERIFY(f.contentType.startsWith("text/html"));
    QCOMPARE(f.contentLength.toLongLong(), f.body.size());
}

void TestDemoPortal::headMatchesGet()
{
    // Raw, since a client library would drop a body that came after a HEAD on its own.
    const Fetched get = fetch("GET", m_portal, u"/notice.html"_s);
    QVERIFY(get.finished);
    // exchange() reads until the server closes, so a body sent by mistake would be in the result.
    const QByteArray head = exchange("HEAD /notice.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QVERIFY2(head.startsWith("HTTP/1.1 200 OK\r\n"), head.left(80).constData());
    const QByteArray type = "\r\nContent-Type: " + get.contentType + "\r\n";
    // The length is that of the GET body, although none is sent here. The line ends on both sides
    // make the match exact: 12 would not pass for 123.
    const QByteArray length = "\r\nContent-Length: " + QByteArray::number(get.body.size()) + "\r\n";
    QVERIFY(head.contains(type));
    QVERIFY(head.contains(length));
    // Nothing may follow the blank line that ends the head.
    QVERIFY(head.endsWith("\r\n\r\n"));
}

void TestDemoPortal::methodNotAllowed_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("POST with a form body") << QByteArray("POST") << QByteArray("user=a&pass=b");
    QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("x");
    QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray();
    QTest::newRow("OPTIONS") << QByteArray("OPTIONS") << QByteArray();
}

void TestDemoPortal::methodNotAllowed()
{
    QFETCH(QByteArray, verb);
    QFETCH(QByteArray, body);

    // The feed's path exists, so the refusal can come only from the verb and not from an unknown
    // page.
    const Fetched f = fetch(verb, m_portal, u"/wap/txt/zem.txt"_s, body);
    QVERIFY(f.finished);
    QCOMPARE(f.status, 405);
    QCOMPARE(f.allow, QByteArray("GET, HEAD"));
}

void TestDemoPortal::rawRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    // Compared as a prefix. The 400 and 405 rows stop after the code, which leaves the reason
    // phrase open.
    QTest::addColumn<QByteArray>("statusLine");

    // Left without its closing blank line, so that the padded rows can add a header before ending
    // the head.
    const QByteArray feed = "GET /wap/txt/zem.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    QTest::newRow("HTTP/1.0 request")
        << QByteArray("GET /wap/txt/zem.txt HTTP/1.0\r\n\r\n") << QByteArray("HTTP/1.1 200 OK");
    QTest::newRow("bare LF line ends")
        << QByteArray("GET / HTTP/1.1\nHost: h\n\n") << QByteArray("HTTP/1.1 200 OK");
    QTest::newRow("absolute-form target")
        << QByteArray("GET http://127.0.0.1/html/hjjg.html?zem HTTP/1.1\r\n\r\n")
        << QByteArray("HTTP/1.1 200 OK");
    // These 48 bytes, 7 for the header's name, 16000 of padding and 4 of line ends make 16059,
    // below the limit of 16384. The next row comes to 17059.
    QTest::newRow("head just under 16 KiB") << feed + "X-Pad: " + QByteArray(16'000, 'a')
            + "\r\n\r\n" << QByteArray("HTTP/1.1 200 OK");
    QTest::newRow("head over 16 KiB") << feed + "X-Pad: " + QByteArray(17'000, 'a') + "\r\n\r\n"
                                      << QByteArray("HTTP/1.1 400 ");
    QTest::newRow("no HTTP version") << QByteArray("GET /\r\n\r\n") << QByteArray("HTTP/1.1 400 ");
    QTest::newRow("unknown HTTP version")
        << QByteArray("GET / HTTP/2.0\r\n\r\n") << QByteArray("HTTP/1.1 400 ");
    QTest::newRow("not a request")
        << QByteArray("hello there\r\n\r\n") << QByteArray("HTTP/1.1 400 ");
    QTest::newRow("target without a slash")
        << QByteArray("GET zem.txt HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 400 ");
    // The line is well formed, so it is refused for its method with 405, not as a bad request with
    // 400.
    QTest::newRow("methods are case-sensitive")
        << QByteArray("get / HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 405 ");
}

void TestDemoPortal::rawRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);

    const QByteArray answer = exchange(request);
    QVERIFY2(answer.startsWith(statusLine), answer.left(80).constData());
    // exchange() depends on this: without the close it would wait out its whole time limit.
    QVERIFY(answer.contains("\r\nConnection: close\r\n"));
}

void TestDemoPortal::incompleteHeadGetsNoAnswer()
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_portal);
    QVERIFY(socket.waitForConnected(waitMs));
    socket.write("GET /wap/txt/zem.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    // The bytes must have left the socket's buffer before the silence is timed, or the wait below
    // would prove nothing.
    QVERIFY(socket.waitForBytesWritten(waitMs));
    // Asserts silence for a moment: an answer to half a head would arrive within it.
    QVERIFY(!socket.waitForReadyRead(300));
    // The missing blank line completes the head, so the server must have kept the first part.
    socket.write("\r\n");
    // Waits for the server to close, after which the whole answer is in the socket's buffer and
    // can still be read.
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, waitMs);
    QVERIFY(socket.readAll().startsWith("HTTP/1.1 200 OK\r\n"));
}

enum class Ending { Terminate, Interrupt, QuitAfter };
// Lets Ending be the type of a test data column. The macro has to stand at namespace scope, which
// is why the enum is outside the class.
Q_DECLARE_METATYPE(Ending)

void TestDemoPortal::endsCleanly_data()
{
    QTest::addColumn<Ending>("ending");

    QTest::newRow("SIGTERM") << Ending::Terminate;
#ifdef Q_OS_UNIX
    // Compiled only where the kill() call in endsCleanly() is, so no row is left without its
    // action.
    QTest::newRow("SIGINT") << Ending::Interrupt;
#endif
    QTest::newRow("--quit-after") << Ending::QuitAfter;
}

void TestDemoPortal::endsCleanly()
{
    QFETCH(Ending, ending);

    QProcess process;
    quint16 portal = 0;
    quint16 forum = 0;
    // For the signals the backstop is 60 seconds, well beyond the 10 that the test waits, so an
    // exit in time was caused by the signal and not by the timer.
    const QStringList extra = ending == Ending::QuitAfter
        ? QStringList {u"--quit-after"_s, u"0.5"_s}
        : QStringList {u"--quit-after"_s, u"60"_s};
    // Returns once both ports are printed, so the signal reaches a server that has finished
    // announcing itself.
    QVERIFY(startServer(process, extra, &portal, &forum));
    if (ending == Ending::Terminate)
        process.terminate();
#ifdef Q_OS_UNIX
    if (ending == Ending::Interrupt)
        ::kill(pid_t(process.processId()), SIGINT);
#endif
    QVERIFY(process.waitForFinished(waitMs));
    // A process killed by an unhandled signal is reported as CrashExit, so this shows that the
    // server caught the signal and left by itself.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestDemoPortal::refusesToStart_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    // "BUSY" stands for the port the suite's own server already holds.
    QTest::newRow("port in use") << QStringList {u"--portal-port"_s, u"BUSY"_s, u"--forum-port"_s,
                                                 u"0"_s}
                                 << u"cannot listen on 127.0.0.1:"_s;
    QTest::newRow("port out of range")
        << QStringList {u"--portal-port"_s, u"65536"_s} << u"bad port"_s;
    QTest::newRow("port not a number")
        << QStringList {u"--forum-port"_s, u"http"_s} << u"bad port"_s;
}

void TestDemoPortal::refusesToStart()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);

    // QFETCH made a local copy, so the row is not altered. Rows without the word pass through
    // unchanged.
    args.replaceInStrings(u"BUSY"_s, QString::number(m_portal));
    QProcess process;
    // A server that started after all would quit after 5 seconds, within the 10 waited for, and
    // then fail the checks below instead of leaving a process behind.
    process.start(serverPath, args + QStringList {u"--quit-after"_s, u"5"_s});
    QVERIFY(process.waitForFinished(waitMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY(process.exitCode() != 0);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
    // No port may be announced by a server that refuses to start, as startServer() takes such
    // lines for success.
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

// Provides the event loop that the network classes need, without a display.
QTEST_GUILESS_MAIN(TestDemoPortal)
#include "tst_demoportal.moc"
