/*
 * Checks how QuoteFreshness judges and words the age of the quotes, with made-up times instead of
 * a clock. Each staleness row lists successes and failures; the test replays them in list order on
 * a new object that begins at started(), then asks isStale and toolTip at one chosen moment. Times
 * are milliseconds from that start, so no test waits or depends on when it runs. Reason and
 * duration texts come from static calls, and the dimmed colour is measured against the strip's
 * gradient by the contrast helpers.
 */
#include "ticker/core/freshness.h"

#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(FeedFailure)

namespace {

// One outcome of a refresh, at a time counted from the ticker's start.
struct Event
{
    qint64 atMs = 0;
    bool ok = true;
    FeedFailure failure;
};

Event ok(qint64 atMs)
{
    return {atMs, true, {}};
}

// The status matters to HttpStatus, whose wording carries the number; rows with other errors leave
// it 0.
Event fail(qint64 atMs, FeedError error, int status = 0)
{
    return {atMs, false, {error, status}};
}

// The ticker's start in local time: 13 May 2024, 14:02:00.
QDateTime started()
{
    return QDateTime(QDate(2024, 5, 13), QTime(14, 2, 0));
}

// The tooltip prints wall-clock times, so the expected texts follow from this sum: after(1000) is
// 14:02:01, and after(10 * hour) is 00:02:00 on 14 May.
QDateTime after(qint64 ms)
{
    return started().addMSecs(ms);
}

// Typed qint64 so that an expression such as hour - 1 streams straight into a qint64 column; Qt
// Test demands the column's exact type, hence the qint64(...) around plain numbers in the tables.
constexpr qint64 minute = 60 * 1000;
constexpr qint64 hour = 60 * minute;
constexpr qint64 day = 24 * hour;

// WCAG relative luminance of a 0xRRGGBB colour.
double luminance(quint32 rgb)
{
    const auto channel = [rgb](int shift) {
        const double c = ((rgb >> shift) & 0xFF) / 255.0;
        // Undoes the sRGB gamma: a straight line near black, a power curve above. 10 / 255 is
        // 0.0392 and takes the line, 11 / 255 is 0.0431 and takes the curve.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(16) + 0.7152 * channel(8) + 0.0722 * channel(0);
}

double contrast(quint32 a, quint32 b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Lighter over darker, so the order of the arguments does not matter. The 0.05 keeps black
    // from dividing by zero; the ratio runs from 1 for equal colours to 1.05 / 0.05 = 21 for white
    // on black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Has to stand at global scope, after Event is complete, since the macro specialises a Qt template
// for it.
Q_DECLARE_METATYPE(Event)

class TestFreshness : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void staleness_data();
    void staleness();
    void reasonText_data();
    void reasonText();
    void everyFailureWordedInBothLanguages();
    void durationText_data();
    void durationText();
    void dimmedColourReadable();
};

// One table of every case, read as a whole: longer than a function should be.
void TestFreshness::staleness_data()
{
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<qint64>("nowMs");
    QTest::addColumn<bool>("stale");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("just started") << QList<Event> {} << qint64(0) << false << u"尚未收到行情"_s;
    // The limit itself still counts as fresh: 10000 ms is not stale, 10001 is. Before a first
    // success the age runs from the start.
    QTest::newRow("no quote, exactly 10 s after start")
        << QList<Event> {} << qint64(10000) << false << u"尚未收到行情"_s;
    QTest::newRow("no quote, 10.001 s after start")
        << QList<Event> {} << qint64(10001) << true << u"尚未收到行情"_s;
    // With no quote to show, a failure is named at once, stale or not; once there is a quote, the
    // reason waits for staleness.
    QTest::newRow("no quote, first fetch refused")
        << QList<Event> {fail(100, FeedError::Refused)} << qint64(2000) << false
        << u"尚未收到行情：连接被拒绝"_s;
    QTest::newRow("no quote for a minute, latest failure named")
        << QList<Event> {fail(100, FeedError::Refused), fail(2100, FeedError::HostNotFound)}
        << qint64(minute) << true << u"尚未收到行情：找不到服务器"_s;

    QTest::newRow("exactly 10 s after a success")
        << QList<Event> {ok(1000)} << qint64(11000) << false << u"最后更新 14:02:01"_s;
    QTest::newRow("10.001 s after a success, nothing reported since")
        << QList<Event> {ok(1000)} << qint64(11001) << true
        << u"最后更新 14:02:01\n行情已 10 秒未更新"_s;
    QTest::newRow("failures within 10 s keep the quotes fresh and unexplained")
        << QList<Event> {ok(1000), fail(3000, FeedError::NoAnswer), fail(5000, FeedError::NoAnswer)}
        << qint64(7000) << false << u"最后更新 14:02:01"_s;
    // The age runs from the success, not the failure: 66000 - 1000 = 65000 ms, which is 1 min 5 s.
    QTest::newRow("stale for a minute, refused")
        << QList<Event> {ok(1000), fail(3000, FeedError::Refused)} << qint64(66000) << true
        << u"最后更新 14:02:01\n行情已 1 分 5 秒未更新：连接被拒绝"_s;
    QTest::newRow("latest failure replaces the earlier one")
        << QList<Event> {ok(0), fail(2000, FeedError::Refused),
                         fail(4000, FeedError::HttpStatus, 404)}
        << qint64(20000) << true << u"最后更新 14:02:00\n行情已 20 秒未更新：服务器返回 HTTP 404"_s;
    QTest::newRow("a failure without a reason names none")
        << QList<Event> {ok(0), fail(2000, FeedError::None)} << qint64(12000) << true
        << u"最后更新 14:02:00\n行情已 12 秒未更新"_s;

    QTest::newRow("success after failures clears staleness")
        << QList<Event> {ok(0), fail(2000, FeedError::NoAnswer), fail(4000, FeedError::NoAnswer),
                         ok(30000)}
        << qint64(31000) << false << u"最后更新 14:02:30"_s;
    QTest::newRow("stale again after a success: the old reason is gone")
        << QList<Event> {fail(2000, FeedError::NoAnswer), ok(4000)} << qint64(30000) << true
        << u"最后更新 14:02:04\n行情已 26 秒未更新"_s;
    // Events are weighed by their times, not by call order: the failure at 2000 predates the
    // success at 4000 and adds no reason.
    QTest::newRow("failure reported after a later success is ignored")
        << QList<Event> {ok(4000), fail(2000, FeedError::NoAnswer)} << qint64(30000) << true
        << u"最后更新 14:02:04\n行情已 26 秒未更新"_s;

    QTest::newRow("stale for hours, seconds dropped")
        << QList<Event> {ok(0), fail(2 * hour, FeedError::Reset)}
        << qint64(2 * hour + 3 * minute + 4000) << true
        << u"最后更新 14:02:00\n行情已 2 小时 3 分未更新：连接被重置"_s;
    QTest::newRow("stale since another day: the date is shown")
        << QList<Event> {ok(0)} << qint64(day + 1000) << true
        << u"最后更新 2024-05-13 14:02:00\n行情已 1 天 0 小时未更新"_s;
    // 14:02 plus 10 hours is 00:02 the next day, so the calendar day decides whether the date is
    // shown, not 24 hours of age.
    QTest::newRow("stale across midnight within a day: the date is shown")
        << QList<Event> {ok(0)} << qint64(10 * hour) << true
        << u"最后更新 2024-05-13 14:02:00\n行情已 10 小时 0 分未更新"_s;
    // The age is -60000 ms here; a negative age counts as fresh.
    QTest::newRow("clock set back before the last success")
        << QList<Event> {ok(60000)} << qint64(0) << false << u"最后更新 14:03:00"_s;
}

void TestFreshness::staleness()
{
    QFETCH(QList<Event>, events);
    QFETCH(qint64, nowMs);
    QFETCH(bool, stale);
    QFETCH(QString, toolTip);

    QuoteFreshness freshness(started());
    for (const Event &e : events) {
        if (e.ok)
            freshness.succeeded(after(e.atMs));
        else
            freshness.failed(e.failure, after(e.atMs));
    }
    QCOMPARE(freshness.isStale(after(nowMs)), stale);
    QCOMPARE(freshness.toolTip(after(nowMs)), toolTip);
}

void TestFreshness::reasonText_data()
{
    QTest::addColumn<FeedFailure>("failure");
    QTest::addColumn<QString>("text");

    QTest::newRow("connection refused") << FeedFailure {FeedError::Refused} << u"连接被拒绝"_s;
    QTest::newRow("could not connect")
        << FeedFailure {FeedError::CouldNotConnect} << u"无法连接服务器"_s;
    QTest::newRow("bad response") << FeedFailure {FeedError::BadResponse} << u"服务器应答无效"_s;
    QTest::newRow("connection closed") << FeedFailure {FeedError::Closed} << u"连接被关闭"_s;
    QTest::newRow("no answer") << FeedFailure {FeedError::NoAnswer} << u"服务器无应答"_s;
    QTest::newRow("connection reset") << FeedFailure {FeedError::Reset} << u"连接被重置"_s;
    QTest::newRow("redirect") << FeedFailure {FeedError::Redirect} << u"服务器要求重定向"_s;
    QTest::newRow("too few fields")
        << FeedFailure {FeedError::TooFewFields} << u"行情数据字段不足"_s;
    QTest::newRow("body too large") << FeedFailure {FeedError::BodyTooLarge} << u"行情数据过长"_s;
    QTest::newRow("host not found") << FeedFailure {FeedError::HostNotFound} << u"找不到服务器"_s;
    QTest::newRow("connection timed out")
        << FeedFailure {FeedError::ConnectTimeout} << u"连接超时"_s;
    QTest::newRow("HTTP status keeps its number")
        << FeedFailure {FeedError::HttpStatus, 503} << u"服务器返回 HTTP 503"_s;
    QTest::newRow("no failure, nothing to say") << FeedFailure {} << QString();
}

void TestFreshness::reasonText()
{
    QFETCH(FeedFailure, failure);
    QFETCH(QString, text);

    QCOMPARE(QuoteFreshness::reasonText(failure), text);
}

void TestFreshness::everyFailureWordedInBothLanguages()
{
    // The tooltip never shows an English reason or a bare code, and feedcheck has words too.
    for (int e = int(FeedError::BadHost); e <= int(FeedError::TooFewFields); ++e) {
        // Walks the enum by number, so a kind added outside BadHost to TooFewFields goes
        // unchecked. The 404 gives HttpStatus a number to show.
        const FeedFailure failure {FeedError(e), 404};
        const QString text = QuoteFreshness::reasonText(failure);
        QVERIFY2(!text.isEmpty(), qPrintable(englishText(failure)));
        QVERIFY2(!englishText(failure).isEmpty(), qPrintable(text));
        QVERIFY2(text != englishText(failure), qPrintable(text));
        // front() needs a non-empty text, which the first check ensures by leaving the function on
        // failure. Latin letters lie far below 0x3000.
        QVERIFY2(text.front().unicode() >= 0x3000, qPrintable(text)); // begins in Chinese
    }
}

void TestFreshness::durationText_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");

    // Durations are cut off, not rounded, and from a minute up the two largest units are shown, a
    // zero included.
    QTest::newRow("just under a minute") << qint64(59999) << u"59 秒"_s;
    QTest::newRow("a minute") << minute << u"1 分 0 秒"_s;
    QTest::newRow("just under an hour") << hour - 1 << u"59 分 59 秒"_s;
    QTest::newRow("an hour") << hour << u"1 小时 0 分"_s;
    QTest::newRow("just under a day") << day - 1 << u"23 小时 59 分"_s;
    QTest::newRow("two days and three hours")
        << 2 * day + 3 * hour + 59 * minute << u"2 天 3 小时"_s;
}

void TestFreshness::durationText()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);

    QCOMPARE(QuoteFreshness::durationText(ms), text);
}

