// The notes file: arbitrary bytes decoded, written back and decoded again, under the
// machine's code page, a double-byte one and a single-byte one.
#include "fuzz/fuzzmain.h"
#include "portal/core/notescodec.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace NotesCodec;

namespace {

template<const char *Name> QString decodeWith(QByteArrayView bytes)
{
    return QString(QStringDecoder(Name).decode(bytes));
}

// Lossless as the system's conversion reports it: no unmappable character, and the bytes
// decode to the same text.
template<const char *Name> QByteArray encodeWith(QStringView text, bool *lossless)
{
    QStringEncoder encoder(Name);
    QByteArray bytes = encoder.encode(text);
    if (lossless)
        *lossless = !encoder.hasError() && decodeWith<Name>(bytes) == text;
    return bytes;
}

constexpr char gbk[] = "GBK";
constexpr char windows1252[] = "windows-1252";

CodePage codePage(uint8_t choice)
{
    switch (choice % 3) {
    case 0:
        return ansiCodePage();
    case 1:
        return {&decodeWith<gbk>, &encodeWith<gbk>};
    default:
        return {&decodeWith<windows1252>, &encodeWith<windows1252>};
    }
}

bool hasOnlyCrLf(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))
            return false;
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            return false;
    }
    return true;
}

bool isWellFormedUtf16(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

QStringView unitsOf(QByteArrayView bytes, bool littleEndian, std::unique_ptr<char16_t[]> &store)
{
    const qsizetype count = bytes.size() / 2;
    store = std::make_unique<char16_t[]>(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const auto first = uchar(bytes[2 * i]);
        const auto second = uchar(bytes[2 * i + 1]);
        store[i] = littleEndian ? char16_t(first | second << 8) : char16_t(first << 8 | second);
    }
    return QStringView(store.get(), count);
}

// Whether the bytes after the mark (or the whole file without one) can be decoded exactly.
bool isDecodable(QByteArrayView bytes, const CodePage &ansi)
{
    std::unique_ptr<char16_t[]> store;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const QByteArrayView body = bytes.sliced(2);
        return body.size() % 2 == 0 && isWellFormedUtf16(unitsOf(body, bytes[0] == '\xFF', store));
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        // The letter in front keeps fromUtf8() from dropping a second mark.
        const QByteArray body = 'x' + bytes.sliced(3).toByteArray();
        return QString::fromUtf8(body).toUtf8() == body;
    }
    bool lossless = false;
    return ansi.encode(ansi.decode(bytes), &lossless) == bytes && lossless;
}

} // namespace

// The first byte picks the code page; the rest is the file.
void fuzzOne(FuzzInput &input)
{
    if (input.atEnd())
        return;
    const CodePage ansi = codePage(input.takeByte());
    const QByteArrayView bytes = input.takeRest();

    const Decoded decoded = decode(bytes, ansi);
    FUZZ_CHECK(hasOnlyCrLf(decoded.text));
    FUZZ_CHECK(decoded.faithful == isDecodable(bytes, ansi));

    // What was read is saved and read again unchanged, whatever the file held.
    const QByteArray saved = encode(decoded.text, ansi);
    const Decoded reread = decode(saved, ansi);
    FUZZ_CHECK(reread.faithful);
    FUZZ_CHECK(reread.text == decoded.text);

    // The same bytes taken as the panel's text (UTF-16): saving loses nothing but the form of
    // the line breaks.
    std::unique_ptr<char16_t[]> store;
    const QStringView typed = unitsOf(bytes, true, store);
    if (isWellFormedUtf16(typed)) {
        const QString text = typed.toString();
        const Decoded back = decode(encode(text, ansi), ansi);
        FUZZ_CHECK(back.faithful);
        FUZZ_CHECK(back.text == normaliseLineBreaks(text));
    }
}
