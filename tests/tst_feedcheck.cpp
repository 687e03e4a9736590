/*
 * Starts the built feedcheck program as a separate process and compares its exit code, standard
 * output and error output with what each row expects. The program talks to a scripted server
 * inside the test, either named as its argument or set as its HTTP proxy. Server and test share
 * one thread, so waiting must keep the event loop running: a blocking wait would stop the server
 * from answering. Exit code 0 goes with two fields received, 1 with a feed that failed or fell
 * short, and 2 with wrong arguments.
 */
#include "tests/builddir.h"
#include "testsupport/feedserver.h"

#include <QSignalSpy>
#include <QTest>

#include <QProcess>

using namespace Qt::StringLiterals;

class TestFeedCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void run_data();
    void run();
    void throughTheSystemsProxy_data();
    void throughTheSystemsProxy();
};

void TestFeedCheck::run_data()
{
    QTest::addColumn<QStringList>("args"); // "HOST" stands for the scripted server
    QTest::addColumn<QByteArray>("answer"); // empty: the server never answers
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    // Only the start of the message is fixed; empty means that nothing at all may be written
    // there.
    QTest::addColumn<QString>("errStart");

    const QStringList host {u"HOST"_s};
    const QString unchanged = u"gold: --.--\nsilver: --.--\n"_s;
    // The length counts the final CR LF: 7 + 1 + 6 + 2 = 16. A trailing U or D is printed as an
    // arrow up or down.
    QTest::newRow("two fields")
        << host << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n1234.5U|280.2D\r\n")
        << 0 << u"gold: 1234.5↑\nsilver: 280.2↓\n"_s << QString();
    // No Content-Length here, so the body ends when the server closes the connection.
    QTest::newRow("GB2312 text printed as UTF-8")
        << host
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=GB2312\r\n\r\n"
                      "\xbd\xf0|\xb1\xbe")
        << 0 << u"gold: 金\nsilver: 本\n"_s << QString();
    // The empty text after the bar does not count as a field: gold is updated, silver keeps its
    // dashes, and the run still ends with 1.
    QTest::newRow("one field updates gold alone")
        << host << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\na|\n") << 1
        << u"gold: a\nsilver: --.--\n"_s << u"feedcheck: the feed text has fewer"_s;
    QTest::newRow("HTTP failure") << host << QByteArray("HTTP/1.1 404 Not Found\r\n\r\n") << 1
                                  << unchanged << u"feedcheck: HTTP 404"_s;
    // The program must give up by itself, and sooner than the 30 seconds for which run() waits.
    QTest::newRow("server never answers")
        << host << QByteArray() << 1 << unchanged << u"feedcheck: no answer"_s;
    QTest::newRow("no argument") << QStringList() << QByteArray() << 2 << QString()
                                 << u"usage: feedcheck HOST[:PORT]"_s;
    QTest::newRow("two arguments")
        << QStringList {u"HOST"_s, u"HOST"_s} << QByteArray() << 2 << QString() << u"usage: "_s;
    QTest::newRow("option") << QStringList {u"--help"_s} << QByteArray() << 2 << QString()
                            << u"usage: "_s;
}

void TestFeedCheck::run()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, answer);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, errStart);

    FeedServer server({{answer, 0, AnswerEnd::Close}});
    QVERIFY(server.isListening());
    // Replaces inside every argument, so both of "two arguments" get the address; rows without
    // HOST stay as they are.
    args.replaceInStrings(u"HOST"_s, server.host());

    // The server lives on this thread's event loop, so the test waits without blocking it.
    QProcess feedcheck;
    // Set up before the start, so that even a program that ends at once cannot finish unnoticed.
    QSignalSpy finished(&feedcheck, &QProcess::finished);
    feedcheck.start(builtFile(QStringLiteral("feedcheck")), args);
    // A program's first start under Wine on a loaded machine can take seconds.
    QVERIFY2(finished.wait(30000), "feedcheck did not finish");
    // Checked first, because the exit code means nothing after a crash.
    QCOMPARE(feedcheck.exitStatus(), QProcess::NormalExit);
    QCOMPARE(feedcheck.exitCode(), exitCode);
    QCOMPARE(QString::fromUtf8(feedcheck.readAllStandardOutput()), out);
    const QString err = QString::fromUtf8(feedcheck.readAllStandardError());
    if (errStart.isEmpty()) {
        QCOMPARE(err, QString());
    } else {
        QVERIFY2(err.startsWith(errStart), qPrintable(err));
        // Exactly one line break: the message is a single finished line with nothing after it.
        QCOMPARE(err.count(u'\n'), 1);
    }
}

void TestFeedCheck::throughTheSystemsProxy_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    // Compared in full, unlike \c errStart in run_data().
    QTest::addColumn<QString>("err");

    QTest::newRow("the proxy answers")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n1234.5U|280.2D\r\n") << 0
        << u"gold: 1234.5↑\nsilver: 280.2↓\n"_s << QString();
    QTest::newRow("the proxy refuses the login")
        << QByteArray("HTTP/1.1 407 Login\r\nContent-Length: 0\r\n\r\n") << 1
        << u"gold: --.--\nsilver: --.--\n"_s
        << u"feedcheck: the proxy refused the login (HTTP 407)\n"_s;
}

void TestFeedCheck::throughTheSystemsProxy()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names its proxy in the Internet settings, not in the environment");
#else
    QFETCH(QByteArray, answer);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    FeedServer proxy({{answer, 0, AnswerEnd::Close}});
    QTcpServer closed; // the portal's address: nothing there, only the proxy answers
    // Listening for a moment lets the system pick a free port; once it is closed, a direct
    // connection there is refused, so an answer can only have come through the proxy.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString portal = u"127.0.0.1:%1"_s.arg(closed.serverPort());
    closed.close();

    QProcess feedcheck;
    // A copy of the test's own environment: the proxy is set for the child process alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"http_proxy"_s, u"http://trader:s3cret@"_s + proxy.host());
    feedcheck.setProcessEnvironment(environment);
    QSignalSpy finished(&feedcheck, &QProcess::finished);
    feedcheck.start(builtFile(QStringLiteral("feedcheck")), {portal});
    QVERIFY2(finished.wait(30000), "feedcheck did not finish");
    QCOMPARE(feedcheck.exitCode(), exitCode);
    QCOMPARE(QString::fromUtf8(feedcheck.readAllStandardOutput()), out);
    QCOMPARE(QString::fromUtf8(feedcheck.readAllStandardError()), err);
    // A client sends a proxy the whole address, but a server only the path, so this line shows
    // that the request was made as a proxy request.
    const QByteArray line = "GET http://" + portal.toLatin1() + "/wap/txt/zem.txt";
    QVERIFY(proxy.request(0).startsWith(line));
#endif
}

// No windows are needed, only an event loop for the server and the process, so the test runs
// without a display.
QTEST_GUILESS_MAIN(TestFeedCheck)
#include "tst_feedcheck.moc"
