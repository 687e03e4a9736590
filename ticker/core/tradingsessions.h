#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>

#include <optional>

/// When the markets the two quotes follow are open. The hours stand in one table, in China
/// Standard Time whatever the machine's time zone; holidays are unknown to the program, so a
/// holiday looks like a trading day whose quotes do not move. Every time given or returned is
/// a moment (a QDateTime in UTC or with an offset; a local time is taken as the moment it names).
namespace TradingSessions {

enum class Market {
    /// The renminbi quote: the exchange's night session, which opens its trading day, and its
    /// two day sessions, Monday to Friday.
    Shanghai,
    /// The US-dollar quote: the international market, about 24 hours on weekdays.
    International,
};

/// One session: open from \a open up to (not including) \a close.
struct Session
{
    QDateTime open; ///< in UTC
    QDateTime close; ///< in UTC
    QDate tradingDay; ///< the trading day it belongs to (a Friday's night session: Monday's)

    bool contains(const QDateTime &when) const { return open <= when && when < close; }
    friend bool operator==(const Session &, const Session &) = default;
};

/// The session of \a market open at \a when; none while the market is closed.
std::optional<Session> sessionAt(Market market, const QDateTime &when);
/// The first session of \a market that opens after \a when.
Session nextSession(Market market, const QDateTime &when);
/// The last session of \a market that closed at or before \a when.
Session previousSession(Market market, const QDateTime &when);
/// The sessions of \a market that overlap [from, to), oldest first.
QList<Session> sessionsBetween(Market market, const QDateTime &from, const QDateTime &to);
/// The trading day \a when belongs to: its session's, or while the market is closed, the next
/// session's.
QDate tradingDay(Market market, const QDateTime &when);
/// The sessions of \a market's trading day \a day, oldest first; none for a day without trading.
QList<Session> sessionsOf(Market market, QDate day);

} // namespace TradingSessions
