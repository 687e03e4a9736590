// The chart window's logic without its widgets: the time axis over open hours only, each
// quote's ticks on it and their reduction to pixel columns, the crosshair's nearest tick, the
// ranges the window offers, and the CSV export.
#include "ticker/core/chartexport.h"
#include "ticker/core/chartseries.h"

#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace Qt::StringLiterals;
using namespace ChartSeries;
using TradingSessions::Market;

Q_DECLARE_METATYPE(std::optional<double>)

namespace {

using Ticks = QList<std::pair<qint64, double>>;

// The C library reads TZ again.
void resetZone()
{
#ifdef Q_OS_WIN
    _tzset();
#else
    tzset();
#endif
}

// A Wednesday, 6 January 2027, in China Standard Time.
QDateTime china(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2027, 1, 6), QTime(hour, minute, second), QTimeZone(8 * 3600));
}

qint64 at(int hour, int minute, int second = 0)
{
    return china(hour, minute, second).toMSecsSinceEpoch();
}

// Two sessions, 10:00-11:30 and 13:30-15:00: three hours open, two closed between.
TimeAxis twoSessions()
{
    return TimeAxis({{at(10, 0), at(11, 30)}, {at(13, 30), at(15, 0)}});
}

// The columns as "x:first/low/high/last", a " |" before each the line does not reach.
QString drawn(const Series &series)
{
    QStringList parts;
    for (const Column &c : series.columns()) {
        const QString text
            = u"%1:%2/%3/%4/%5"_s.arg(c.x).arg(c.first).arg(c.low).arg(c.high).arg(c.last);
        parts << (parts.isEmpty() || c.joined ? text : u"| "_s + text);
    }
    return parts.join(u' ');
}

} // namespace

class TestChartSeries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void positionAcrossClosedHours_data();
    void positionAcrossClosedHours();
    void timeAtSkipsClosedHours_data();
    void timeAtSkipsClosedHours();
    void ticksOnTheAxis();
    void reduction_data();
    void reduction();
    void appendedTicksKeepTheColumns();
    void nearestTick_data();
    void nearestTick();
    void ranges_data();
    void ranges();
    void exportedText();
    void exportFailureTold();
};

void TestChartSeries::positionAcrossClosedHours_data()
{
    QTest::addColumn<qint64>("atMs");
    QTest::addColumn<std::optional<double>>("position");

    QTest::newRow("the first session's open") << at(10, 0) << std::optional(0.0);
    QTest::newRow("within the first session") << at(10, 45) << std::optional(0.25);
    QTest::newRow("the first session's close: closed") << at(11, 30) << std::optional<double>();
    QTest::newRow("inside the closed hours") << at(12, 15) << std::optional<double>();
    QTest::newRow("the second session's open: right after the first's close")
        << at(13, 30) << std::optional(0.5);
    QTest::newRow("within the second session") << at(14, 15) << std::optional(0.75);
    QTest::newRow("the last second") << at(14, 59, 59) << std::optional(1 - 1.0 / 10800);
    QTest::newRow("the end: outside") << at(15, 0) << std::optional<double>();
    QTest::newRow("before the axis") << at(9, 59, 59) << std::optional<double>();
}

void TestChartSeries::positionAcrossClosedHours()
{
    QFETCH(qint64, atMs);
    QFETCH(std::optional<double>, position);
    const std::optional<double> found = twoSessions().position(atMs);
    QCOMPARE(found.has_value(), position.has_value());
    if (position)
        QCOMPARE(*found, *position);
}

void TestChartSeries::timeAtSkipsClosedHours_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<qint64>("atMs");

    QTest::newRow("the start") << 0.0 << at(10, 0);
    QTest::newRow("a quarter") << 0.25 << at(10, 45);
    QTest::newRow("the middle: the second session's open, not the first's close")
        << 0.5 << at(13, 30);
    QTest::newRow("three quarters") << 0.75 << at(14, 15);
    QTest::newRow("the end") << 1.0 << at(15, 0);
    QTest::newRow("past the end: clamped") << 1.5 << at(15, 0);
    QTest::newRow("before the start: clamped") << -0.5 << at(10, 0);
}

void TestChartSeries::timeAtSkipsClosedHours()
{
    QFETCH(double, position);
    QFETCH(qint64, atMs);
    const TimeAxis axis = twoSessions();
    QCOMPARE(axis.openMs(), qint64(3) * 3600 * 1000);
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(axis.timeAt(position), Qt::UTC),
             QDateTime::fromMSecsSinceEpoch(atMs, Qt::UTC));
}

