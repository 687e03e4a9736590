#include "portal/core/notesfile.h"

#include "platform/system/failure.h"
#include "platform/system/system.h"
#include "portal/core/notescodec.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The system's error text without its trailing blanks, line breaks and full stops.
QString trimmedErrorText(QString text)
{
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == u'.'))
        text.chop(1);
    return text;
}

Failure cannotCreate(const QString &path, const QString &why)
{
    return Failure {u"Cannot create file \"%1\". %2"_s.arg(path, trimmedErrorText(why))};
}

} // namespace

NotesFile::NotesFile(QString path)
    : m_path(std::move(path))
{
}

NotesFile::Loaded NotesFile::load()
{
    return load(NotesCodec::ansiCodePage());
}

NotesFile::Loaded NotesFile::load(const TextEncoding::CodePage &ansi)
{
    Loaded loaded;
    if (!QFileInfo(m_path).isFile()) {
        m_found = loaded.found = Found::Nothing;
        return loaded;
    }
    QByteArray bytes;
    int error = 0;
    if (!System::readWholeFile(m_path, MaxSize, &bytes, &error)) {
        m_found = loaded.found = Found::Unreadable;
        loaded.message = u"Cannot open file \"%1\". %2"_s.arg(
            m_path, trimmedErrorText(System::errorText(error)));
        return loaded;
    }
    NotesCodec::Decoded decoded = NotesCodec::decode(bytes, ansi);
    loaded.text = std::move(decoded.text);
    if (!decoded.faithful) {
        // What the panel shows is not all the file holds: the file is kept aside when the
        // notes are saved, so neither it nor what the user types is lost.
        m_found = loaded.found = Found::Undecodable;
        loaded.message = u"The notes file \"%1\" holds text that cannot be read without loss; "
                         "it will be kept as it is when the notes are saved"_s.arg(m_path);
        return loaded;
    }
    m_found = loaded.found = Found::Text;
    return loaded;
}

QString NotesFile::save(const QString &text)
{
    QString keptAs;
    // Only a file whose whole text reached the panel, or none at all, may be written over.
    if (m_found != Found::Text && m_found != Found::Nothing && QFileInfo(m_path).isFile()) {
        const QString stem = m_path.chopped(QFileInfo(m_path).suffix().size() + 1);
        keptAs = stem + u".unread.txt"_s;
        for (int n = 2; QFileInfo::exists(keptAs); ++n)
            keptAs = stem + u".unread-%1.txt"_s.arg(n);
        QFile unread(m_path);
        if (!unread.rename(keptAs))
            throw cannotCreate(m_path, unread.errorString());
        // The old notes are safe now; what follows writes a new file.
        m_found = Found::Text;
    }

    if (QFileInfo(m_path).isDir())
        throw cannotCreate(m_path, System::errorText(System::directoryErrorCode()));
    // A new file is written and swapped in: a failed save leaves the previous notes whole.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw cannotCreate(m_path, file.errorString());
    const QByteArray bytes = NotesCodec::encode(text);
    // commit() would rename the new file over the old one even when writing out its last
    // buffered bytes failed (a full disk): they are written first.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        throw Failure {u"Stream write error"_s};
    }
    if (!file.commit()) {
        if (file.error() == QFileDevice::RenameError)
            throw cannotCreate(m_path, file.errorString());
        throw Failure {u"Stream write error"_s};
    }
    return keptAs;
}

QString NotesFile::keptAsideMessage(const QString &keptAs)
{
    return u"The notes file could not be read when the program started; it was kept as \"%1\""_s
        .arg(keptAs);
}
