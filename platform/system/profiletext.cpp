#include "platform/system/profiletext.h"

#include <QList>

#include <string>

namespace ProfileText {

namespace {

using TextEncoding::CodePage;
using Encoding = TextEncoding::Mark;

// The file as a sequence of code units: bytes for ANSI and UTF-8, 16-bit values for UTF-16.
// Lines are found and spliced on units, so every unit the edit does not touch goes back out
// exactly as it came in, whatever the code page makes of it.
struct UnitText
{
    Encoding encoding = Encoding::None;
    const CodePage *ansi = nullptr;
    QByteArray mark;
    std::u16string units;
    QByteArray tail; ///< a dangling odd byte of a UTF-16 file, kept as it was
};

UnitText toUnits(QByteArrayView file, const CodePage &ansi)
{
    UnitText text;
    text.ansi = &ansi;
    text.encoding = TextEncoding::markOf(file);
    text.mark = TextEncoding::markBytes(text.encoding).toByteArray();

    switch (text.encoding) {
    case Encoding::None:
    case Encoding::Utf8: {
        const QByteArrayView body = file.sliced(text.mark.size());
        text.units.reserve(size_t(body.size()));
        for (const char byte : body)
            text.units.push_back(char16_t(uchar(byte)));
        break;
    }
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        const QByteArrayView body = file.sliced(2);
        const bool little = text.encoding == Encoding::Utf16Le;
        const qsizetype pairs = body.size() / 2;
        text.units.reserve(size_t(pairs));
        for (qsizetype i = 0; i < pairs; ++i) {
            const auto first = uchar(body[2 * i]);
            const auto second = uchar(body[2 * i + 1]);
            text.units.push_back(little ? char16_t(first | second << 8)
                                        : char16_t(first << 8 | second));
        }
        text.tail = body.sliced(2 * pairs).toByteArray();
        break;
    }
    }
    return text;
}

QByteArray fromUnits(const UnitText &text)
{
    QByteArray bytes = text.mark;
    switch (text.encoding) {
    case Encoding::None:
    case Encoding::Utf8:
        bytes.reserve(bytes.size() + qsizetype(text.units.size()));
        for (const char16_t unit : text.units)
            bytes.append(char(unit));
        break;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
        bytes.reserve(bytes.size() + 2 * qsizetype(text.units.size()));
        for (const char16_t unit : text.units) {
            const char high = char(unit >> 8);
            const char low = char(unit & 0xFF);
            if (text.encoding == Encoding::Utf16Le)
                bytes.append(low).append(high);
            else
                bytes.append(high).append(low);
        }
        break;
    }
    return bytes + text.tail;
}

QString decodeUnits(const UnitText &text, std::u16string_view units)
{
    if (text.encoding == Encoding::Utf16Le || text.encoding == Encoding::Utf16Be)
        return QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
    QByteArray bytes;
    bytes.reserve(qsizetype(units.size()));
    for (const char16_t unit : units)
        bytes.append(char(unit));
    return text.encoding == Encoding::Utf8 ? QString::fromUtf8(bytes) : text.ansi->decode(bytes);
}

std::u16string encodeUnits(const UnitText &file, const QString &text)
{
    if (file.encoding == Encoding::Utf16Le || file.encoding == Encoding::Utf16Be)
        return std::u16string(reinterpret_cast<const char16_t *>(text.constData()),
                              size_t(text.size()));
    const QByteArray bytes
        = file.encoding == Encoding::Utf8 ? text.toUtf8() : file.ansi->encode(text, nullptr);
    std::u16string units;
    units.reserve(size_t(bytes.size()));
    for (const char byte : bytes)
        units.push_back(char16_t(uchar(byte)));
    return units;
}

// Blanks are space, TAB to CR and the DOS end-of-file mark. All are single bytes below 0x40, as
// is '=', so no code page uses them inside a multi-byte character and they can be found in units.
bool isBlank(char16_t unit)
{
    return unit == u' ' || (unit >= 0x09 && unit <= 0x0D) || unit == 0x1A;
}

std::u16string_view trimmed(std::u16string_view units)
{
    while (!units.empty() && isBlank(units.front()))
        units.remove_prefix(1);
    while (!units.empty() && isBlank(units.back()))
        units.remove_suffix(1);
    return units;
}

QString trimmedString(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin].unicode()))
        ++begin;
    while (end > begin && isBlank(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin).toString();
}

struct Line
{
    enum Kind { Blank, Header, Entry };

    size_t begin = 0; ///< first unit of the line
    size_t contentEnd = 0; ///< first unit of its line end, or the end of the file
    size_t end = 0; ///< first unit of the next line
    Kind kind = Blank;
    QString name; ///< section name of a header, key of an entry, both trimmed
    size_t keyBegin = 0; ///< an entry's key, trimmed, as units
    size_t keyEnd = 0;
    std::optional<QString> value; ///< an entry's value, trimmed; none without '='
};

