#pragma once

#include "ticker/core/quoterecord.h"

// The ticks the record's suite and its writer program agree on: tick n two seconds after the
// one before, some without one of the numbers, as a text with one field brings them.
namespace RecordTicks {

constexpr qint64 firstMs = 1'798'761'600'000; // 2027-01-01 00:00 UTC

inline RecordedTick tick(int n, qint64 startMs = firstMs)
{
    RecordedTick t;
    t.atMs = startMs + qint64(n) * 2000;
    if (n % 7 != 3)
        t.cnyGold = 560.0 + n * 0.01;
    if (n % 11 != 5)
        t.usdGold = 2030.5 + (n % 100) * 0.1;
    return t;
}

} // namespace RecordTicks
