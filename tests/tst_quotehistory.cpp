// The quotes' last hour: the ring each quote's points are kept in, its gaps and its window, and
// the change the chart's labels show.
#include "ticker/core/quotechange.h"
#include "ticker/core/quotehistory.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One thing that happens to a series, at a time in seconds from the start of the run.
struct Step
{
    double atSeconds = 0;
    double value = 0;
    bool gap = false;
};

// The shorthands for the two kinds of step keep each data row on a line or two, so a whole run
// reads left to right.
Step point(double atSeconds, double value)
{
    return {atSeconds, value, false};
}

// The zeros are fillers: apply() looks at the flag first and reads neither time nor value of a
// gap.
Step gap()
{
    return {0, 0, true};
}

// The start of the run: 13 May 2024, 14:02:00 UTC.
constexpr qint64 startMs = 1715608920000;
constexpr qint64 minute = 60;

// The cast drops what is below a millisecond, so the rows keep to times of whole milliseconds:
// 10.001 s becomes startMs + 10001.
qint64 ms(double seconds)
{
    return startMs + qint64(seconds * 1000);
}

// Steps go in strictly in list order, not sorted by time, which is what lets a row set the clock
// back.
void apply(QuoteSeries &series, const QList<Step> &steps)
{
    for (const Step &s : steps) {
        if (s.gap)
            series.addGap();
        else
            series.add(ms(s.atSeconds), s.value);
    }
}

// The window's points as "seconds:value", a " |" before each point the line does not reach.
QString drawn(const QuoteSeries &series, const QuoteSeries::Window &w)
{
    QStringList parts;
    // The window is half open: begin is its first point, end is one past its last, and the two are
    // equal when it holds none.
    for (qsizetype i = w.begin; i < w.end; ++i) {
        const QuotePoint &p = series.at(i);
        const QString text
            = QString::number((p.atMs - startMs) / 1000.0) + u':' + QString::number(p.value);
        // The window's first point gets no bar even when it is not joined, as there is nothing
        // before it to be cut off from.
        parts << (i > w.begin && !p.joined ? u"| "_s + text : text);
    }
    return parts.join(u' ');
}

} // namespace

// A test data column stores its values through Qt's meta-type system, so the row type is declared
// to it. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Step)

class TestQuoteHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name ending in _data: that one fills the
    // table, then the test runs once per row.
    void window_data();
    void window();
    void wrapAround_data();
    void wrapAround();
    void fieldWithoutNumberBreaksItsLineOnly();
    void failedRefreshBreaksBothLines();
    void fitsTheMemoryBudget();
    void change_data();
    void change();
};

void TestQuoteHistory::window_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<double>("nowSeconds");
    QTest::addColumn<QString>("points");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("low");

    // An empty window has high and low at 0, not at some extreme left over from a search.
    QTest::newRow("nothing yet") << QList<Step> {} << 10.0 << QString() << 0.0 << 0.0;
    QTest::newRow("a gap alone adds no point")
        << QList<Step> {gap()} << 10.0 << QString() << 0.0 << 0.0;
    QTest::newRow("refreshes every 2 s are joined")
        << QList<Step> {point(0, 1240), point(2, 1241), point(4, 1239.5)} << 4.0
        << u"0:1240 2:1241 4:1239.5"_s << 1241.0 << 1239.5;
    // The gap itself takes no place in the ring. It shows only as the next point not being joined,
    // here the one at 6 s.
    QTest::newRow("a gap breaks the line at the next point")
        << QList<Step> {point(0, 1240), point(2, 1241), gap(), point(6, 1242)} << 6.0
        << u"0:1240 2:1241 | 6:1242"_s << 1242.0 << 1240.0;
    QTest::newRow("failures in a row break it once")
        << QList<Step> {point(0, 1240), gap(), gap(), gap(), point(8, 1241), point(10, 1243)}
        << 10.0 << u"0:1240 | 8:1241 10:1243"_s << 1243.0 << 1240.0;
    QTest::newRow("a gap before the first point changes nothing")
        << QList<Step> {gap(), point(2, 1240), point(4, 1240)} << 4.0 << u"2:1240 4:1240"_s
        << 1240.0 << 1240.0;
    // This row and the next pin the limit from both sides: exactly 10000 ms still joins, 10001 ms
    // does not.
    QTest::newRow("points 10 s apart are still joined")
        << QList<Step> {point(0, 1), point(10, 2)} << 10.0 << u"0:1 10:2"_s << 2.0 << 1.0;
    QTest::newRow("points further apart than 10 s are not")
        << QList<Step> {point(0, 1), point(10.001, 2)} << 11.0 << u"0:1 | 10.001:2"_s << 2.0 << 1.0;
    // Going from 102 s back to 50 s drops the points at 100 and 102, so the times kept never run
    // backwards.
    QTest::newRow("the clock set back starts over")
        << QList<Step> {point(100, 1), point(102, 2), point(50, 3), point(52, 4)} << 52.0
        << u"50:3 52:4"_s << 4.0 << 3.0;
    // Only a step back in time clears the series. An equal time does not, and the two points are
    // joined.
    QTest::newRow("the same time twice is kept")
        << QList<Step> {point(0, 1), point(0, 2)} << 0.0 << u"0:1 0:2"_s << 2.0 << 1.0;

    // The old end of the window is inclusive: at 3600 s the point at 0 s still counts. The bar
    // comes from the two lying an hour apart, far over the 10 s limit.
    QTest::newRow("exactly 60 minutes old is inside")
        << QList<Step> {point(0, 5), point(60 * minute, 7)} << 60.0 * minute << u"0:5 | 3600:7"_s
        << 7.0 << 5.0;
    // Now is 3600.5 s, so the window starts at 0.5 s. The 9 at 0 s falls out and the high is 7,
    // which shows that it is taken over the window and not over all that is kept.
    QTest::newRow("older than 60 minutes is outside, its high too")
        << QList<Step> {point(0, 9), point(1, 5), point(60 * minute + 0.5, 7)}
        << 60.0 * minute + 0.5 << u"1:5 | 3600.5:7"_s << 7.0 << 5.0;
    // Now is ten minutes after the last point, so the window starts at minute 20, not at minute 10
    // as it would if counted from that point.
    QTest::newRow("the window follows the clock passed in")
        << QList<Step> {point(0, 1), point(30 * minute, 2), point(70 * minute, 3)} << 80.0 * minute
        << u"1800:2 | 4200:3"_s << 3.0 << 2.0;
    QTest::newRow("all older than the window")
        << QList<Step> {point(0, 1), point(2, 2)} << 2.0 * 60 * minute << QString() << 0.0 << 0.0;
    // The 30 at 4 s lies after now at 3 s and must not become the high either.
    QTest::newRow("points after now are left out")
        << QList<Step> {point(0, 1), point(2, 2), point(4, 30)} << 3.0 << u"0:1 2:2"_s << 2.0
        << 1.0;
    // The window starts at 2 s. That point was joined to the one at 0 s, now outside, so its flag
    // may still say joined although the line starts there.
    QTest::newRow("the window's first point starts its line")
        << QList<Step> {point(0, 1), point(2, 2), point(4, 3)} << 60.0 * minute + 2 << u"2:2 4:3"_s
        << 3.0 << 2.0;
}

