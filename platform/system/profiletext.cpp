#include "platform/system/profiletext.h"

#include <QBuffer>
#include <QIODevice>

#include <functional>
#include <string>
#include <string_view>

namespace ProfileText {

namespace {

using TextEncoding::CodePage;
using Encoding = TextEncoding::Mark;

constexpr qint64 ChunkSize = 64 * 1024;

// Blank lines in the section the key goes into wait until it is known whether the key goes
// before them; past this many bytes of them they are written out, and a missing key then goes
// after them.
constexpr qsizetype MaxHeldBytes = 64 * 1024;

using Sink = std::function<void(QByteArrayView)>;

// Reads a settings file a line at a time. It is taken as code units: bytes in an ANSI or UTF-8
// file, 16-bit values in a UTF-16 one. Lines end at CR LF, CR or LF.
class LineReader
{
public:
    struct Line
    {
        QByteArray bytes; ///< the line as it stands, its line end included when complete
        std::u16string units; ///< the units looked at: the content, at most MaxLineLook of it
        bool complete = true; ///< false: the rest and the line end follow through passRest()
        bool hasLineEnd = false; ///< for a complete line: whether a line end closed it
    };

    LineReader(QIODevice &in, const CodePage &ansi)
        : m_in(in)
        , m_ansi(ansi)
    {
    }

    /// Reads the byte-order mark, if there is one.
    void start()
    {
        fill(3);
        m_encoding = TextEncoding::markOf(QByteArrayView(m_buffer).sliced(m_pos));
        m_pos += TextEncoding::markBytes(m_encoding).size();
    }

    Encoding encoding() const { return m_encoding; }
    const CodePage &ansi() const { return m_ansi; }
    bool failed() const { return m_failed; }
    int unitSize() const
    {
        return m_encoding == Encoding::Utf16Le || m_encoding == Encoding::Utf16Be ? 2 : 1;
    }

    /// The next line; false at the end of the file.
    bool next(Line &line)
    {
        line.bytes.clear();
        line.units.clear();
        line.complete = true;
        line.hasLineEnd = false;
        if (!haveUnit())
            return false;
        while (haveUnit()) {
            const char16_t unit = peek();
            if (unit == u'\r' || unit == u'\n') {
                takeLineEnd(line.bytes);
                line.hasLineEnd = true;
                return true;
            }
            if (qsizetype(line.units.size()) == MaxLineLook) {
                line.complete = false;
                return true;
            }
            take(line.bytes);
            line.units.push_back(unit);
        }
        return true;
    }

    /// The rest of an incomplete line's content to \a sink (none: passed over); returns its
    /// line end, empty when the file ended first.
    QByteArray passRest(const Sink &sink)
    {
        QByteArray chunk;
        QByteArray lineEnd;
        while (haveUnit()) {
            const char16_t unit = peek();
            if (unit == u'\r' || unit == u'\n') {
                takeLineEnd(lineEnd);
                break;
            }
            take(chunk);
            if (chunk.size() >= ChunkSize) {
                if (sink)
                    sink(chunk);
                chunk.clear();
            }
        }
        if (sink && !chunk.isEmpty())
            sink(chunk);
        return lineEnd;
    }

    /// What follows the last whole unit: the dangling half of a UTF-16 unit, kept as it is.
    QByteArray tail()
    {
        fill(unitSize());
        return m_buffer.sliced(m_pos);
    }

private:
    // Makes at least \a n bytes available from m_pos where the file has them.
    void fill(qsizetype n)
    {
        if (m_buffer.size() - m_pos >= n || m_atEnd)
            return;
        m_buffer.remove(0, m_pos);
        m_pos = 0;
        while (m_buffer.size() < n && !m_atEnd) {
            const qsizetype had = m_buffer.size();
            m_buffer.resize(had + ChunkSize);
            const qint64 got = m_in.read(m_buffer.data() + had, ChunkSize);
            m_buffer.resize(had + std::max<qint64>(got, 0));
            if (got <= 0) {
                m_atEnd = true;
                m_failed = got < 0;
            }
        }
    }

    bool haveUnit()
    {
        fill(unitSize());
        return m_buffer.size() - m_pos >= unitSize();
    }

    char16_t peek() const
    {
        const auto first = uchar(m_buffer[m_pos]);
        switch (m_encoding) {
        case Encoding::Utf16Le:
            return char16_t(first | uchar(m_buffer[m_pos + 1]) << 8);
        case Encoding::Utf16Be:
            return char16_t(first << 8 | uchar(m_buffer[m_pos + 1]));
        case Encoding::None:
        case Encoding::Utf8:
            break;
        }
        return char16_t(first);
    }

    void take(QByteArray &into)
    {
        into.append(m_buffer.constData() + m_pos, unitSize());
        m_pos += unitSize();
    }

