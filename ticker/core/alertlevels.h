#pragma once

#include "settings/settings.h"
#include "ticker/core/pricealerts.h"

#include <QString>

#include <optional>

/// The price alerts' levels are kept as the text the user typed, one settings key for each
/// quote and direction; the rule reads the price that text gives.
namespace AlertLevels {

/// The settings key that keeps the level of \a quote's alert in \a direction.
Settings::Key key(AlertQuote quote, AlertDirection direction);

/// A level's text as a price: a positive, finite number (blanks around it allowed); none for
/// anything else, which leaves the alert unarmed.
std::optional<double> parse(const QString &text);

} // namespace AlertLevels
