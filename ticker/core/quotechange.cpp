#include "ticker/core/quotechange.h"

#include <QStringBuilder>

#include <cmath>

using namespace Qt::StringLiterals;

namespace QuoteChange {
namespace {

double cents(double value)
{
    return std::round(value * 100.0);
}

} // namespace

int direction(double first, double last)
{
    const double change = cents(last) - cents(first);
    return change > 0 ? 1 : change < 0 ? -1 : 0;
}

QString priceText(double value)
{
    return QString::number(value, 'f', 2);
}

QString text(double first, double last)
{
    const double change = (cents(last) - cents(first)) / 100.0;
    const int sign = direction(first, last);
    // An unchanged quote carries no sign; a tiny move keeps its sign even where the share
    // rounds to 0.00%.
    const QString prefix = sign > 0 ? u"+"_s : sign < 0 ? u"-"_s : QString();
    QString result = prefix % QString::number(std::abs(change), 'f', 2);
    if (first != 0)
        result += u" ("_s % prefix % QString::number(std::abs(change / first * 100.0), 'f', 2)
            % u"%)"_s;
    return result;
}

} // namespace QuoteChange