    void takeLineEnd(QByteArray &into)
    {
        const bool cr = peek() == u'\r';
        take(into);
        if (cr && haveUnit() && peek() == u'\n')
            take(into);
    }

    QIODevice &m_in;
    const CodePage &m_ansi;
    Encoding m_encoding = Encoding::None;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_atEnd = false;
    bool m_failed = false;
};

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

QString decodeUnits(const LineReader &reader, std::u16string_view units)
{
    if (reader.unitSize() == 2)
        return QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
    QByteArray bytes;
    bytes.reserve(qsizetype(units.size()));
    for (const char16_t unit : units)
        bytes.append(char(unit));
    return reader.encoding() == Encoding::Utf8 ? QString::fromUtf8(bytes)
                                               : reader.ansi().decode(bytes);
}

QByteArray encodeText(Encoding encoding, const CodePage &ansi, const QString &text)
{
    switch (encoding) {
    case Encoding::None:
        return ansi.encode(text, nullptr);
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
        break;
    }
    QByteArray bytes;
    bytes.reserve(2 * text.size());
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        if (encoding == Encoding::Utf16Le)
            bytes.append(low).append(high);
        else
            bytes.append(high).append(low);
    }
    return bytes;
}

// What a line is, judged by the units looked at.
struct Parsed
{
    enum Kind { Blank, Header, Entry };

