#pragma once

#include <QRectF>
#include <QRgb>
#include <QSizeF>
#include <QtGlobal>

class QFont;
class QPainter;
class QPalette;
class PriceAlerts;
class QuoteHistory;

/// The chart in the strip's tooltip: 本币金 above 美元金, each line on its own scale over the
/// last hour, with its latest value, change, high and low, and the times the axis spans.
namespace QuoteChart {

/// The quotes' lines (the dark blue of the strip's lower edge).
inline constexpr QRgb lineRgb = 0x1E5085;
/// A price alert: its level's line on the chart, and the flash of its quote on the strip.
inline constexpr QRgb alertRgb = 0xE8590C;

/// The chart's size when its text is set in \a font.
QSizeF size(const QFont &font);

/// Where quote \a row (0: 本币金, 1: 美元金) draws its line in a chart laid out in \a chart.
QRectF plotArea(const QRectF &chart, int row, const QFont &font);

/// Paints the chart of \a history at \a nowMs into \a chart: the axis runs from the oldest point
/// of the last hour (at least a minute back) to \a nowMs, a gap in a series is a gap in its
/// line. Text is in \a font, the background and text colours are the tooltip's of \a palette.
/// The armed levels of \a alerts that lie within a line's range are thin dashed lines across it.
/// A change is in the colours of a rise and a fall (StripLook), a rise red unless \a riseIsRed
/// is false.
void paint(QPainter &painter, const QRectF &chart, const QuoteHistory &history, qint64 nowMs,
           const QFont &font, const QPalette &palette, const PriceAlerts *alerts = nullptr,
           bool riseIsRed = true);

} // namespace QuoteChart