void TestChartSeries::ticksOnTheAxis()
{
    Series series(twoSessions());
    QVERIFY(series.append(at(11, 29, 50), 600));
    // Recorded while the market was closed: the chart leaves it out.
    QVERIFY(!series.append(at(12, 0), 590));
    // Ten seconds of open time after the last: the line runs on across the closed hours.
    QVERIFY(series.append(at(13, 30), 601));
    // Not newer than the last: left out.
    QVERIFY(!series.append(at(13, 30), 700));
    // Two minutes of open time later: the program was not running in between, a gap.
    QVERIFY(series.append(at(13, 32), 605));
    QVERIFY(!series.append(at(15, 0), 610));

    QCOMPARE(series.points().size(), 3);
    QCOMPARE(series.points()[1].joined, true);
    QCOMPARE(series.points()[2].joined, false);
    QCOMPARE(series.high(), std::optional(605.0));
    QCOMPARE(series.low(), std::optional(600.0));
    QCOMPARE(series.last()->value, 605.0);
    QVERIFY(!Series(twoSessions()).high());
}

void TestChartSeries::reduction_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<Ticks>("ticks");
    QTest::addColumn<QString>("drawn");

    // Every 2 s over the first 10 minutes of open time, 600 on a 180-column plot: a minute
    // a column, 30 ticks in each.
    Ticks steady;
    for (int i = 0; i < 300; ++i)
        steady.append({at(10, 0) + i * 2000, 600 + i / 30});
    QTest::newRow("a minute a column: first, low, high and last of each")
        << 180 << steady
        << u"0:600/600/600/600 1:601/601/601/601 2:602/602/602/602 3:603/603/603/603 "
           "4:604/604/604/604 5:605/605/605/605 6:606/606/606/606 7:607/607/607/607 "
           "8:608/608/608/608 9:609/609/609/609"_s;

    // A spike one tick long among 2000 ticks kept in one column: its high and its low stay.
    Ticks spike;
    for (int i = 0; i < 2000; ++i)
        spike.append({at(10, 0) + i * 1000, i == 700 ? 650.0 : i == 1500 ? 550.0 : 600.0});
    QTest::newRow("a high and a low spike kept") << 1 << spike << u"0:600/550/650/600"_s;

    // Across the closed hours the line runs on; a gap in open time breaks it.
    QTest::newRow("joined across closed hours, broken by a gap in open time")
        << 180 << Ticks {{at(11, 29, 50), 600}, {at(13, 30), 601}, {at(14, 40), 602}}
        << u"89:600/600/600/600 90:601/601/601/601 | 160:602/602/602/602"_s;
}

void TestChartSeries::reduction()
{
    QFETCH(int, columns);
    QFETCH(Ticks, ticks);
    QFETCH(QString, drawn);
    Series series(twoSessions());
    for (const auto &[atMs, value] : ticks)
        QVERIFY(series.append(atMs, value));
    series.setColumnCount(columns);
    QCOMPARE(::drawn(series), drawn);
}

void TestChartSeries::appendedTicksKeepTheColumns()
{
    // Ticks appended after the reduction come out as a reduction of all of them would.
    Series appended(twoSessions());
    Series whole(twoSessions());
    appended.setColumnCount(90);
    // A tick a second from 10:00 to 15:00, the closed hours' left out.
    for (int i = 0; i < 18000; ++i) {
        const qint64 atMs = at(10, 0) + i * 1000;
        const double value = 600 + (i * 7919 % 101) / 10.0;
        appended.append(atMs, value);
        whole.append(atMs, value);
    }
    whole.setColumnCount(90);
    QCOMPARE(appended.columns().size(), 90);
    QCOMPARE(appended.columns(), whole.columns());
}

void TestChartSeries::nearestTick_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<qint64>("atMs");

    QTest::newRow("before the first tick") << 0.0 << at(10, 30);
    QTest::newRow("nearer the first") << 0.17 << at(10, 30);
    QTest::newRow("nearer the second") << 0.22 << at(10, 45);
    QTest::newRow("in the closed gap's place: the tick nearest on the axis") << 0.49 << at(11, 25);
    QTest::newRow("just after the gap") << 0.51 << at(13, 35);
    QTest::newRow("past the last tick") << 1.0 << at(13, 35);
}

void TestChartSeries::nearestTick()
{
    QFETCH(double, position);
    QFETCH(qint64, atMs);
    Series series(twoSessions());
    QVERIFY(!series.nearest(position));
    // At positions 1/6, 0.25, 85/180 and 95/180.
    for (const qint64 tick : {at(10, 30), at(10, 45), at(11, 25), at(13, 35)})
        QVERIFY(series.append(tick, double(tick % 1000)));
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(series.nearest(position)->atMs, Qt::UTC),
             QDateTime::fromMSecsSinceEpoch(atMs, Qt::UTC));
}

