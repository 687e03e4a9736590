// The markets' sessions as a table: a second before, at and after each opening and closing,
// the weekend and the Friday night that opens Monday's trading day, the next and previous
// session across a weekend, the sessions between two moments, each day's sessions, the cost of
// a week's sessions, all of it again on a machine in New York.
#include "ticker/core/tradingsessions.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace Qt::StringLiterals;
using TradingSessions::Market;
using TradingSessions::Session;

Q_DECLARE_METATYPE(TradingSessions::Market)

namespace {

// 2027-01-04 is a Monday.
constexpr int kYear = 2027;

/// A moment given in China Standard Time: day 4 is Monday, 9 Saturday, 10 Sunday, 11 Monday.
QDateTime cst(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(kYear, 1, day), QTime(hour, minute, second), QTimeZone(8 * 3600));
}

QDate date(int day)
{
    return {kYear, 1, day};
}

/// The zones the tables run in: the machine's own, and one twelve hours off China's.
const QList<QByteArray> &zones()
{
#ifdef Q_OS_WIN
    static const QList<QByteArray> list {QByteArray(), "EST5EDT"};
#else
    static const QList<QByteArray> list {QByteArray(), "America/New_York"};
#endif
    return list;
}

void setZone(const QByteArray &zone)
{
    if (zone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
#ifdef Q_OS_WIN
    _tzset();
#else
    tzset();
#endif
}

} // namespace

class TestTradingSessions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void sessionAt_data();
    void sessionAt();
    void nextAndPrevious_data();
    void nextAndPrevious();
    void sessionsBetween_data();
    void sessionsBetween();
    void sessionsOf_data();
    void sessionsOf();
    void weekIsCheap();

private:
    /// Sets the row's zone; false (the row skipped) where the system does not follow TZ.
    bool enterZone();
    /// \a moment as the machine's local time, the way the program's callers mostly pass it.
    static QDateTime local(const QDateTime &moment) { return moment.toLocalTime(); }

    QByteArray m_zone;
};

void TestTradingSessions::initTestCase()
{
    m_zone = qgetenv("TZ");
}

void TestTradingSessions::cleanup()
{
    setZone(m_zone);
}

bool TestTradingSessions::enterZone()
{
    QFETCH(QByteArray, zone);
    setZone(zone);
    if (zone.isEmpty())
        return true;
    // New York in January is five hours behind UTC.
    const QDateTime noon(QDate(kYear, 1, 4), QTime(12, 0), Qt::UTC);
    return noon.toLocalTime().offsetFromUtc() == -5 * 3600;
}

