#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

/// GB18030 without a converter of the system's: Qt for Windows has none, and not every Windows
/// (nor Wine) has code page 54936. One- and two-byte sequences are those of GBK, which
/// \a gbk decodes; four-byte sequences are computed from the standard's ranges.
namespace Gb18030 {

/// Decodes a run of one- and two-byte sequences as GBK; false on bad bytes.
using GbkDecoder = std::function<bool(QByteArrayView run, QString *text)>;

/// Decodes \a bytes into \a text; false on a bad sequence or one cut off at the end.
bool decode(QByteArrayView bytes, const GbkDecoder &gbk, QString *text);

/// The character of the four-byte sequence \a b1 \a b2 \a b3 \a b4, or -1 when it names none.
char32_t fourByte(uchar b1, uchar b2, uchar b3, uchar b4);

} // namespace Gb18030
