#pragma once

#include "ticker/core/freshness.h"
#include "ticker/core/refresh.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

/// One value of a quote on the chart.
struct QuotePoint
{
    qint64 atMs = 0; ///< when the refresh landed, milliseconds since the epoch
    double value = 0;
    bool joined = false; ///< the line runs to it from the point before; false after a gap
};

/// One quote's recent values, oldest first: a ring of at most `capacity` points that drops the
/// oldest when full. The points live inside the object, so adding one never allocates.
class QuoteSeries
{
public:
    /// An hour of refreshes.
    static constexpr qsizetype capacity = qsizetype(60) * 60 * 1000 / Refresh::intervalMs;

    /// Points further apart than this are not joined even without a failure in between: the
    /// program was suspended or the clock jumped, and nothing is known of the quote meanwhile.
    static constexpr qint64 maxJoinMs = QuoteFreshness::staleAfterMs;

    /// The points inside a time window, as indexes [begin, end), and what the chart's labels
    /// say of them; first, last, high and low are 0 when the window is empty.
    struct Window
    {
        qsizetype begin = 0;
        qsizetype end = 0;
        double first = 0;
        double last = 0;
        double high = 0;
        double low = 0;
        bool isEmpty() const { return begin == end; }
    };

    /// Adds \a value at \a atMs. A time before the last point's means the clock was set back:
    /// the old points would be drawn out of order, so the series starts over.
    void add(qint64 atMs, double value);

    /// Breaks the line: the next point is not joined to the one before it.
    void addGap() { m_broken = true; }

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    /// The point \a i places after the oldest.
    const QuotePoint &at(qsizetype i) const { return m_points[(m_oldest + i) % capacity]; }

    /// The points with nowMs - spanMs <= atMs <= nowMs.
    Window window(qint64 nowMs, qint64 spanMs) const;

private:
    std::array<QuotePoint, capacity> m_points {};
    qsizetype m_oldest = 0;
    qsizetype m_size = 0;
    bool m_broken = false;
};

/// The two quotes over the last hour of this run, as the strip's tooltip draws them. Nothing of
/// it is saved: every start of the program begins empty.
class QuoteHistory
{
public:
    /// What the chart covers, ending at the caller's now.
    static constexpr qint64 windowMs = qint64(60) * 60 * 1000;

    /// A successful refresh at \a atMs with the numbers its two fields begin with; a field
    /// without one breaks its quote's line.
    void succeeded(qint64 atMs, std::optional<double> cnyGold, std::optional<double> usdGold);

    /// A failed refresh: both lines break.
    void failed();

    const QuoteSeries &cnyGold() const { return m_cnyGold; }
    const QuoteSeries &usdGold() const { return m_usdGold; }

private:
    QuoteSeries m_cnyGold;
    QuoteSeries m_usdGold;
};
