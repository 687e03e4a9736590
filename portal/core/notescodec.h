#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include "platform/system/textencoding.h"

/// The notes file: read with byte-order-mark detection, written with CR LF in the ANSI code page.
namespace NotesCodec {

struct Decoded
{
    QString text; ///< every line break normalised to CR LF
    bool faithful = true; ///< false when the bytes could not be decoded without loss
};

using TextEncoding::CodePage;

/// The system's ANSI code page (System::fromAnsi / System::toAnsi).
CodePage ansiCodePage();

/// FF FE: UTF-16 LE; FE FF: UTF-16 BE; EF BB BF: UTF-8; anything else: the ANSI code page.
Decoded decode(QByteArrayView bytes);
/// As decode(), with \a ansi standing in for the ANSI code page.
Decoded decode(QByteArrayView bytes, const CodePage &ansi);

/// The panel's text with CR LF breaks in the ANSI code page, no mark; text the code page cannot
/// hold exactly is written as UTF-8 with its mark instead, so nothing typed is lost.
QByteArray encode(const QString &text);
/// As encode(), with \a ansi standing in for the ANSI code page.
QByteArray encode(const QString &text, const CodePage &ansi);

/// Every CR LF pair, lone CR and lone LF becomes CR LF.
QString normaliseLineBreaks(QStringView text);

} // namespace NotesCodec