void TestTradingSessions::sessionAt_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<Market>("market");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QDateTime>("open"); // invalid: closed
    QTest::addColumn<QDateTime>("close");
    QTest::addColumn<QDate>("tradingDay"); // tradingDay()'s answer

    const Market sh = Market::Shanghai;
    const Market intl = Market::International;
    const QDateTime closed;
    struct Row
    {
        const char *name;
        Market market;
        QDateTime when;
        QDateTime open;
        QDateTime close;
        QDate day;
    };
    // Tuesday evening's night session opens Wednesday's trading day.
    const QDateTime night = cst(5, 20, 0), nightEnd = cst(6, 2, 30);
    const QDateTime morning = cst(6, 9, 0), morningEnd = cst(6, 11, 30);
    const QDateTime afternoon = cst(6, 13, 30), afternoonEnd = cst(6, 15, 30);
    const QDateTime fridayNight = cst(8, 20, 0), fridayNightEnd = cst(9, 2, 30);
    const QDateTime monday = cst(4, 6, 0), mondayEnd = cst(5, 5, 0);
    const QDateTime friday = cst(8, 6, 0), fridayEnd = cst(9, 5, 0);
    const Row rows[] = {
        {"sh before the night", sh, cst(5, 19, 59, 59), closed, closed, date(6)},
        {"sh night opens", sh, night, night, nightEnd, date(6)},
        {"sh night after opening", sh, cst(5, 20, 0, 1), night, nightEnd, date(6)},
        {"sh night past midnight", sh, cst(6, 0, 0), night, nightEnd, date(6)},
        {"sh night before closing", sh, cst(6, 2, 29, 59), night, nightEnd, date(6)},
        {"sh night closes", sh, nightEnd, closed, closed, date(6)},
        {"sh night after closing", sh, cst(6, 2, 30, 1), closed, closed, date(6)},
        {"sh before the morning", sh, cst(6, 8, 59, 59), closed, closed, date(6)},
        {"sh morning opens", sh, morning, morning, morningEnd, date(6)},
        {"sh morning after opening", sh, cst(6, 9, 0, 1), morning, morningEnd, date(6)},
        {"sh morning before closing", sh, cst(6, 11, 29, 59), morning, morningEnd, date(6)},
        {"sh morning closes", sh, morningEnd, closed, closed, date(6)},
        {"sh noon break", sh, cst(6, 12, 30), closed, closed, date(6)},
        {"sh before the afternoon", sh, cst(6, 13, 29, 59), closed, closed, date(6)},
        {"sh afternoon opens", sh, afternoon, afternoon, afternoonEnd, date(6)},
        {"sh afternoon before closing", sh, cst(6, 15, 29, 59), afternoon, afternoonEnd, date(6)},
        {"sh afternoon closes", sh, afternoonEnd, closed, closed, date(7)},
        {"sh evening break", sh, cst(6, 17, 0), closed, closed, date(7)},
        {"sh friday night opens monday", sh, fridayNight, fridayNight, fridayNightEnd, date(11)},
        {"sh saturday 02:29", sh, cst(9, 2, 29), fridayNight, fridayNightEnd, date(11)},
        {"sh saturday 02:29:59", sh, cst(9, 2, 29, 59), fridayNight, fridayNightEnd, date(11)},
        {"sh saturday 02:30", sh, cst(9, 2, 30), closed, closed, date(11)},
        {"sh saturday evening", sh, cst(9, 20, 30), closed, closed, date(11)},
        {"sh no sunday night", sh, cst(10, 20, 30), closed, closed, date(11)},
        {"sh monday before the morning", sh, cst(11, 8, 59, 59), closed, closed, date(11)},
        {"sh monday morning", sh, cst(11, 9, 0), cst(11, 9, 0), cst(11, 11, 30), date(11)},
        {"sh monday night opens tuesday", sh, cst(4, 20, 0), cst(4, 20, 0), cst(5, 2, 30), date(5)},
        {"intl before monday", intl, cst(4, 5, 59, 59), closed, closed, date(4)},
        {"intl monday opens", intl, monday, monday, mondayEnd, date(4)},
        {"intl monday after opening", intl, cst(4, 6, 0, 1), monday, mondayEnd, date(4)},
        {"intl monday past midnight", intl, cst(5, 1, 0), monday, mondayEnd, date(4)},
        {"intl before the break", intl, cst(5, 4, 59, 59), monday, mondayEnd, date(4)},
        {"intl break", intl, mondayEnd, closed, closed, date(5)},
        {"intl break before opening", intl, cst(5, 5, 59, 59), closed, closed, date(5)},
        {"intl tuesday opens", intl, cst(5, 6, 0), cst(5, 6, 0), cst(6, 5, 0), date(5)},
        {"intl saturday 04:59:59", intl, cst(9, 4, 59, 59), friday, fridayEnd, date(8)},
        {"intl saturday 05:00", intl, fridayEnd, closed, closed, date(11)},
        {"intl sunday", intl, cst(10, 23, 0), closed, closed, date(11)},
    };
    for (const QByteArray &zone : zones()) {
        const QByteArray suffix = zone.isEmpty() ? QByteArray() : " in " + zone;
        for (const Row &row : rows) {
            QTest::newRow(QByteArray(row.name + suffix).constData())
                << zone << row.market << row.when << row.open << row.close << row.day;
        }
    }
}

void TestTradingSessions::sessionAt()
{
    if (!enterZone())
        QSKIP("the system does not follow TZ");
    QFETCH(Market, market);
    QFETCH(QDateTime, when);
    QFETCH(QDateTime, open);
    QFETCH(QDateTime, close);
    QFETCH(QDate, tradingDay);

    const std::optional<Session> session = TradingSessions::sessionAt(market, local(when));
    QCOMPARE(session.has_value(), open.isValid());
    if (session) {
        QCOMPARE(session->open, open);
        QCOMPARE(session->close, close);
        QCOMPARE(session->open.timeSpec(), Qt::UTC);
        QCOMPARE(session->tradingDay, tradingDay);
        QVERIFY(session->contains(when));
    }
    QCOMPARE(TradingSessions::tradingDay(market, local(when)), tradingDay);
}

