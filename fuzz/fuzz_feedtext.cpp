// The feed's text on arbitrary UTF-16: splitting, trend arrows, the two quotes and the number
// a field begins with.
#include "fuzz/fuzzmain.h"
#include "ticker/core/feedtext.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

bool isSeparator(QChar c)
{
    return c == u'|' || (c.unicode() >= 1 && c.unicode() <= 32);
}

// The fields written back with every one quoted ("" for a quote) and '|' between them.
QString quotedJoin(const QStringList &fields)
{
    QString text;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text += u'|';
        text += u'"' + QString(fields[i]).replace(u'"', u"\"\""_s) + u'"';
    }
    return text;
}

void checkSplit(QStringView text)
{
    const QStringList fields = FeedText::splitFields(text);
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    const QStringView source = nul >= 0 ? text.first(nul) : text;
    const bool hasQuote = source.contains(u'"');

    qsizetype separatorFields = 0;
    qsizetype totalLength = 0;
    for (const QString &field : fields) {
        FUZZ_CHECK(!field.contains(QChar(u'\0')));
        if (std::any_of(field.begin(), field.end(), isSeparator))
            ++separatorFields;
        totalLength += field.size();
    }
    // Only a field opened by a quote keeps a blank or a '|', and each such field used one.
    FUZZ_CHECK(separatorFields <= source.count(u'"'));
    FUZZ_CHECK(totalLength <= source.size());

    if (!hasQuote) {
        // Without quotes the fields are exactly the text with its separators taken out.
        QString rest;
        for (const QChar c : source) {
            if (!isSeparator(c))
                rest += c;
        }
        FUZZ_CHECK(fields.join(QString()) == rest);
    }

    // The quoting rule reads back what it wrote, whatever the fields hold: the fields found
    // here, and the source's own pieces between its '|' (quotes and blanks included).
    FUZZ_CHECK(FeedText::splitFields(quotedJoin(fields)) == fields);
    const QStringList pieces = source.toString().split(u'|');
    FUZZ_CHECK(FeedText::splitFields(quotedJoin(pieces)) == pieces);

    // Fields that need no quotes come back from a plain '|' join, empty ones included; a list
    // of one empty field cannot be written that way (an empty text has no fields).
    const bool plain = std::none_of(fields.begin(), fields.end(), [](const QString &field) {
        return field.startsWith(u'"') || std::any_of(field.begin(), field.end(), isSeparator);
    });
    if (plain && !(fields.size() == 1 && fields[0].isEmpty()))
        FUZZ_CHECK(FeedText::splitFields(fields.join(u'|')) == fields);
}

void checkArrows(const QString &text)
{
    const QString arrows = FeedText::withTrendArrows(text);
    FUZZ_CHECK(arrows.size() == text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar expected = c == u'R' ? QChar(u'\u2192')
            : c == u'U'                  ? QChar(u'\u2191')
            : c == u'D'                  ? QChar(u'\u2193')
                                         : c;
        FUZZ_CHECK(arrows[i] == expected);
    }
}

void checkQuotes(const QString &text)
{
    const Quotes quotes = FeedText::parseQuotes(text);
    const QStringList fields = FeedText::splitFields(FeedText::withTrendArrows(text));

    FUZZ_CHECK(quotes.complete() == (fields.size() >= 2));
    FUZZ_CHECK(bool(quotes.cnyGold) == !fields.isEmpty());
    FUZZ_CHECK(!quotes.cnyGold || quotes.cnyGold->text == fields[0]);
    FUZZ_CHECK(!quotes.usdGold || quotes.usdGold->text == fields[1]);
}

// A number exactly when the text begins with an ASCII digit, unless so long that it overflows;
// never negative, never infinite.
void checkValue(QStringView text)
{
    const std::optional<double> value = FeedText::quoteValue(text);
    const bool digitFirst = !text.isEmpty() && text[0] >= u'0' && text[0] <= u'9';
    FUZZ_CHECK(!value || digitFirst);
    if (value)
        FUZZ_CHECK(std::isfinite(*value) && *value >= 0);
    if (digitFirst && text.size() <= 300)
        FUZZ_CHECK(value.has_value());
}

} // namespace

// The first byte chooses how the rest becomes text: even, one character per byte (so the
// fuzzer reaches '|', '"' and blanks easily); odd, little-endian UTF-16 code units.
void fuzzOne(FuzzInput &input)
{
    if (input.atEnd())
        return;
    const bool wide = input.takeByte() & 1;
    const QByteArrayView bytes = input.takeRest();
    const size_t length = wide ? size_t(bytes.size()) / 2 : size_t(bytes.size());

    // A buffer of exactly the text's length, so ASan stops any read past its end.
    auto units = std::make_unique<char16_t[]>(length);
    for (size_t i = 0; i < length; ++i) {
        units[i] = wide ? char16_t(uchar(bytes[2 * i]) | uchar(bytes[2 * i + 1]) << 8)
                        : char16_t(uchar(bytes[i]));
    }
    const QStringView view(units.get(), qsizetype(length));

    checkSplit(view);
    checkValue(view);
    const QString text = view.toString();
    checkArrows(text);
    checkQuotes(text);
}
