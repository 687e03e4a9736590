#include "ticker/core/chartseries.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ChartSeries {
namespace {

using TradingSessions::Market;
using TradingSessions::Session;

constexpr qint64 hourMs = qint64(60) * 60 * 1000;
constexpr int weekDays = 5;
// However the sessions table reads, the walks back through it end.
constexpr int maxSteps = 64;

qint64 msOf(const QDateTime &when)
{
    return when.toMSecsSinceEpoch();
}

// The trading day of the session open at \a now, or while closed, of the one that closed last:
// on a Saturday the chart shows Friday's day, not Monday's that has not begun.
QDate currentDay(Market market, const QDateTime &now)
{
    if (const std::optional<Session> open = TradingSessions::sessionAt(market, now))
        return open->tradingDay;
    return TradingSessions::previousSession(market, now).tradingDay;
}

QList<Span> spansOf(const QList<Session> &sessions)
{
    QList<Span> spans;
    for (const Session &session : sessions)
        spans.append({msOf(session.open), msOf(session.close)});
    return spans;
}

QList<Span> lastOpenHour(Market market, const QDateTime &now)
{
    const std::optional<Session> open = TradingSessions::sessionAt(market, now);
    Session session = open ? *open : TradingSessions::previousSession(market, now);
    qint64 endMs = std::min(msOf(now), msOf(session.close));
    qint64 wanted = hourMs;
    QList<Span> spans;
    for (int step = 0; step < maxSteps; ++step) {
        const qint64 fromMs = std::max(msOf(session.open), endMs - wanted);
        if (fromMs < endMs) {
            spans.prepend({fromMs, endMs});
            wanted -= endMs - fromMs;
        }
        if (wanted <= 0)
            break;
        session = TradingSessions::previousSession(market, session.open);
        endMs = msOf(session.close);
    }
    return spans;
}

QList<Span> lastTradingDays(Market market, const QDateTime &now, int days)
{
    QList<Session> sessions;
    QDate day = currentDay(market, now);
    for (int step = 0; step < maxSteps && days > 0; ++step) {
        const QList<Session> ofDay = TradingSessions::sessionsOf(market, day);
        if (!ofDay.isEmpty()) {
            sessions = ofDay + sessions;
            --days;
        }
        const QDateTime before
            = ofDay.isEmpty() ? QDateTime(day, QTime(0, 0), Qt::UTC) : ofDay.first().open;
        const QDate previous = TradingSessions::previousSession(market, before).tradingDay;
        if (!previous.isValid() || previous >= day)
            break;
        day = previous;
    }
    return spansOf(sessions);
}

} // namespace

TimeAxis::TimeAxis(QList<Span> spans)
{
    for (const Span &span : std::as_const(spans)) {
        if (span.toMs <= span.fromMs)
            continue;
        m_spans.append(span);
        m_startOffsets.append(m_openMs);
        m_openMs += span.toMs - span.fromMs;
    }
}

TimeAxis TimeAxis::forRange(Range range, Market market, const QDateTime &now)
{
    switch (range) {
    case Range::Hour:
        return TimeAxis(lastOpenHour(market, now));
    case Range::Day:
        return TimeAxis(spansOf(TradingSessions::sessionsOf(market, currentDay(market, now))));
    case Range::Week:
        return TimeAxis(lastTradingDays(market, now, weekDays));
    }
    return {};
}

std::optional<qint64> TimeAxis::openOffset(qint64 atMs) const
{
    // The first span that ends after the moment; the moment is on the axis if it has begun.
    const auto span = std::upper_bound(m_spans.cbegin(), m_spans.cend(), atMs,
                                       [](qint64 at, const Span &s) { return at < s.toMs; });
    if (span == m_spans.cend() || atMs < span->fromMs)
        return std::nullopt;
    return m_startOffsets[span - m_spans.cbegin()] + (atMs - span->fromMs);
}

std::optional<double> TimeAxis::position(qint64 atMs) const
{
    const std::optional<qint64> offset = openOffset(atMs);
    if (!offset)
        return std::nullopt;
    return double(*offset) / double(m_openMs);
}

qint64 TimeAxis::timeAt(double position) const
{
    if (isEmpty())
        return 0;
    const auto offset = qint64(std::llround(std::clamp(position, 0.0, 1.0) * double(m_openMs)));
    if (offset >= m_openMs)
        return toMs();
    // The last span that starts at or before the offset.
    const auto start = std::upper_bound(m_startOffsets.cbegin(), m_startOffsets.cend(), offset) - 1;
    const qsizetype i = start - m_startOffsets.cbegin();
    return m_spans[i].fromMs + (offset - *start);
}

Series::Series(TimeAxis axis)
    : m_axis(std::move(axis))
{
}

bool Series::append(qint64 atMs, double value)
{
    if (!m_points.isEmpty() && atMs <= m_points.last().atMs)
        return false;
    const std::optional<qint64> offset = m_axis.openOffset(atMs);
    if (!offset)
        return false;
    const bool joined = !m_points.isEmpty() && *offset - m_lastOffset <= maxJoinMs;
    const Point point {atMs, value, double(*offset) / double(m_axis.openMs()), joined};
    if (m_points.isEmpty()) {
        m_high = m_low = value;
    } else {
        m_high = std::max(m_high, value);
        m_low = std::min(m_low, value);
    }
    m_points.append(point);
    m_lastOffset = *offset;
    if (m_columnCount > 0)
        addToColumns(point);
    return true;
}

void Series::setColumnCount(int count)
{
    count = std::max(count, 1);
    if (count == m_columnCount)
        return;
    m_columnCount = count;
    m_columns.clear();
    for (const Point &point : std::as_const(m_points))
        addToColumns(point);
}

void Series::addToColumns(const Point &point)
{
    const int x = std::clamp(int(point.position * m_columnCount), 0, m_columnCount - 1);
    if (!m_columns.isEmpty() && m_columns.last().x == x) {
        Column &column = m_columns.last();
        column.last = point.value;
        if (point.value > column.high) {
            column.high = point.value;
            column.lowFirst = true;
        } else if (point.value < column.low) {
            column.low = point.value;
            column.lowFirst = false;
        }
        return;
    }
    const double v = point.value;
    m_columns.append({x, v, v, v, v, true, point.joined});
}

std::optional<double> Series::high() const
{
    return m_points.isEmpty() ? std::nullopt : std::optional(m_high);
}

std::optional<double> Series::low() const
{
    return m_points.isEmpty() ? std::nullopt : std::optional(m_low);
}

std::optional<Point> Series::last() const
{
    return m_points.isEmpty() ? std::nullopt : std::optional(m_points.last());
}

std::optional<Point> Series::nearest(double position) const
{
    if (m_points.isEmpty())
        return std::nullopt;
    const auto after = std::lower_bound(m_points.cbegin(), m_points.cend(), position,
                                        [](const Point &p, double at) { return p.position < at; });
    if (after == m_points.cbegin())
        return *after;
    if (after == m_points.cend())
        return m_points.last();
    const auto before = after - 1;
    return position - before->position <= after->position - position ? *before : *after;
}

} // namespace ChartSeries
