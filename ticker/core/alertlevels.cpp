#include "ticker/core/alertlevels.h"

#include <cmath>

namespace AlertLevels {

Settings::Key key(AlertQuote quote, AlertDirection direction)
{
    using Key = Settings::Key;
    if (quote == AlertQuote::CnyGold)
        return direction == AlertDirection::Above ? Key::CnyAbove : Key::CnyBelow;
    return direction == AlertDirection::Above ? Key::UsdAbove : Key::UsdBelow;
}

std::optional<double> parse(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace AlertLevels
