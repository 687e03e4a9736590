#pragma once

#include "ticker/core/quoterecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

/// The record's ticks as a CSV file a spreadsheet opens as it is: UTF-8 with a byte-order mark
/// (without it Excel reads the Chinese headers in the system's code page), a header row
/// "时间,本币金,美元金", then a row per tick, its time in China Standard Time as
/// "yyyy-MM-dd HH:mm:ss" whatever the machine's time zone, a field left empty where the tick
/// had no number for that quote. Lines end in CRLF, as the spreadsheets write them.
namespace ChartExport {

QByteArray csv(const QList<RecordedTick> &ticks);

/// Writes csv(\a ticks) to \a fileName, replacing it. Returns an error message for the error
/// box, empty on success.
QString write(const QString &fileName, const QList<RecordedTick> &ticks);

} // namespace ChartExport