QList<Line> splitLines(const UnitText &text)
{
    QList<Line> lines;
    const std::u16string_view units = text.units;
    size_t pos = 0;
    while (pos < units.size()) {
        Line line;
        line.begin = pos;
        while (pos < units.size() && units[pos] != u'\r' && units[pos] != u'\n')
            ++pos;
        line.contentEnd = pos;
        if (pos < units.size()) {
            const bool crlf
                = units[pos] == u'\r' && pos + 1 < units.size() && units[pos + 1] == u'\n';
            pos += crlf ? 2 : 1;
        }
        line.end = pos;

        const std::u16string_view content = units.substr(line.begin, line.contentEnd - line.begin);
        const std::u16string_view body = trimmed(content);
        if (body.empty()) {
            lines.append(line);
            continue;
        }
        if (body.front() == u'[') {
            // A ']' byte can be the second half of a double-byte character, so the header is
            // looked at as decoded text.
            const QString decoded = decodeUnits(text, body);
            const qsizetype close = decoded.lastIndexOf(u']');
            if (close > 0) {
                line.kind = Line::Header;
                line.name = trimmedString(QStringView(decoded).sliced(1, close - 1));
                lines.append(line);
                continue;
            }
        }
        line.kind = Line::Entry;
        const size_t bodyBegin = size_t(body.data() - units.data());
        const size_t equals = body.find(u'=');
        const std::u16string_view key = trimmed(body.substr(0, equals));
        line.keyBegin = key.empty() ? bodyBegin : size_t(key.data() - units.data());
        line.keyEnd = line.keyBegin + key.size();
        line.name = decodeUnits(text, key);
        if (equals != std::u16string_view::npos)
            line.value = decodeUnits(text, trimmed(body.substr(equals + 1)));
        lines.append(line);
    }
    return lines;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString withoutQuotes(const QString &value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
        && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

struct Match
{
    qsizetype header = -1; ///< the first header of the section, -1 when it is missing
    qsizetype entry = -1; ///< the first line holding the key, -1 when it is missing
    qsizetype last = -1; ///< the section's last line that is not blank (its header at least)
};

Match find(const QList<Line> &lines, const QString &section, const QString &key)
{
    Match match;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line &line = lines[i];
        if (line.kind == Line::Header) {
            if (match.header >= 0)
                break; // only the first section of that name counts
            if (sameName(line.name, section))
                match.header = match.last = i;
            continue;
        }
        if (match.header < 0 || line.kind == Line::Blank)
            continue;
        match.last = i;
        if (match.entry < 0 && sameName(line.name, key))
            match.entry = i;
    }
    return match;
}

} // namespace

std::optional<QString> read(QByteArrayView file, const QString &section, const QString &key,
                            const CodePage &ansi)
{
    const UnitText text = toUnits(file, ansi);
    const QList<Line> lines = splitLines(text);
    const Match match = find(lines, section, key);
    if (match.entry < 0 || !lines[match.entry].value)
        return std::nullopt;
    return withoutQuotes(*lines[match.entry].value);
}

std::optional<QByteArray> write(QByteArrayView file, const QString &section, const QString &key,
                                const QString &value, const CodePage &ansi)
{
    UnitText text = toUnits(file, ansi);
    const QList<Line> lines = splitLines(text);
    const Match match = find(lines, section, key);
    const std::u16string lineEnd = u"\r\n";

    if (match.entry >= 0) {
        const Line &line = lines[match.entry];
        if (line.value == value)
            return std::nullopt;
        // The key keeps its spelling; blanks around it and the old value go, the line end stays.
        std::u16string replacement = text.units.substr(line.keyBegin, line.keyEnd - line.keyBegin);
        replacement += encodeUnits(text, u'=' + value);
        text.units.replace(line.begin, line.contentEnd - line.begin, replacement);
        return fromUnits(text);
    }

    const QString entry = key + u'=' + value;
    if (match.header >= 0) {
        // After the section's last line of text, so blank lines that part it from the next
        // section stay where they are.
        const Line &after = lines[match.last];
        std::u16string insertion;
        if (after.contentEnd == after.end)
            insertion += lineEnd; // the file's last line had no line end
        insertion += encodeUnits(text, entry) + lineEnd;
        text.units.insert(after.end, insertion);
        return fromUnits(text);
    }

    std::u16string addition;
    if (!lines.isEmpty() && lines.back().contentEnd == lines.back().end)
        addition += lineEnd;
    addition += encodeUnits(text, u'[' + section + u']') + lineEnd;
    addition += encodeUnits(text, entry) + lineEnd;
    text.units += addition;
    return fromUnits(text);
}

} // namespace ProfileText
