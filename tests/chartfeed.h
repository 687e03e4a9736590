#pragma once

// A week of quotes for the chart window's suites, fed into the record as the program would
// have recorded them: a tick every 10 s around 600 (本币金) and 2600 (美元金), with a high and a
// low placed in each range, so a range that reads too far or too short shows the wrong one.
// The clock stands at Wednesday 6 January 2027, 15:00 China Standard Time, when both markets
// are open.

#include "ticker/core/quoterecord.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

namespace ChartFeed {

inline QDateTime china(int day, int hour, int minute)
{
    return QDateTime(QDate(2027, 1, day), QTime(hour, minute), QTimeZone(8 * 3600));
}

inline QDateTime now()
{
    return china(6, 15, 0);
}

// The range each high and low lies in; the week's also lies outside the day, the day's outside
// the hour, and a higher and a lower one before the five trading days.
struct Extreme
{
    QDateTime at;
    double cny;
    double usd;
};

inline QList<Extreme> extremes()
{
    return {
        {now().addSecs(-5 * 60), 650, 2650}, // the last hour's high
        {now().addSecs(-10 * 60), 590, 2590}, // and its low
        {china(6, 10, 0), 660, 2660}, // the day's high, this morning
        {china(6, 10, 30), 580, 2580}, // and its low
        {china(4, 10, 0), 670, 2670}, // the week's, on Monday
        {china(4, 10, 30), 570, 2570},
        {QDateTime(QDate(2026, 12, 28), QTime(10, 0), QTimeZone(8 * 3600)), 700, 2700},
        {QDateTime(QDate(2026, 12, 28), QTime(10, 30), QTimeZone(8 * 3600)), 500, 2500},
    };
}

/// The tick nearest the middle of the last hour, with no other within 3 minutes of it.
inline QDateTime hourMiddle()
{
    return now().addSecs(-30 * 60);
}

/// The ticks fed: every 10 s from 28 December to now, the extremes among them.
inline QList<RecordedTick> ticks()
{
    QList<RecordedTick> ticks;
    const QList<Extreme> special = extremes();
    const qint64 fromMs = QDateTime(QDate(2026, 12, 28), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 middleMs = hourMiddle().toMSecsSinceEpoch();
    for (qint64 atMs = fromMs; atMs < now().toMSecsSinceEpoch(); atMs += 10000) {
        if (atMs != middleMs && std::abs(atMs - middleMs) < 3 * 60 * 1000)
            continue;
        const double step = double((atMs / 10000) % 7) / 2; // 0 to 3
        RecordedTick tick {atMs, 600 + step, 2600 + step};
        if (atMs == middleMs)
            tick = {atMs, 612.34, 2612.34};
        for (const Extreme &e : special) {
            if (e.at.toMSecsSinceEpoch() == atMs)
                tick = {atMs, e.cny, e.usd};
        }
        ticks << tick;
    }
    return ticks;
}

inline void feed(QuoteRecord &record)
{
    for (const RecordedTick &tick : ticks())
        record.add(tick);
}

} // namespace ChartFeed
