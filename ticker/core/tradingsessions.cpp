#include "ticker/core/tradingsessions.h"

// A placeholder: every market always open, one session a calendar day in UTC.
namespace TradingSessions {

namespace {

Session dayOf(const QDateTime &when)
{
    const QDate day = when.toUTC().date();
    return {QDateTime(day, QTime(0, 0), Qt::UTC), QDateTime(day.addDays(1), QTime(0, 0), Qt::UTC),
            day};
}

} // namespace

std::optional<Session> sessionAt(Market, const QDateTime &when)
{
    return dayOf(when);
}

Session nextSession(Market, const QDateTime &when)
{
    return dayOf(when.addDays(1));
}

Session previousSession(Market, const QDateTime &when)
{
    return dayOf(when.addDays(-1));
}

QList<Session> sessionsBetween(Market, const QDateTime &from, const QDateTime &to)
{
    QList<Session> sessions;
    for (Session s = dayOf(from); s.open < to; s = dayOf(s.close))
        sessions << s;
    return sessions;
}

QDate tradingDay(Market, const QDateTime &when)
{
    return when.toUTC().date();
}

QList<Session> sessionsOf(Market, QDate day)
{
    return {dayOf(QDateTime(day, QTime(12, 0), Qt::UTC))};
}

} // namespace TradingSessions
