// A thousand refreshes with the ticker's client against a server that answers, sends garbage,
// stalls and resets in turn: afterwards the process must hold the descriptors and threads it
// held before, and every refresh must have ended as its server behaviour calls for.

#include "testsupport/cyclingserver.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Behaviour)

class TestLongRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void descriptorsAndThreadsSteady();
    void everyRefreshEndsAsServed_data();
    void everyRefreshEndsAsServed();
    void serverSawEveryRefresh();

private:
    static constexpr int warmUp = 50;
    static constexpr int refreshes = 1000;
    // Short, so a thousand refreshes take seconds; the ticker's own tick is 2 s.
    static constexpr int stallMs = 20;

    CyclingServer m_server;
    FeedClient m_client;
    RefreshCycle m_cycle {m_client, m_server, stallMs};
    ProcessFigures m_before;
    ProcessFigures m_after;
};

void TestLongRun::initTestCase()
{
    QVERIFY(m_server.isListening());
    // The first refreshes load libraries and fill caches; what counts is what follows.
    m_cycle.run(warmUp);
    QVERIFY(settleConnections(m_server));
    m_before = ProcessFigures::now();
    QVERIFY(m_before.fds > 0);
    QVERIFY(m_before.threads > 0);

    m_cycle.run(refreshes);
    QVERIFY(settleConnections(m_server));
    m_after = ProcessFigures::now();
    QCOMPARE(m_cycle.done(), warmUp + refreshes);
}

void TestLongRun::descriptorsAndThreadsSteady()
{
    QCOMPARE(m_after.fds, m_before.fds);
    QCOMPARE(m_after.threads, m_before.threads);
}

void TestLongRun::everyRefreshEndsAsServed_data()
{
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("proper answer is read in full") << Behaviour::Answer << u"ok"_s;
    QTest::newRow("bytes without a status line fail") << Behaviour::Garbage << u"bad response"_s;
    QTest::newRow("silent server is superseded by the next tick")
        << Behaviour::Stall << u"superseded"_s;
    QTest::newRow("reset fails as a reset") << Behaviour::Reset << u"connection reset"_s;
}

void TestLongRun::everyRefreshEndsAsServed()
{
    QFETCH(Behaviour, behaviour);
    QFETCH(QString, outcome);
    const int started = m_cycle.started(behaviour);
    QVERIFY(started >= (warmUp + refreshes) / 4);
    QCOMPARE(m_cycle.count(behaviour, outcome), started);
}

void TestLongRun::serverSawEveryRefresh()
{
    // One connection per refresh, each with its request: none was skipped or doubled.
    QCOMPARE(m_server.acceptedCount(), m_cycle.done());
    QCOMPARE(m_server.servedCount(), m_cycle.done());
}

QTEST_GUILESS_MAIN(TestLongRun)
#include "tst_longrun.moc"