// The quote labels cover rows 8 to 22 of the strip, whose background runs from #A1CEEF (row 0)
// to #1E5085 (row 30). Stale quotes must stay legible there and still look unlike fresh ones.
void TestFreshness::dimmedColourReadable()
{
    constexpr quint32 fresh = 0xFDFDFD;
    constexpr quint32 dimmed = QuoteFreshness::dimmedRgb;
    constexpr quint32 top = 0xA1CEEF;
    constexpr quint32 bottom = 0x1E5085;

    for (int row = 8; row <= 22; ++row) {
        quint32 background = 0;
        for (int shift : {16, 8, 0}) {
            // Signed, since each channel falls towards the bottom: red at row 8 is 161 + (30 -
            // 161) * 8 / 30.0 = 126.07, rounded to 126.
            const int a = (top >> shift) & 0xFF;
            const int b = (bottom >> shift) & 0xFF;
            background |= quint32(std::lround(a + (b - a) * row / 30.0)) << shift;
        }
        QVERIFY2(contrast(dimmed, background) >= 1.5,
                 qPrintable(u"row %1: contrast %2"_s.arg(row).arg(contrast(dimmed, background))));
        // Legible is not enough: fresh text must stand out more in each row, or the dimming would
        // go unnoticed.
        QVERIFY(contrast(dimmed, background) < contrast(fresh, background));
    }
    QVERIFY(contrast(fresh, dimmed) >= 1.4);
}

QTEST_GUILESS_MAIN(TestFreshness)
#include "tst_freshness.moc"