void TestQuoteHistory::window()
{
    QFETCH(QList<Step>, steps);
    QFETCH(double, nowSeconds);
    QFETCH(QString, points);
    QFETCH(double, high);
    QFETCH(double, low);

    QuoteSeries series;
    apply(series, steps);
    const QuoteSeries::Window w = series.window(ms(nowSeconds), QuoteHistory::windowMs);
    QCOMPARE(drawn(series, w), points);
    QCOMPARE(w.isEmpty(), points.isEmpty());
    QCOMPARE(w.high, high);
    QCOMPARE(w.low, low);
    // An empty window has no point at begin or end - 1 to compare with.
    if (!w.isEmpty()) {
        QCOMPARE(w.first, series.at(w.begin).value);
        QCOMPARE(w.last, series.at(w.end - 1).value);
    }
}

void TestQuoteHistory::wrapAround_data()
{
    QTest::addColumn<int>("count");

    QTest::newRow("one short of full") << int(QuoteSeries::capacity - 1);
    QTest::newRow("exactly full") << int(QuoteSeries::capacity);
    QTest::newRow("one over: the oldest dropped") << int(QuoteSeries::capacity + 1);
    // Here the points kept start at refresh capacity + 7, so the oldest sits in the middle of the
    // storage and not at its start.
    QTest::newRow("round the ring twice and more") << int(2 * QuoteSeries::capacity + 7);
}

// A refresh every 2 s, the value counting the refreshes; a gap after every 100th.
void TestQuoteHistory::wrapAround()
{
    QFETCH(int, count);

    QuoteSeries series;
    for (int i = 0; i < count; ++i) {
        series.add(ms(2.0 * i), i);
        // The gap follows refreshes 99, 199 and so on, so the points it leaves unjoined are 100,
        // 200 and so on.
        if (i % 100 == 99)
            series.addGap();
    }
    const int kept = std::min<int>(count, QuoteSeries::capacity);
    QCOMPARE(series.size(), qsizetype(kept));
    for (int k = 0; k < kept; ++k) {
        // Position 0 is the oldest point kept. With one refresh over capacity it holds refresh 1,
        // as refresh 0 was overwritten.
        const int i = count - kept + k;
        const QuotePoint &p = series.at(k);
        QCOMPARE(p.value, double(i));
        QCOMPARE(p.atMs, ms(2.0 * i));
        // Refresh 0 has nothing before it to join. A point whose predecessor was overwritten keeps
        // its flag: refresh 1 stays joined when it becomes the oldest.
        QCOMPARE(p.joined, i > 0 && i % 100 != 0);
    }

    // The ring holds an hour of refreshes: the window at the last one sees all that is kept,
    // and one an hour later still sees the last point alone.
    const qint64 last = ms(2.0 * (count - 1));
    const QuoteSeries::Window all = series.window(last, QuoteHistory::windowMs);
    QCOMPARE(all.begin, qsizetype(0));
    QCOMPARE(all.end, qsizetype(kept));
    QCOMPARE(all.last, double(count - 1));
    // The values rise with each refresh, so the low is the oldest point kept and the high the
    // newest.
    QCOMPARE(all.low, double(count - kept));
    QCOMPARE(all.high, double(count - 1));
    // The last point is then exactly as old as the window is long and just inside. The one before
    // it is 2 s older and outside.
    const QuoteSeries::Window later
        = series.window(last + QuoteHistory::windowMs, QuoteHistory::windowMs);
    QCOMPARE(later.end - later.begin, qsizetype(1));
    QCOMPARE(later.first, double(count - 1));
}

