#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "platform/system/textencoding.h"

#include <optional>

/// The text of an INI settings file as the private-profile functions read and edit it. A file
/// without a byte-order mark is in the ANSI code page \a ansi.
namespace ProfileText {

/// The value of \a key in the first section named \a section, or nothing when the section or
/// the key is missing. Names match in any letter case; blanks around names and values are
/// ignored; one pair of matching quotes around the value is removed.
std::optional<QString> read(QByteArrayView file, const QString &section, const QString &key,
                            const TextEncoding::CodePage &ansi);

/// The file's bytes with \a key in \a section set to \a value: the key's line replaced where it
/// stands, or the key added at the end of its section, or the section added at the end; every
/// other byte kept. Nothing when the stored value already equals \a value (no write needed).
std::optional<QByteArray> write(QByteArrayView file, const QString &section, const QString &key,
                                const QString &value, const TextEncoding::CodePage &ansi);

} // namespace ProfileText
