// The trading day's change read from the record, as a table: the previous day's close in each
// part of the day and while the market is closed, the day's first tick when the previous day
// was not recorded, no change without a tick of the day; then the tooltip's words for a change
// and for a closed market.
#include "ticker/core/daychange.h"
#include "ticker/core/quoterecord.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cmath>

using namespace Qt::StringLiterals;
using DayChange::Reference;
using TradingSessions::Market;

Q_DECLARE_METATYPE(AlertQuote)
Q_DECLARE_METATYPE(TradingSessions::Market)
Q_DECLARE_METATYPE(DayChange::Reference)

namespace {

/// A moment in China Standard Time in January 2027: day 4 is a Monday, 8 a Friday, 9 a Saturday.
QDateTime cst(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2027, 1, day), QTime(hour, minute, second), QTimeZone(8 * 3600));
}

/// A tick of renminbi gold alone (\a usd zero: none), or of both.
RecordedTick tick(const QDateTime &at, double cny, double usd = 0)
{
    RecordedTick t;
    t.atMs = at.toMSecsSinceEpoch();
    if (cny != 0)
        t.cnyGold = cny;
    if (usd != 0)
        t.usdGold = usd;
    return t;
}

} // namespace

class TestDayChange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void change_data();
    void change();
    void describe_data();
    void describe();
    void closedText_data();
    void closedText();
};

void TestDayChange::change_data()
{
    QTest::addColumn<QList<RecordedTick>>("ticks");
    QTest::addColumn<AlertQuote>("quote");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("told");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<Reference>("reference");
    QTest::addColumn<double>("referenceValue");
    QTest::addColumn<QDateTime>("referenceAt");
    QTest::addColumn<double>("value");

    const AlertQuote cny = AlertQuote::CnyGold;
    const AlertQuote usd = AlertQuote::UsdGold;
    const Reference close = Reference::PreviousClose;
    const Reference first = Reference::FirstOfDay;
    const QDate none;
    // Tuesday's afternoon, Wednesday's night session (Tuesday evening) and morning.
    const QList<RecordedTick> week {tick(cst(5, 15, 29), 600), tick(cst(5, 20, 5), 602),
                                    tick(cst(6, 10, 0), 606)};
    const QDate wednesday(2027, 1, 6);

    QTest::newRow("in the morning, from the previous close")
        << week << cny << cst(6, 10, 1) << true << wednesday << close << 600.0 << cst(5, 15, 29)
        << 606.0;
    QTest::newRow("in the night session that opened the day")
        << week << cny << cst(5, 20, 6) << true << wednesday << close << 600.0 << cst(5, 15, 29)
        << 602.0;
    QTest::newRow("the tick at the moment counts")
        << week << cny << cst(6, 10, 0) << true << wednesday << close << 600.0 << cst(5, 15, 29)
        << 606.0;
    QTest::newRow("in the noon break, still the day's")
        << week << cny << cst(6, 12, 0) << true << wednesday << close << 600.0 << cst(5, 15, 29)
        << 606.0;
    QTest::newRow("after the close, the day just traded")
        << week << cny << cst(6, 17, 0) << true << wednesday << close << 600.0 << cst(5, 15, 29)
        << 606.0;
    // The ticks after the close, while the market was shut, are still the day's close.
    QTest::newRow("the last tick before the day opened")
        << (QList<RecordedTick>(week) << tick(cst(5, 19, 59, 59), 601)) << cny << cst(6, 10, 1)
        << true << wednesday << close << 601.0 << cst(5, 19, 59, 59) << 606.0;
    QTest::newRow("the previous day unrecorded: the first of the day")
        << week.mid(1) << cny << cst(6, 10, 1) << true << wednesday << first << 602.0
        << cst(5, 20, 5) << 606.0;
    // Monday's tick is older than Tuesday's trading day, which began on Monday evening.
    QTest::newRow("a close from before the previous day")
        << (QList<RecordedTick>(week.mid(1)) << tick(cst(4, 10, 0), 590)) << cny << cst(6, 10, 1)
        << true << wednesday << first << 602.0 << cst(5, 20, 5) << 606.0;
    QTest::newRow("the other quote's ticks do not count")
        << (QList<RecordedTick>(week.mid(1)) << tick(cst(5, 15, 0), 0, 2000)) << cny
        << cst(6, 10, 1) << true << wednesday << first << 602.0 << cst(5, 20, 5) << 606.0;
    QTest::newRow("no tick of the day yet") << week.mid(0, 1) << cny << cst(6, 10, 1) << false
                                            << none << close << 0.0 << QDateTime() << 0.0;
    QTest::newRow("the day's first tick still to come")
        << week << cny << cst(5, 20, 1) << false << none << close << 0.0 << QDateTime() << 0.0;
    QTest::newRow("an empty record") << QList<RecordedTick>() << cny << cst(6, 10, 1) << false
                                     << none << close << 0.0 << QDateTime() << 0.0;

    // On a Saturday the renminbi quote's day is Monday's, which Friday's night session opened.
    const QList<RecordedTick> friday {tick(cst(8, 15, 29), 610, 2010), tick(cst(8, 23, 0), 612),
                                      tick(cst(9, 2, 29), 615, 2020)};
    const QDate monday(2027, 1, 11);
    QTest::newRow("saturday: monday's day from friday's close")
        << friday << cny << cst(9, 12, 0) << true << monday << close << 610.0 << cst(8, 15, 29)
        << 615.0;
    QTest::newRow("sunday evening, no night session")
        << friday << cny << cst(10, 21, 0) << true << monday << close << 610.0 << cst(8, 15, 29)
        << 615.0;
    // The international day: Friday 06:00 to Saturday 05:00.
    const QList<RecordedTick> dollars {tick(cst(8, 5, 30), 0, 2000), tick(cst(8, 12, 0), 0, 2010),
                                       tick(cst(9, 4, 59), 0, 2020), tick(cst(10, 12, 0), 0, 2020)};
    const QDate fridayDay(2027, 1, 8);
    QTest::newRow("saturday: friday's day from thursday's close")
        << dollars << usd << cst(9, 12, 0) << true << fridayDay << close << 2000.0 << cst(8, 5, 30)
        << 2020.0;
    QTest::newRow("monday before the opening, still friday's")
        << dollars << usd << cst(11, 5, 59) << true << fridayDay << close << 2000.0 << cst(8, 5, 30)
        << 2020.0;
    QTest::newRow("monday after the opening, from the weekend's last")
        << (QList<RecordedTick>(dollars) << tick(cst(11, 6, 30), 0, 2030)) << usd << cst(11, 7, 0)
        << true << monday << close << 2020.0 << cst(10, 12, 0) << 2030.0;
}