void TestTradingSessions::nextAndPrevious_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<Market>("market");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QDateTime>("nextOpen");
    QTest::addColumn<QDate>("nextDay");
    QTest::addColumn<QDateTime>("previousClose");
    QTest::addColumn<QDate>("previousDay");

    struct Row
    {
        const char *name;
        Market market;
        QDateTime when;
        QDateTime nextOpen;
        QDate nextDay;
        QDateTime previousClose;
        QDate previousDay;
    };
    const Market sh = Market::Shanghai;
    const Market intl = Market::International;
    const Row rows[] = {
        // A session opening at the moment is not the next one; one closing then is the last.
        {"sh at the night's opening", sh, cst(5, 20, 0), cst(6, 9, 0), date(6), cst(5, 15, 30),
         date(5)},
        {"sh at the afternoon's close", sh, cst(8, 15, 30), cst(8, 20, 0), date(11), cst(8, 15, 30),
         date(8)},
        {"sh within the morning", sh, cst(6, 10, 0), cst(6, 13, 30), date(6), cst(6, 2, 30),
         date(6)},
        {"sh saturday", sh, cst(9, 12, 0), cst(11, 9, 0), date(11), cst(9, 2, 30), date(11)},
        {"sh sunday evening", sh, cst(10, 21, 0), cst(11, 9, 0), date(11), cst(9, 2, 30), date(11)},
        {"intl saturday", intl, cst(9, 12, 0), cst(11, 6, 0), date(11), cst(9, 5, 0), date(8)},
        {"intl monday before opening", intl, cst(11, 5, 59, 59), cst(11, 6, 0), date(11),
         cst(9, 5, 0), date(8)},
        {"intl in the break", intl, cst(6, 5, 30), cst(6, 6, 0), date(6), cst(6, 5, 0), date(5)},
    };
    for (const QByteArray &zone : zones()) {
        const QByteArray suffix = zone.isEmpty() ? QByteArray() : " in " + zone;
        for (const Row &row : rows) {
            QTest::newRow(QByteArray(row.name + suffix).constData())
                << zone << row.market << row.when << row.nextOpen << row.nextDay
                << row.previousClose << row.previousDay;
        }
    }
}

void TestTradingSessions::nextAndPrevious()
{
    if (!enterZone())
        QSKIP("the system does not follow TZ");
    QFETCH(Market, market);
    QFETCH(QDateTime, when);
    QFETCH(QDateTime, nextOpen);
    QFETCH(QDate, nextDay);
    QFETCH(QDateTime, previousClose);
    QFETCH(QDate, previousDay);

    const Session next = TradingSessions::nextSession(market, local(when));
    QCOMPARE(next.open, nextOpen);
    QCOMPARE(next.tradingDay, nextDay);
    QVERIFY(next.close > next.open);
    const Session previous = TradingSessions::previousSession(market, local(when));
    QCOMPARE(previous.close, previousClose);
    QCOMPARE(previous.tradingDay, previousDay);
    QVERIFY(previous.open < previous.close);
}

void TestTradingSessions::sessionsBetween_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<Market>("market");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QList<QDateTime>>("opens");
    QTest::addColumn<QList<QDate>>("days");

    struct Row
    {
        const char *name;
        Market market;
        QDateTime from;
        QDateTime to;
        QList<QDateTime> opens;
        QList<QDate> days;
    };
    const Market sh = Market::Shanghai;
    const Market intl = Market::International;
    const Row rows[] = {
        {"sh across the weekend",
         sh,
         cst(8, 12, 0),
         cst(11, 12, 0),
         {cst(8, 13, 30), cst(8, 20, 0), cst(11, 9, 0)},
         {date(8), date(11), date(11)}},
        {"sh within the weekend", sh, cst(9, 2, 30), cst(11, 9, 0), {}, {}},
        // Half-open at both ends: the morning closing at from and the afternoon opening at to
        // are outside.
        {"sh the noon break exactly", sh, cst(6, 11, 30), cst(6, 13, 30), {}, {}},
        {"sh a moment in a session",
         sh,
         cst(6, 10, 0),
         cst(6, 10, 0, 1),
         {cst(6, 9, 0)},
         {date(6)}},
        {"sh empty range", sh, cst(6, 10, 0), cst(6, 10, 0), {}, {}},
        {"intl across the weekend",
         intl,
         cst(8, 12, 0),
         cst(11, 12, 0),
         {cst(8, 6, 0), cst(11, 6, 0)},
         {date(8), date(11)}},
        {"intl a week",
         intl,
         cst(4, 0, 0),
         cst(11, 0, 0),
         {cst(4, 6, 0), cst(5, 6, 0), cst(6, 6, 0), cst(7, 6, 0), cst(8, 6, 0)},
         {date(4), date(5), date(6), date(7), date(8)}},
    };
    for (const QByteArray &zone : zones()) {
        const QByteArray suffix = zone.isEmpty() ? QByteArray() : " in " + zone;
        for (const Row &row : rows) {
            QTest::newRow(QByteArray(row.name + suffix).constData())
                << zone << row.market << row.from << row.to << row.opens << row.days;
        }
    }
}