void TestChartSeries::ranges_data()
{
    QTest::addColumn<int>("market");
    QTest::addColumn<QDateTime>("now");

    // Moments both markets are open on a Wednesday, and one on a Saturday when both are shut.
    for (const Market market : {Market::Shanghai, Market::International}) {
        const QString name = market == Market::Shanghai ? u"Shanghai"_s : u"international"_s;
        QTest::addRow("%s, Wednesday 10:00", qPrintable(name)) << int(market) << china(10, 0);
        QTest::addRow("%s, Wednesday 14:20", qPrintable(name)) << int(market) << china(14, 20);
        QTest::addRow("%s, Saturday noon", qPrintable(name))
            << int(market) << china(12, 0).addDays(3);
    }
}

void TestChartSeries::ranges()
{
    QFETCH(int, market);
    QFETCH(QDateTime, now);
    const auto m = Market(market);
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const bool open = TradingSessions::sessionAt(m, now).has_value();

    // The last hour of open time, up to now while the market is open.
    const TimeAxis hour = TimeAxis::forRange(Range::Hour, m, now);
    QCOMPARE(hour.openMs(), qint64(3600) * 1000);
    QVERIFY(hour.toMs() <= nowMs);
    if (open)
        QCOMPARE(hour.toMs(), nowMs);
    for (const Span &span : hour.spans())
        QVERIFY(TradingSessions::sessionAt(m, QDateTime::fromMSecsSinceEpoch(span.fromMs)));

    // The trading day that is open, or the one that closed last: never one still to come.
    const TimeAxis day = TimeAxis::forRange(Range::Day, m, now);
    QVERIFY(!day.isEmpty());
    QVERIFY(day.fromMs() <= nowMs);
    if (open)
        QVERIFY(day.position(nowMs));
    const QDate tradingDay
        = TradingSessions::tradingDay(m, QDateTime::fromMSecsSinceEpoch(day.fromMs()));
    QCOMPARE(day.spans().size(), TradingSessions::sessionsOf(m, tradingDay).size());

    // Five trading days, the current one last.
    const TimeAxis week = TimeAxis::forRange(Range::Week, m, now);
    QVERIFY(week.spans().size() >= day.spans().size());
    QCOMPARE(week.spans().last(day.spans().size()), day.spans());
    QList<QDate> days;
    for (const Span &span : week.spans()) {
        const QDate of
            = TradingSessions::tradingDay(m, QDateTime::fromMSecsSinceEpoch(span.fromMs));
        if (days.isEmpty() || days.last() != of)
            days << of;
    }
    QCOMPARE(days.size(), 5);
    QCOMPARE(days.last(), tradingDay);
}

void TestChartSeries::exportedText()
{
    // Whatever the machine's zone, the times are China's.
    const QByteArray zone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "America/New_York");
    resetZone();
    const QList<RecordedTick> ticks {
        {QDateTime(QDate(2027, 1, 4), QTime(1, 30, 0), Qt::UTC).toMSecsSinceEpoch(), 612.35,
         2650.4},
        {QDateTime(QDate(2027, 1, 4), QTime(16, 0, 2, 900), Qt::UTC).toMSecsSinceEpoch(),
         std::nullopt, 2651.0},
        {QDateTime(QDate(2027, 1, 4), QTime(16, 0, 4), Qt::UTC).toMSecsSinceEpoch(), 612.5,
         std::nullopt},
    };
    const QByteArray text = ChartExport::csv(ticks);
    if (hadZone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    resetZone();
    QCOMPARE(text,
             "\xEF\xBB\xBF" + u"时间,本币金,美元金"_s.toUtf8()
                 + "\r\n2027-01-04 09:30:00,612.35,2650.4\r\n"
                   "2027-01-05 00:00:02,,2651\r\n"
                   "2027-01-05 00:00:04,612.5,\r\n");
    QCOMPARE(ChartExport::csv({}), "\xEF\xBB\xBF" + u"时间,本币金,美元金"_s.toUtf8() + "\r\n");
}

void TestChartSeries::exportFailureTold()
{
    const QString message = ChartExport::write(u"/nonexistent-folder/quotes.csv"_s, {});
    QVERIFY(message.contains(u"quotes.csv"_s));
}

QTEST_GUILESS_MAIN(TestChartSeries)
#include "tst_chartseries.moc"
