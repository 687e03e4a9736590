#pragma once

#include "ticker/core/tradingsessions.h"

#include <QDateTime>
#include <QList>
#include <QtGlobal>

#include <optional>

/// The chart window's time axis and lines: the open hours of a range laid end to end, so the
/// hours a market is closed take no room, and each quote's ticks on it, reduced to what a
/// plot of so many pixel columns can show.
namespace ChartSeries {

enum class Range {
    Hour, ///< the last 60 minutes of open time
    Day, ///< the sessions of the trading day open now, or of the one that closed last
    Week, ///< the sessions of the last 5 trading days, the current one included
};

/// One open stretch of the axis, [fromMs, toMs) in milliseconds since the epoch.
struct Span
{
    qint64 fromMs = 0;
    qint64 toMs = 0;
    friend bool operator==(const Span &, const Span &) = default;
};

/// Open time on a line from 0 (the first span's start) to 1 (the last span's end).
class TimeAxis
{
public:
    TimeAxis() = default;
    /// An axis over \a spans, oldest first and not overlapping; empty spans are dropped.
    explicit TimeAxis(QList<Span> spans);

    /// The axis of \a range for a quote that follows \a market, as of \a now.
    static TimeAxis forRange(Range range, TradingSessions::Market market, const QDateTime &now);

    const QList<Span> &spans() const { return m_spans; }
    bool isEmpty() const { return m_spans.isEmpty(); }
    qint64 fromMs() const { return isEmpty() ? 0 : m_spans.first().fromMs; }
    qint64 toMs() const { return isEmpty() ? 0 : m_spans.last().toMs; }
    /// The open time the axis spans, closed hours left out.
    qint64 openMs() const { return m_openMs; }

    /// Where \a atMs lies on the axis, 0 to 1; none inside closed hours or outside the range.
    std::optional<double> position(qint64 atMs) const;
    /// The open time from the axis's start to \a atMs, closed hours left out; none where
    /// position() has none.
    std::optional<qint64> openOffset(qint64 atMs) const;
    /// The moment at \a position (clamped to 0..1); a closed gap's end is the next span's start.
    qint64 timeAt(double position) const;

private:
    QList<Span> m_spans;
    QList<qint64> m_startOffsets; ///< each span's open time from the axis's start
    qint64 m_openMs = 0;
};

/// One tick of a quote on the axis.
struct Point
{
    qint64 atMs = 0;
    double value = 0;
    double position = 0; ///< on the axis, 0 to 1
    bool joined = false; ///< the line runs to it from the tick before; false after a gap
    friend bool operator==(const Point &, const Point &) = default;
};

/// What one pixel column of the plot holds: the first and last value that fell in it and its
/// high and low, so a spike shorter than a pixel still shows.
struct Column
{
    int x = 0; ///< the column, 0 at the plot's left
    double first = 0;
    double last = 0;
    double low = 0;
    double high = 0;
    bool lowFirst = true; ///< the low came before the high
    bool joined = false; ///< the line runs to it from the column before; false after a gap
    friend bool operator==(const Column &, const Column &) = default;
};

/// One quote's ticks on an axis, and their reduction to pixel columns kept up to date as
/// ticks are appended.
class Series
{
public:
    /// Ticks further apart than this in open time are not joined: the program was not
    /// running, or the feed brought nothing, in between.
    static constexpr qint64 maxJoinMs = 60000;

    Series() = default;
    explicit Series(TimeAxis axis);

    const TimeAxis &axis() const { return m_axis; }

    /// Adds a tick newer than the last; one inside closed hours, outside the axis or not newer
    /// is left out. Returns whether it was added.
    bool append(qint64 atMs, double value);

    /// Reduces the ticks to \a count pixel columns (at least 1), and keeps appended ticks so.
    void setColumnCount(int count);
    int columnCount() const { return m_columnCount; }
    /// The non-empty columns, left to right.
    const QList<Column> &columns() const { return m_columns; }

    const QList<Point> &points() const { return m_points; }
    bool isEmpty() const { return m_points.isEmpty(); }
    std::optional<double> high() const;
    std::optional<double> low() const;
    std::optional<Point> last() const;

    /// The tick nearest \a position on the axis; none without ticks.
    std::optional<Point> nearest(double position) const;

private:
    void addToColumns(const Point &point);

    TimeAxis m_axis;
    QList<Point> m_points;
    QList<Column> m_columns;
    int m_columnCount = 0;
    double m_high = 0;
    double m_low = 0;
    qint64 m_lastOffset = 0; ///< the last point's open time from the axis's start
};

} // namespace ChartSeries
