#include "ticker/core/daychange.h"

#include "ticker/core/quoterecord.h"

using namespace Qt::StringLiterals;

namespace DayChange {

using TradingSessions::Market;

Market marketOf(AlertQuote quote)
{
    return quote == AlertQuote::CnyGold ? Market::Shanghai : Market::International;
}

QDate dayAt(Market market, const QDateTime &now)
{
    if (const std::optional<TradingSessions::Session> session
        = TradingSessions::sessionAt(market, now))
        return session->tradingDay;
    return TradingSessions::previousSession(market, now).tradingDay;
}

std::optional<Change> of(const QuoteRecord &record, AlertQuote quote, const QDateTime &now)
{
    const Market market = marketOf(quote);
    const QDate day = dayAt(market, now);
    const QList<TradingSessions::Session> sessions = TradingSessions::sessionsOf(market, day);
    if (sessions.isEmpty())
        return std::nullopt;
    const qint64 dayOpenMs = sessions.first().open.toMSecsSinceEpoch();
    const qint64 nowMs = now.toMSecsSinceEpoch();

    // The latest tick of the day; one recorded before the day opened is yesterday's price.
    const std::optional<RecordedTick> latest = record.lastBefore(quote, nowMs + 1);
    if (!latest || latest->atMs < dayOpenMs)
        return std::nullopt;

    Change change;
    change.tradingDay = day;
    std::optional<RecordedTick> reference = record.lastBefore(quote, dayOpenMs);
    const QList<TradingSessions::Session> previous = TradingSessions::sessionsOf(
        market, TradingSessions::previousSession(market, sessions.first().open).tradingDay);
    // A tick older than the previous trading day closed some day before it: the program was
    // not running through the previous day, and its close is unknown.
    if (reference && !previous.isEmpty()
        && reference->atMs >= previous.first().open.toMSecsSinceEpoch()) {
        change.reference = Reference::PreviousClose;
    } else {
        reference = record.firstFrom(quote, dayOpenMs);
        change.reference = Reference::FirstOfDay;
    }
    // A price of zero is no quote, and no base for a percentage.
    if (!reference || *reference->value(quote) == 0)
        return std::nullopt;

    change.referenceValue = *reference->value(quote);
    change.referenceAt = QDateTime::fromMSecsSinceEpoch(reference->atMs, Qt::UTC);
    change.value = *latest->value(quote);
    change.valueAt = QDateTime::fromMSecsSinceEpoch(latest->atMs, Qt::UTC);
    change.change = change.value - change.referenceValue;
    change.percent = change.change / change.referenceValue * 100;
    return change;
}

QString describe(const Change &change)
{
    // A change that rounds to nothing reads as nothing, not as "-0.00".
    const auto signedNumber = [](double number) {
        const QString text = QString::number(number, 'f', 2);
        if (text == u"0.00"_s || text == u"-0.00"_s)
            return u"0.00"_s;
        return number > 0 ? u"+"_s + text : text;
    };
    const QString reference
        = change.reference == Reference::PreviousClose ? u"较昨日收盘"_s : u"较今日首笔"_s;
    return u"今日 %1 (%2%) %3"_s.arg(signedNumber(change.change), signedNumber(change.percent),
                                     reference);
}

QString closedText(Market market, const QDateTime &now)
{
    if (TradingSessions::sessionAt(market, now))
        return {};
    const QDateTime open = TradingSessions::nextSession(market, now).open;
    // China Standard Time has kept UTC+8 all year for decades: a fixed offset, no zone lookup.
    const QDateTime openCst = open.toOffsetFromUtc(8 * 3600);
    const qint64 days = now.toOffsetFromUtc(8 * 3600).date().daysTo(openCst.date());
    static const QString weekdays[]
        = {u"周一"_s, u"周二"_s, u"周三"_s, u"周四"_s, u"周五"_s, u"周六"_s, u"周日"_s};
    const QString when = days == 0 ? u"今日"_s
        : days == 1                ? u"明日"_s
                                   : weekdays[openCst.date().dayOfWeek() - 1];
    return u"休市，%1 %2 开盘"_s.arg(when, openCst.toString(u"HH:mm"_s));
}

} // namespace DayChange
