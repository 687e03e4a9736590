#include "ticker/core/feedtext.h"

#include <cmath>

namespace FeedText {
namespace {

constexpr QChar Delimiter = u'|';
constexpr QChar QuoteMark = u'"';

// Control characters and the space all separate fields, line breaks included.
bool isBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 32;
}

qsizetype skipBlanks(QStringView text, qsizetype pos)
{
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    return pos;
}

// Reads the quoted field that starts at text[pos] (the opening quote); returns its text and
// moves pos past the closing quote, or to the end when no closing quote follows.
QString readQuoted(QStringView text, qsizetype &pos)
{
    QString field;
    ++pos;
    while (pos < text.size()) {
        const qsizetype close = text.indexOf(QuoteMark, pos);
        if (close < 0)
            break;
        field += text.mid(pos, close - pos);
        if (close + 1 < text.size() && text[close + 1] == QuoteMark) {
            field += QuoteMark;
            pos = close + 2;
            continue;
        }
        pos = close + 1;
        return field;
    }
    field += text.mid(pos);
    pos = text.size();
    return field;
}

} // namespace

QString withTrendArrows(QString text)
{
    text.replace(u'R', u'\u2192');
    text.replace(u'U', u'\u2191');
    text.replace(u'D', u'\u2193');
    return text;
}

QStringList splitFields(QStringView text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text = text.first(nul);

    QStringList fields;
    qsizetype pos = skipBlanks(text, 0);
    while (pos < text.size()) {
        if (text[pos] == QuoteMark) {
            fields.append(readQuoted(text, pos));
        } else {
            const qsizetype start = pos;
            while (pos < text.size() && !isBlank(text[pos]) && text[pos] != Delimiter)
                ++pos;
            fields.append(text.sliced(start, pos - start).toString());
        }
        pos = skipBlanks(text, pos);
        if (pos < text.size() && text[pos] == Delimiter) {
            // Only a '|' with nothing at all after it stands for a trailing empty field.
            if (pos == text.size() - 1)
                fields.append(QString());
            pos = skipBlanks(text, pos + 1);
        }
    }
    return fields;
}

Quotes parseQuotes(const QString &body)
{
    const QStringList fields = splitFields(withTrendArrows(body));
    const auto quote = [](const QString &field) { return Quote {field, quoteValue(field)}; };
    Quotes quotes;
    if (!fields.isEmpty())
        quotes.cnyGold = quote(fields.at(0));
    if (fields.size() >= 2)
        quotes.usdGold = quote(fields.at(1));
    return quotes;
}

std::optional<double> quoteValue(QStringView field)
{
    const auto isDigit = [&field](qsizetype i) {
        return i < field.size() && field[i] >= u'0' && field[i] <= u'9';
    };
    qsizetype end = 0;
    while (isDigit(end))
        ++end;
    if (end == 0)
        return std::nullopt;
    if (end < field.size() && field[end] == u'.') {
        ++end;
        while (isDigit(end))
            ++end;
    }
    bool ok = false;
    const double value = field.first(end).toDouble(&ok);
    // Hundreds of digits overflow to infinity, which no chart can scale to.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace FeedText
