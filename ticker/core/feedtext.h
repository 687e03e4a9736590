#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

/// One quote as the feed sent it: the field's text (trend arrows in place) and the number it
/// begins with, which the chart and anything else that compares prices read.
struct Quote
{
    QString text;
    std::optional<double> value;

    friend bool operator==(const Quote &, const Quote &) = default;
};

/// What one refresh's text gives: renminbi gold from the first field, US-dollar gold from the
/// second; a quote the text has no field for is missing.
struct Quotes
{
    std::optional<Quote> cnyGold;
    std::optional<Quote> usdGold;

    /// Both quotes arrived: the refresh counts as a success.
    bool complete() const { return cnyGold && usdGold; }
};

/// The feed's text: trend letters become arrows, fields are split at '|' and blanks.
namespace FeedText {

/// Every capital R, U and D becomes →, ↑ and ↓ (three passes, left to right).
QString withTrendArrows(QString text);

/// Splits the text into fields: '|' and blanks (codes 1 to 32) separate them, a field that
/// begins with '"' is quoted (a doubled quote stands for one), a NUL ends the text, and a '|'
/// that is the very last character adds one empty field.
QStringList splitFields(QStringView text);

/// One refresh's text as quotes: arrows, split, field 1 is renminbi gold and field 2 US-dollar
/// gold. A text with a single field gives renminbi gold alone, one without fields nothing.
Quotes parseQuotes(const QString &body);

/// The number a quote field begins with: ASCII digits, optionally a '.' and more digits; what
/// follows (the trend arrow, a second '.') is ignored. None when the field does not begin with a
/// digit (a sign included) or the number is too large to be finite.
std::optional<double> quoteValue(QStringView field);

} // namespace FeedText
