#include "ticker/core/quotehistory.h"

#include <QStringBuilder>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

void QuoteSeries::add(qint64 atMs, double value)
{
    if (m_size > 0 && atMs < at(m_size - 1).atMs) {
        m_oldest = 0;
        m_size = 0;
    }
    const bool joined = m_size > 0 && !m_broken && atMs - at(m_size - 1).atMs <= maxJoinMs;
    m_points[(m_oldest + m_size) % capacity] = {atMs, value, joined};
    if (m_size < capacity)
        ++m_size;
    else
        m_oldest = (m_oldest + 1) % capacity; // the slot just written held the oldest point
    m_broken = false;
}

QuoteSeries::Window QuoteSeries::window(qint64 nowMs, qint64 spanMs) const
{
    // The points are in time order (add() sees to it), so each end of the window is found by
    // halving: the first point that is past it.
    const auto firstPast = [this](auto past) {
        qsizetype low = 0;
        qsizetype high = m_size;
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            if (past(at(middle)))
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    };
    Window w;
    w.begin = firstPast([&](const QuotePoint &p) { return p.atMs >= nowMs - spanMs; });
    w.end = firstPast([&](const QuotePoint &p) { return p.atMs > nowMs; });
    if (w.end <= w.begin) {
        w.end = w.begin;
        return w;
    }
    w.first = at(w.begin).value;
    w.last = at(w.end - 1).value;
    w.high = w.first;
    w.low = w.first;
    for (qsizetype i = w.begin + 1; i < w.end; ++i) {
        w.high = std::max(w.high, at(i).value);
        w.low = std::min(w.low, at(i).value);
    }
    return w;
}

void QuoteHistory::succeeded(qint64 atMs, std::optional<double> cnyGold,
                             std::optional<double> usdGold)
{
    for (auto [series, value] :
         {std::pair {&m_cnyGold, cnyGold}, std::pair {&m_usdGold, usdGold}}) {
        if (value)
            series->add(atMs, *value);
        else
            series->addGap();
    }
}

void QuoteHistory::failed()
{
    m_cnyGold.addGap();
    m_usdGold.addGap();
}
