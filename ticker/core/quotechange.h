#pragma once

#include <QString>

/// How a quote moved over the chart's window, to the cent, as Chinese markets show it.
namespace QuoteChange {

/// +1 when \a last is above \a first, -1 below, 0 when both are the same to the cent.
int direction(double first, double last);

/// A price with two decimals ("1240.50").
QString priceText(double value);

/// The change from \a first to \a last and its share of \a first, signed, two decimals each:
/// "+3.20 (+0.26%)", "-1.05 (-0.04%)", "0.00 (0.00%)"; without the share when \a first is 0.
QString text(double first, double last);

} // namespace QuoteChange