    Kind kind = Blank;
    QString name; ///< section name of a header, key of an entry, both trimmed
    size_t keyBegin = 0; ///< an entry's key, trimmed, as units
    size_t keyEnd = 0;
    std::optional<QString> value; ///< an entry's value, trimmed; none without '='
};

Parsed parse(const LineReader &reader, std::u16string_view units)
{
    Parsed line;
    const std::u16string_view body = trimmed(units);
    if (body.empty())
        return line;
    if (body.front() == u'[') {
        // A ']' byte can be the second half of a double-byte character, so the header is
        // looked at as decoded text.
        const QString decoded = decodeUnits(reader, body);
        const qsizetype close = decoded.lastIndexOf(u']');
        if (close > 0) {
            line.kind = Parsed::Header;
            line.name = trimmedString(QStringView(decoded).sliced(1, close - 1));
            return line;
        }
    }
    line.kind = Parsed::Entry;
    const size_t bodyBegin = size_t(body.data() - units.data());
    const size_t equals = body.find(u'=');
    const std::u16string_view key = trimmed(body.substr(0, equals));
    line.keyBegin = key.empty() ? bodyBegin : size_t(key.data() - units.data());
    line.keyEnd = line.keyBegin + key.size();
    line.name = decodeUnits(reader, key);
    if (equals != std::u16string_view::npos)
        line.value = decodeUnits(reader, trimmed(body.substr(equals + 1)));
    return line;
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

// Copies a settings file with one key set, a line at a time: the work of write(). Lines before
// the section and after the key pass unchanged; in the section, blank lines are held back so a
// missing key goes after the section's last line of text.
class KeyWriter
{
public:
    KeyWriter(QIODevice &old, QIODevice &out, const QString &section, const QString &key,
              const QString &value, const CodePage &ansi)
        : m_reader(old, ansi)
        , m_out(out)
        , m_section(section)
        , m_key(key)
        , m_value(value)
    {
    }

    Written run()
    {
        m_reader.start();
        m_lineEnd = encode(QStringLiteral("\r\n"));
        m_entry = encode(m_key + u'=' + m_value) + m_lineEnd;
        put(TextEncoding::markBytes(m_reader.encoding()));
        LineReader::Line line;
        while (m_reader.next(line)) {
            m_anyLine = true;
            if (m_state != State::InSection)
                copyLine(line);
            else if (!sectionLine(line))
                return Written::Unchanged;
        }
        finish();
        return m_reader.failed() || m_outFailed ? Written::Failed : Written::Changed;
    }

private:
    enum class State { Before, InSection, Done };

    QByteArray encode(const QString &text) const
    {
        return encodeText(m_reader.encoding(), m_reader.ansi(), text);
    }

    void put(QByteArrayView bytes)
    {
        if (!bytes.isEmpty() && m_out.write(bytes.data(), bytes.size()) != bytes.size())
            m_outFailed = true;
    }

    void putHeld()
    {
        put(m_held);
        m_held.clear();
    }

    // Writes \a line as it stands; returns whether a line end closed it.
    bool emitLine(const LineReader::Line &line)
    {
        put(line.bytes);
        if (line.complete)
            return line.hasLineEnd;
        const QByteArray lineEnd = m_reader.passRest([this](QByteArrayView bytes) { put(bytes); });
        put(lineEnd);
        return !lineEnd.isEmpty();
    }

    // A line outside the section, copied; before the section it may be the section's header.
    void copyLine(const LineReader::Line &line)
    {
        if (m_state == State::Before) {
            const Parsed parsed = parse(m_reader, line.units);
            if (parsed.kind == Parsed::Header && sameName(parsed.name, m_section))
                m_state = State::InSection;
        }
        m_lastHadLineEnd = emitLine(line);
    }

    // A line of the section; false when the key already holds the value.
    bool sectionLine(const LineReader::Line &line)
    {
        const Parsed parsed = parse(m_reader, line.units);
        if (parsed.kind == Parsed::Blank) {
            holdBlank(line);
            return true;
        }
        if (parsed.kind == Parsed::Header) {
            // The section ended without the key: it goes after the section's last line of text.
            put(m_entry);
            putHeld();
            m_lastHadLineEnd = emitLine(line);
            m_state = State::Done;
            return true;
        }
        putHeld();
        if (parsed.kind == Parsed::Entry && sameName(parsed.name, m_key)) {
            if (parsed.value == m_value)
                return false;
            replaceValue(line, parsed);
            m_state = State::Done;
            return true;
        }
        m_lastHadLineEnd = emitLine(line);
        return true;
    }

    void holdBlank(const LineReader::Line &line)
    {
        m_held += line.bytes;
        bool hadLineEnd = line.hasLineEnd;
        if (!line.complete) {
            const QByteArray end
                = m_reader.passRest([this](QByteArrayView bytes) { m_held += bytes; });
            m_held += end;
            hadLineEnd = !end.isEmpty();
        }
        if (m_held.size() > MaxHeldBytes) {
            putHeld();
            m_lastHadLineEnd = hadLineEnd;
        }
    }

    // The key keeps its spelling; blanks around it and the old value go, the line end stays.
    void replaceValue(const LineReader::Line &line, const Parsed &parsed)
    {
        const int unit = m_reader.unitSize();
        put(QByteArrayView(line.bytes)
                .sliced(qsizetype(parsed.keyBegin) * unit,
                        qsizetype(parsed.keyEnd - parsed.keyBegin) * unit));
        put(encode(u'=' + m_value));
        if (line.complete)
            put(QByteArrayView(line.bytes).sliced(qsizetype(line.units.size()) * unit));
        else
            put(m_reader.passRest({}));
    }

    // At the end of the file: the key, and the section's header where there was none.
    void finish()
    {
        if (m_state == State::InSection) {
            if (!m_lastHadLineEnd)
                put(m_lineEnd);
            put(m_entry);
            put(m_held);
        } else if (m_state == State::Before) {
            if (m_anyLine && !m_lastHadLineEnd)
                put(m_lineEnd);
            put(QByteArray(encode(u'[' + m_section + u']') + m_lineEnd));
            put(m_entry);
        }
        put(m_reader.tail());
    }

    LineReader m_reader;
    QIODevice &m_out;
    const QString &m_section;
    const QString &m_key;
    const QString &m_value;
    QByteArray m_lineEnd; ///< CR LF in the file's encoding
    QByteArray m_entry; ///< the key's line as it is added
    State m_state = State::Before;
    QByteArray m_held; ///< blank lines of the section, waiting
    bool m_lastHadLineEnd = true; ///< of the last line written, for an addition after it
    bool m_anyLine = false;
    bool m_outFailed = false;
};

} // namespace

std::optional<QString> read(QIODevice &file, const QString &section, const QString &key,
                            const CodePage &ansi)
{
    LineReader reader(file, ansi);
    reader.start();
    LineReader::Line line;
    bool inSection = false;
    while (reader.next(line)) {
        if (!line.complete)
            reader.passRest({});
        const Parsed parsed = parse(reader, line.units);
        if (parsed.kind == Parsed::Header) {
            if (inSection)
                return std::nullopt; // only the first section of that name counts
            inSection = sameName(parsed.name, section);
        } else if (inSection && parsed.kind == Parsed::Entry && sameName(parsed.name, key)) {
            if (!parsed.value)
                return std::nullopt;
            return withoutQuotes(*parsed.value);
        }
    }
    return std::nullopt;
}

Written write(QIODevice *old, QIODevice &out, const QString &section, const QString &key,
              const QString &value, const CodePage &ansi)
{
    QBuffer none;
    none.open(QIODevice::ReadOnly);
    return KeyWriter(old ? *old : none, out, section, key, value, ansi).run();
}

std::optional<QString> read(QByteArrayView file, const QString &section, const QString &key,
                            const CodePage &ansi)
{
    QByteArray bytes = file.toByteArray();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return read(buffer, section, key, ansi);
}

std::optional<QByteArray> write(QByteArrayView file, const QString &section, const QString &key,
                                const QString &value, const CodePage &ansi)
{
    QByteArray bytes = file.toByteArray();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    if (write(&in, out, section, key, value, ansi) != Written::Changed)
        return std::nullopt;
    return written;
}

} // namespace ProfileText
