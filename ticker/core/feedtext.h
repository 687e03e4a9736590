#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

/// The feed's text: trend letters become arrows, fields are split at '|' and blanks.
namespace FeedText {

/// Every capital R, U and D becomes →, ↑ and ↓ (three passes, left to right).
QString withTrendArrows(QString text);

/// Splits the text into fields: '|' and blanks (codes 1 to 32) separate them, a field that
/// begins with '"' is quoted (a doubled quote stands for one), a NUL ends the text, and a '|'
/// that is the very last character adds one empty field.
QStringList splitFields(QStringView text);

/// One refresh's text applied to the two quotes as the strip does it: arrows, split, field 1
/// into \a gold, then field 2 into \a silver. Returns true when both were written; a text with
/// a single field writes \a gold alone and returns false, one without fields writes nothing.
bool applyToQuotes(const QString &body, QString &gold, QString &silver);

/// The number a quote field begins with: ASCII digits, optionally a '.' and more digits; what
/// follows (the trend arrow, a second '.') is ignored. None when the field does not begin with a
/// digit (a sign included) or the number is too large to be finite.
std::optional<double> quoteValue(QStringView field);

} // namespace FeedText