void TestTradingSessions::sessionsBetween()
{
    if (!enterZone())
        QSKIP("the system does not follow TZ");
    QFETCH(Market, market);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QList<QDateTime>, opens);
    QFETCH(QList<QDate>, days);

    const QList<Session> sessions
        = TradingSessions::sessionsBetween(market, local(from), local(to));
    QList<QDateTime> foundOpens;
    QList<QDate> foundDays;
    for (const Session &session : sessions) {
        foundOpens << session.open;
        foundDays << session.tradingDay;
    }
    QCOMPARE(foundOpens, opens);
    QCOMPARE(foundDays, days);
}

void TestTradingSessions::sessionsOf_data()
{
    QTest::addColumn<Market>("market");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QList<QDateTime>>("bounds"); // open, close, open, close...

    QTest::newRow("sh monday, from friday night")
        << Market::Shanghai << date(11)
        << QList<QDateTime> {cst(8, 20, 0),   cst(9, 2, 30),   cst(11, 9, 0),
                             cst(11, 11, 30), cst(11, 13, 30), cst(11, 15, 30)};
    QTest::newRow("sh wednesday, from tuesday night")
        << Market::Shanghai << date(6)
        << QList<QDateTime> {cst(5, 20, 0),  cst(6, 2, 30),  cst(6, 9, 0),
                             cst(6, 11, 30), cst(6, 13, 30), cst(6, 15, 30)};
    QTest::newRow("sh saturday") << Market::Shanghai << date(9) << QList<QDateTime> {};
    QTest::newRow("sh sunday") << Market::Shanghai << date(10) << QList<QDateTime> {};
    QTest::newRow("intl friday") << Market::International << date(8)
                                 << QList<QDateTime> {cst(8, 6, 0), cst(9, 5, 0)};
    QTest::newRow("intl sunday") << Market::International << date(10) << QList<QDateTime> {};
}

void TestTradingSessions::sessionsOf()
{
    QFETCH(Market, market);
    QFETCH(QDate, day);
    QFETCH(QList<QDateTime>, bounds);

    QList<QDateTime> found;
    for (const Session &session : TradingSessions::sessionsOf(market, day)) {
        QCOMPARE(session.tradingDay, day);
        found << session.open << session.close;
        // Each session is the one open at its own opening, the day's answer to the moment.
        QCOMPARE(TradingSessions::sessionAt(market, session.open), session);
    }
    QCOMPARE(found, bounds);
}

void TestTradingSessions::weekIsCheap()
{
    // The chart asks for five trading days on every open: the table is computed, not scanned.
    const QDateTime from = cst(4, 0, 0), to = cst(11, 0, 0);
    QElapsedTimer timer;
    timer.start();
    qsizetype count = 0;
    for (int i = 0; i < 1000; ++i)
        count += TradingSessions::sessionsBetween(Market::Shanghai, from, to).size();
    // Monday's two day sessions, three for each of Tuesday to Friday, and Friday's night.
    QCOMPARE(count, 1000 * 15);
    QVERIFY2(timer.elapsed() < 250, QByteArray::number(timer.elapsed()).constData());
}

QTEST_GUILESS_MAIN(TestTradingSessions)
#include "tst_tradingsessions.moc"
