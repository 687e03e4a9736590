#pragma once

#include "ticker/core/pricealerts.h"
#include "ticker/core/tradingsessions.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

class QuoteRecord;

/// How far a quote has moved in its trading day, read from the record.
///
/// The trading day is the one of the session open at the moment asked for; while the market is
/// closed, the one of the session that closed last: after the afternoon close the day just
/// traded, on a Saturday the day the last night session belongs to (Monday's for the renminbi
/// quote, whose trading day begins on Friday evening; Friday's for the US-dollar one). That is
/// the figure the exchange's own boards keep showing until the next session opens.
///
/// The change is taken from the previous trading day's close: the last tick recorded in that
/// day (from its first session's opening up to the current day's). When the program was not
/// running then, it is taken from the first tick of the current day instead. Without any tick
/// of the current day up to the moment asked for, there is no change to tell.
namespace DayChange {

enum class Reference {
    PreviousClose, ///< the previous trading day's last recorded tick
    FirstOfDay, ///< the current trading day's first recorded tick
};

struct Change
{
    QDate tradingDay;
    Reference reference = Reference::PreviousClose;
    double referenceValue = 0;
    QDateTime referenceAt; ///< in UTC
    double value = 0; ///< the latest value of the day
    QDateTime valueAt; ///< in UTC
    double change = 0; ///< value - referenceValue
    double percent = 0; ///< change as a percentage of referenceValue
};

/// The market \a quote follows: the renminbi quote the exchange's, the US-dollar quote the
/// international market's.
TradingSessions::Market marketOf(AlertQuote quote);

/// The trading day whose change is told at \a now (see above).
QDate dayAt(TradingSessions::Market market, const QDateTime &now);

/// The change of \a quote's trading day at \a now, its latest value the last tick of the day in
/// \a record at or before \a now; none without a tick of the day or without a reference.
std::optional<Change> of(const QuoteRecord &record, AlertQuote quote, const QDateTime &now);

/// The tooltip's words for \a change: "今日 +1.25 (+0.19%) 较昨日收盘".
QString describe(const Change &change);

/// While \a market is closed at \a now, "休市，周一 20:00 开盘": when its next session opens,
/// in China Standard Time like the exchange's own notices ("今日", "明日" or the weekday, by
/// the date in CST); empty while it is open.
QString closedText(TradingSessions::Market market, const QDateTime &now);

} // namespace DayChange
