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
};

void TestFeedCheck::run_data()
{
    QTest::addColumn<QStringList>("args"); // "HOST" stands for the scripted server
    QTest::addColumn<QByteArray>("answer"); // empty: the server never answers
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errStart");

    const QStringList host {u"HOST"_s};
    const QString unchanged = u"gold: --.--\nsilver: --.--\n"_s;
    QTest::newRow("two fields")
        << host << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n1234.5U|280.2D\r\n")
        << 0 << u"gold: 1234.5↑\nsilver: 280.2↓\n"_s << QString();
    QTest::newRow("GB2312 text printed as UTF-8")
        << host
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=GB2312\r\n\r\n"
                      "\xbd\xf0|\xb1\xbe")
        << 0 << u"gold: 金\nsilver: 本\n"_s << QString();
    QTest::newRow("one field updates gold alone")
        << host << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\na|\n") << 1
        << u"gold: a\nsilver: --.--\n"_s << u"feedcheck: the feed text has fewer"_s;
    QTest::newRow("HTTP failure") << host << QByteArray("HTTP/1.1 404 Not Found\r\n\r\n") << 1
                                  << unchanged << u"feedcheck: HTTP 404"_s;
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
    args.replaceInStrings(u"HOST"_s, server.host());

    // The server lives on this thread's event loop, so the test waits without blocking it.
    QProcess feedcheck;
    QSignalSpy finished(&feedcheck, &QProcess::finished);
    feedcheck.start(QStringLiteral(GOLD_BUILD_DIR "/feedcheck"), args);
    // A program's first start under Wine on a loaded machine can take seconds.
    QVERIFY2(finished.wait(30000), "feedcheck did not finish");
    QCOMPARE(feedcheck.exitStatus(), QProcess::NormalExit);
    QCOMPARE(feedcheck.exitCode(), exitCode);
    QCOMPARE(QString::fromUtf8(feedcheck.readAllStandardOutput()), out);
    const QString err = QString::fromUtf8(feedcheck.readAllStandardError());
    if (errStart.isEmpty()) {
        QCOMPARE(err, QString());
    } else {
        QVERIFY2(err.startsWith(errStart), qPrintable(err));
        QCOMPARE(err.count(u'\n'), 1);
    }
}

QTEST_GUILESS_MAIN(TestFeedCheck)
#include "tst_feedcheck.moc"
