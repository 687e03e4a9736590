#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

/// What the settings file and the notes file share about text on disk: the byte-order marks
/// that name an encoding, and the ANSI code page as a pair of conversions.
namespace TextEncoding {

enum class Mark { None, Utf8, Utf16Le, Utf16Be };

/// The mark \a bytes begin with, tested in this order: FF FE, FE FF, EF BB BF.
inline Mark markOf(QByteArrayView bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return Mark::Utf16Le;
    if (bytes.startsWith("\xFE\xFF"))
        return Mark::Utf16Be;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Mark::Utf8;
    return Mark::None;
}

/// The bytes of \a mark (empty for Mark::None).
inline QByteArrayView markBytes(Mark mark)
{
    switch (mark) {
    case Mark::Utf8:
        return "\xEF\xBB\xBF";
    case Mark::Utf16Le:
        return "\xFF\xFE";
    case Mark::Utf16Be:
        return "\xFE\xFF";
    case Mark::None:
        break;
    }
    return {};
}

/// The Windows code page that decodes the charset \a name (an IANA name or alias, any letter
/// case), or 0 when there is none. GB2312 maps to 936 (GBK), its superset, as browsers read it;
/// Latin-1 is left to Qt (0), since code page 28591 is not in every Windows.
int windowsCodePage(QByteArrayView name);

/// A code page as its two conversions; System::fromAnsi / System::toAnsi are the system's.
struct CodePage
{
    QString (*decode)(QByteArrayView bytes);
    /// Sets \a lossless, when given, to whether decoding the result gives the text back.
    QByteArray (*encode)(QStringView text, bool *lossless);
};

} // namespace TextEncoding
