#pragma once

#include "platform/system/textencoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

class QIODevice;

/// The text of an INI settings file as the private-profile functions read and edit it. A file
/// without a byte-order mark is in the ANSI code page \a ansi.
///
/// Files are read as a stream, a line at a time: memory does not grow with the file's size,
/// and time grows with it and no more. A line is looked at in its first MaxLineLook characters;
/// the rest of a longer line is passed over when reading and copied as it stands when writing.
namespace ProfileText {

inline constexpr qsizetype MaxLineLook = 64 * 1024;

/// The value of \a key in the first section named \a section, or nothing when the section or
/// the key is missing. Names match in any letter case; blanks around names and values are
/// ignored; one pair of matching quotes around the value is removed.
std::optional<QString> read(QIODevice &file, const QString &section, const QString &key,
                            const TextEncoding::CodePage &ansi);

enum class Written {
    Changed, ///< \a out holds the new file
    Unchanged, ///< the stored value already equals the new one: no write is needed
    Failed, ///< reading the old file or writing \a out failed
};

/// Writes to \a out the file \a old (none: a new file) with \a key in \a section set to
/// \a value: the key's line replaced where it stands, or the key added after the last line of
/// its section, or the section added at the end; every other byte kept.
Written write(QIODevice *old, QIODevice &out, const QString &section, const QString &key,
              const QString &value, const TextEncoding::CodePage &ansi);

/// read() of a file's bytes.
std::optional<QString> read(QByteArrayView file, const QString &section, const QString &key,
                            const TextEncoding::CodePage &ansi);

/// write() of a file's bytes: the new bytes, or nothing when the value is already stored.
std::optional<QByteArray> write(QByteArrayView file, const QString &section, const QString &key,
                                const QString &value, const TextEncoding::CodePage &ansi);

} // namespace ProfileText
