#include "ticker/core/tradingsessions.h"

#include <algorithm>
#include <array>

namespace TradingSessions {

namespace {

constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
/// China Standard Time is UTC+8 all year: the table is kept in it and turned into moments by
/// arithmetic alone, so the machine's time zone never enters.
constexpr qint64 kCstOffset = 8 * kHour;
/// The epoch's Julian day.
constexpr qint64 kEpochJulianDay = 2440588;
/// A trading day's sessions open at most three calendar days before it (Monday's night session,
/// on Friday) and close at most the morning after it (kept at two for margin): the trading days
/// whose sessions may hold a moment lie within this reach of its date.
constexpr int kReachBefore = 3;
constexpr int kReachAfter = 2;

/// One session of a trading day, as times from the trading day's midnight in CST (negative:
/// on a calendar day before it).
struct Hours
{
    qint64 openMs;
    qint64 closeMs;
};

// The Shanghai Gold Exchange: the night session from 20:00 of the calendar day before (Friday
// for Monday) to 02:30, then 09:00-11:30 and 13:30-15:30. Monday's night session is moved two
// days further back by appendSessions().
constexpr Hours kShanghaiNight {20 * kHour - kDay, 26 * kHour + 30 * kMinute - kDay};
constexpr std::array<Hours, 2> kShanghaiDay {{
    {9 * kHour, 11 * kHour + 30 * kMinute},
    {13 * kHour + 30 * kMinute, 15 * kHour + 30 * kMinute},
}};
// The international market, simplified to one fixed table in CST: 06:00 to 05:00 of the next
// morning, Monday to Friday (Monday 06:00 to Saturday 05:00 with an hour's break each morning).
// These are the hours while US daylight saving is in force; in the northern winter the real
// market opens and closes an hour later, which the table ignores.
constexpr Hours kInternational {6 * kHour, 29 * kHour};

qint64 midnightMs(QDate day)
{
    // A CST midnight is 8 hours before the UTC one of the same date.
    return (day.toJulianDay() - kEpochJulianDay) * kDay - kCstOffset;
}

QDate cstDate(qint64 msSinceEpoch)
{
    const qint64 cst = msSinceEpoch + kCstOffset;
    // Floor division: moments before 1970 fall on the day before, not after.
    const qint64 days = cst >= 0 ? cst / kDay : -((-cst + kDay - 1) / kDay);
    return QDate::fromJulianDay(kEpochJulianDay + days);
}

bool isTradingDay(QDate day)
{
    return day.isValid() && day.dayOfWeek() <= 5;
}

QDateTime moment(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC);
}

void appendSessions(Market market, QDate day, QList<Session> &sessions)
{
    if (!isTradingDay(day))
        return;
    const qint64 midnight = midnightMs(day);
    const auto add = [&](Hours hours, qint64 shiftMs) {
        sessions.append({moment(midnight + hours.openMs + shiftMs),
                         moment(midnight + hours.closeMs + shiftMs), day});
    };
    if (market == Market::International) {
        add(kInternational, 0);
        return;
    }
    // Monday's night session is Friday's evening, two calendar days further back.
    add(kShanghaiNight, day.dayOfWeek() == 1 ? -2 * kDay : 0);
    for (const Hours &hours : kShanghaiDay)
        add(hours, 0);
}

/// The sessions of the trading days from \a first to \a last, oldest first (the table's order
/// of trading days is also the order of their sessions).
QList<Session> sessionsOfDays(Market market, QDate first, QDate last)
{
    QList<Session> sessions;
    sessions.reserve(int(first.daysTo(last) + 1) * 3);
    for (QDate day = first; day <= last; day = day.addDays(1))
        appendSessions(market, day, sessions);
    return sessions;
}

/// The sessions of the days around \a whenMs, among them the ones just before and just after
/// it: the longest closure, a weekend, is shorter than the reach either way.
QList<Session> sessionsAround(Market market, qint64 whenMs)
{
    const QDate day = cstDate(whenMs);
    return sessionsOfDays(market, day.addDays(-kReachAfter - 3), day.addDays(kReachBefore + 2));
}

} // namespace

std::optional<Session> sessionAt(Market market, const QDateTime &when)
{
    if (!when.isValid())
        return std::nullopt;
    const QDateTime at = moment(when.toMSecsSinceEpoch());
    const QDate day = cstDate(when.toMSecsSinceEpoch());
    for (const Session &session :
         sessionsOfDays(market, day.addDays(-kReachAfter), day.addDays(kReachBefore))) {
        if (session.contains(at))
            return session;
    }
    return std::nullopt;
}

Session nextSession(Market market, const QDateTime &when)
{
    if (!when.isValid())
        return {};
    const QList<Session> sessions = sessionsAround(market, when.toMSecsSinceEpoch());
    const auto found = std::find_if(sessions.cbegin(), sessions.cend(),
                                    [&](const Session &session) { return session.open > when; });
    return found != sessions.cend() ? *found : Session {};
}

Session previousSession(Market market, const QDateTime &when)
{
    if (!when.isValid())
        return {};
    const QList<Session> sessions = sessionsAround(market, when.toMSecsSinceEpoch());
    const auto found = std::find_if(sessions.crbegin(), sessions.crend(),
                                    [&](const Session &session) { return session.close <= when; });
    return found != sessions.crend() ? *found : Session {};
}

QList<Session> sessionsBetween(Market market, const QDateTime &from, const QDateTime &to)
{
    if (!from.isValid() || !to.isValid() || !(from < to))
        return {};
    // A trading day's sessions reach from three days before it to the morning after.
    const QList<Session> candidates
        = sessionsOfDays(market, cstDate(from.toMSecsSinceEpoch()).addDays(-kReachAfter),
                         cstDate(to.toMSecsSinceEpoch()).addDays(kReachBefore));
    QList<Session> sessions;
    for (const Session &session : candidates) {
        if (session.open < to && from < session.close)
            sessions.append(session);
    }
    return sessions;
}

QDate tradingDay(Market market, const QDateTime &when)
{
    if (!when.isValid())
        return {};
    if (const std::optional<Session> session = sessionAt(market, when))
        return session->tradingDay;
    return nextSession(market, when).tradingDay;
}

QList<Session> sessionsOf(Market market, QDate day)
{
    QList<Session> sessions;
    appendSessions(market, day, sessions);
    return sessions;
}

} // namespace TradingSessions
