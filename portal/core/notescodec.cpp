#include "portal/core/notescodec.h"

#include "platform/system/system.h"

#include <QStringDecoder>

namespace NotesCodec {

namespace {

using TextEncoding::Mark;

// Qt's UTF-16 decoder neither reports a dangling byte nor checks surrogate pairs, so the pairs
// are put together here: each fault becomes U+FFFD and makes the result unfaithful.
Decoded decodeUtf16(QByteArrayView bytes, bool littleEndian)
{
    Decoded result;
    const qsizetype count = bytes.size() / 2;
    result.text.reserve(count + 1);
    auto unitAt = [&](qsizetype i) {
        const auto first = uchar(bytes[2 * i]);
        const auto second = uchar(bytes[2 * i + 1]);
        return littleEndian ? char16_t(first | second << 8) : char16_t(first << 8 | second);
    };
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t unit = unitAt(i);
        if (QChar::isHighSurrogate(unit) && i + 1 < count && QChar::isLowSurrogate(unitAt(i + 1))) {
            result.text.append(QChar(unit)).append(QChar(unitAt(++i)));
        } else if (QChar::isSurrogate(unit)) {
            result.text.append(QChar::ReplacementCharacter);
            result.faithful = false;
        } else {
            result.text.append(QChar(unit));
        }
    }
    if (bytes.size() % 2 != 0) {
        result.text.append(QChar::ReplacementCharacter);
        result.faithful = false;
    }
    return result;
}

Decoded decodeUtf8(QByteArrayView bytes)
{
    // A second mark after the first is text (a zero-width no-break space), not another mark.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless
                               | QStringConverter::Flag::ConvertInitialBom);
    Decoded result;
    result.text = decoder.decode(bytes);
    result.faithful = !decoder.hasError();
    return result;
}

} // namespace

CodePage ansiCodePage()
{
    return CodePage {&System::fromAnsi, &System::toAnsi};
}

Decoded decode(QByteArrayView bytes)
{
    return decode(bytes, ansiCodePage());
}

Decoded decode(QByteArrayView bytes, const CodePage &ansi)
{
    Decoded result;
    const Mark mark = TextEncoding::markOf(bytes);
    const QByteArrayView body = bytes.sliced(TextEncoding::markBytes(mark).size());
    switch (mark) {
    case Mark::Utf16Le:
        result = decodeUtf16(body, true);
        break;
    case Mark::Utf16Be:
        result = decodeUtf16(body, false);
        break;
    case Mark::Utf8:
        result = decodeUtf8(body);
        break;
    case Mark::None: {
        result.text = ansi.decode(bytes);
        // The code page's decoder does not report bad bytes; they show as a text that does
        // not encode back to the same bytes.
        bool lossless = false;
        result.faithful = ansi.encode(result.text, &lossless) == bytes && lossless;
        break;
    }
    }
    result.text = normaliseLineBreaks(result.text);
    return result;
}

QByteArray encode(const QString &text)
{
    return encode(text, ansiCodePage());
}

QByteArray encode(const QString &text, const CodePage &ansi)
{
    bool lossless = false;
    QByteArray bytes = ansi.encode(text, &lossless);
    // ANSI bytes that happen to begin like a mark would be read back as another encoding.
    if (lossless && TextEncoding::markOf(bytes) == Mark::None)
        return bytes;
    return TextEncoding::markBytes(Mark::Utf8).toByteArray() + text.toUtf8();
}

QString normaliseLineBreaks(QStringView text)
{
    QString result;
    result.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            result.append(u"\r\n");
        } else if (c == u'\n') {
            result.append(u"\r\n");
        } else {
            result.append(c);
        }
    }
    return result;
}

} // namespace NotesCodec