void TestDayChange::change()
{
    QFETCH(QList<RecordedTick>, ticks);
    QFETCH(AlertQuote, quote);
    QFETCH(QDateTime, now);
    QFETCH(bool, told);

    // Through the record's own API on a fresh file, so that it holds for any way it is kept.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QuoteRecord record(folder.filePath(u"GoldHistory.db"_s));
    std::sort(ticks.begin(), ticks.end(),
              [](const RecordedTick &a, const RecordedTick &b) { return a.atMs < b.atMs; });
    for (const RecordedTick &t : std::as_const(ticks))
        record.add(t);

    const std::optional<DayChange::Change> change = DayChange::of(record, quote, now);
    QCOMPARE(change.has_value(), told);
    if (!change)
        return;
    QFETCH(QDate, day);
    QFETCH(Reference, reference);
    QFETCH(double, referenceValue);
    QFETCH(QDateTime, referenceAt);
    QFETCH(double, value);
    QCOMPARE(change->tradingDay, day);
    QCOMPARE(change->reference, reference);
    QCOMPARE(change->referenceValue, referenceValue);
    QCOMPARE(change->referenceAt, referenceAt);
    QCOMPARE(change->value, value);
    QCOMPARE(change->change, value - referenceValue);
    QVERIFY(std::abs(change->percent - (value - referenceValue) / referenceValue * 100) < 1e-9);
}

void TestDayChange::describe_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<Reference>("reference");
    QTest::addColumn<QString>("text");

    QTest::newRow("a rise") << 650.0 << 651.25 << Reference::PreviousClose
                            << u"今日 +1.25 (+0.19%) 较昨日收盘"_s;
    QTest::newRow("a fall") << 2000.0 << 1996.9 << Reference::FirstOfDay
                            << u"今日 -3.10 (-0.15%) 较今日首笔"_s;
    QTest::newRow("unmoved") << 650.0 << 650.0 << Reference::PreviousClose
                             << u"今日 0.00 (0.00%) 较昨日收盘"_s;
    QTest::newRow("a fall too small to show")
        << 650.0 << 649.999 << Reference::PreviousClose << u"今日 0.00 (0.00%) 较昨日收盘"_s;
}

void TestDayChange::describe()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(Reference, reference);
    QFETCH(QString, text);

    DayChange::Change change;
    change.reference = reference;
    change.referenceValue = from;
    change.value = to;
    change.change = to - from;
    change.percent = (to - from) / from * 100;
    QCOMPARE(DayChange::describe(change), text);
}

void TestDayChange::closedText_data()
{
    QTest::addColumn<Market>("market");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");

    const Market sh = Market::Shanghai;
    const Market intl = Market::International;
    QTest::newRow("sh open") << sh << cst(6, 10, 0) << QString();
    QTest::newRow("sh in the night session") << sh << cst(6, 1, 0) << QString();
    QTest::newRow("sh after the night") << sh << cst(6, 2, 30) << u"休市，今日 09:00 开盘"_s;
    QTest::newRow("sh after the close") << sh << cst(8, 16, 0) << u"休市，今日 20:00 开盘"_s;
    QTest::newRow("sh saturday") << sh << cst(9, 12, 0) << u"休市，周一 09:00 开盘"_s;
    QTest::newRow("sh sunday") << sh << cst(10, 12, 0) << u"休市，明日 09:00 开盘"_s;
    QTest::newRow("intl open") << intl << cst(8, 23, 0) << QString();
    QTest::newRow("intl in the break") << intl << cst(6, 5, 30) << u"休市，今日 06:00 开盘"_s;
    QTest::newRow("intl saturday") << intl << cst(9, 5, 0) << u"休市，周一 06:00 开盘"_s;
    // The day is China's: by the UTC date the opening (Sunday 22:00 UTC) would be "today".
    QTest::newRow("intl sunday night") << intl << cst(10, 23, 0) << u"休市，明日 06:00 开盘"_s;
}

void TestDayChange::closedText()
{
    QFETCH(Market, market);
    QFETCH(QDateTime, now);
    QFETCH(QString, text);

    QCOMPARE(DayChange::closedText(market, now), text);
    // The same moment named in UTC or local time reads the same: the text is in CST.
    QCOMPARE(DayChange::closedText(market, now.toUTC()), text);
    QCOMPARE(DayChange::closedText(market, now.toLocalTime()), text);
}

QTEST_GUILESS_MAIN(TestDayChange)
#include "tst_daychange.moc"
