#include "ticker/core/quoterecord.h"

#include <algorithm>

// A placeholder in memory until the database lands.
struct QuoteRecord::State
{
    QList<RecordedTick> ticks;
};

QuoteRecord::QuoteRecord(QString, QObject *parent)
    : QObject(parent)
    , m_state(std::make_unique<State>())
{
}

QuoteRecord::~QuoteRecord() = default;

void QuoteRecord::setKeepDays(int) { }

void QuoteRecord::add(const RecordedTick &tick)
{
    m_state->ticks.append(tick);
}

QList<RecordedTick> QuoteRecord::ticks(qint64 fromMs, qint64 toMs) const
{
    QList<RecordedTick> found;
    for (const RecordedTick &tick : std::as_const(m_state->ticks)) {
        if (tick.atMs >= fromMs && tick.atMs < toMs)
            found << tick;
    }
    return found;
}

std::optional<RecordedTick> QuoteRecord::lastBefore(AlertQuote quote, qint64 beforeMs) const
{
    std::optional<RecordedTick> found;
    for (const RecordedTick &tick : std::as_const(m_state->ticks)) {
        if (tick.atMs < beforeMs && tick.value(quote))
            found = tick;
    }
    return found;
}

std::optional<RecordedTick> QuoteRecord::firstFrom(AlertQuote quote, qint64 fromMs) const
{
    for (const RecordedTick &tick : std::as_const(m_state->ticks)) {
        if (tick.atMs >= fromMs && tick.value(quote))
            return tick;
    }
    return std::nullopt;
}