void TestQuoteHistory::fieldWithoutNumberBreaksItsLineOnly()
{
    QuoteHistory history;
    history.succeeded(ms(0), 1240.0, 2860.0);
    // The refresh succeeded, but the renminbi field held no number. That series gets no point at 2
    // s and a break before 4 s, while the dollar series goes on unbroken.
    history.succeeded(ms(2), std::nullopt, 2861.0);
    history.succeeded(ms(4), 1241.0, 2862.0);
    const auto windowOf
        = [](const QuoteSeries &s) { return drawn(s, s.window(ms(4), QuoteHistory::windowMs)); };
    QCOMPARE(windowOf(history.cnyGold()), u"0:1240 | 4:1241"_s);
    QCOMPARE(windowOf(history.usdGold()), u"0:2860 2:2861 4:2862"_s);
}

void TestQuoteHistory::failedRefreshBreaksBothLines()
{
    QuoteHistory history;
    history.succeeded(ms(0), 1240.0, 2860.0);
    // A failure carries no time and no values. It leaves no point at 2 s in either series and
    // breaks both before 4 s.
    history.failed();
    history.succeeded(ms(4), 1241.0, 2862.0);
    history.succeeded(ms(6), 1242.0, 2863.0);
    const auto windowOf
        = [](const QuoteSeries &s) { return drawn(s, s.window(ms(6), QuoteHistory::windowMs)); };
    QCOMPARE(windowOf(history.cnyGold()), u"0:1240 | 4:1241 6:1242"_s);
    QCOMPARE(windowOf(history.usdGold()), u"0:2860 | 4:2862 6:2863"_s);
}

// The whole history is allocated with the strip and never grows; the chart may add at most
// half a megabyte to the program.
void TestQuoteHistory::fitsTheMemoryBudget()
{
    // sizeof counts only what lies inside the object. This lower bound proves that both rings do,
    // since with points on the heap the upper bound below would pass whatever they took.
    QVERIFY(sizeof(QuoteHistory) >= 2 * QuoteSeries::capacity * sizeof(QuotePoint));
    QVERIFY2(sizeof(QuoteHistory) <= 128 * 1024, qPrintable(QString::number(sizeof(QuoteHistory))));
}

void TestQuoteHistory::change_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("text");

    // 1240.50 - 1237.30 is 3.20, and 3.20 / 1237.30 is 0.2586 %, rounded to 0.26. The share is of
    // the first value, not the last.
    QTest::newRow("rise") << 1237.30 << 1240.50 << 1 << u"+3.20 (+0.26%)"_s;
    QTest::newRow("fall") << 2860.37 << 2859.32 << -1 << u"-1.05 (-0.04%)"_s;
    QTest::newRow("unchanged") << 1240.5 << 1240.5 << 0 << u"0.00 (0.00%)"_s;
    // Both values round to 1240.50, so the 0.003 between them counts as no change: direction 0 and
    // no sign.
    QTest::newRow("the same to the cent") << 1240.501 << 1240.504 << 0 << u"0.00 (0.00%)"_s;
    // 0.01 of 2860 is about 0.0003 %, which rounds to 0.00. The sign follows the direction, not
    // the rounded share.
    QTest::newRow("a cent up keeps its sign at 0.00%")
        << 2860.00 << 2860.01 << 1 << u"+0.01 (+0.00%)"_s;
    QTest::newRow("a cent down") << 2860.01 << 2860.00 << -1 << u"-0.01 (-0.00%)"_s;
    QTest::newRow("doubled") << 100.0 << 200.0 << 1 << u"+100.00 (+100.00%)"_s;
    // A share of zero would be a division by zero, so the text leaves out the brackets altogether.
    QTest::newRow("from zero: no share") << 0.0 << 1.5 << 1 << u"+1.50"_s;
}

void TestQuoteHistory::change()
{
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(int, direction);
    QFETCH(QString, text);

    QCOMPARE(QuoteChange::direction(first, last), direction);
    QCOMPARE(QuoteChange::text(first, last), text);
}

// Series and texts need no window, so the suite runs on a QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TestQuoteHistory)
#include "tst_quotehistory.moc"
