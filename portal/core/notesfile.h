#pragma once

#include "platform/system/textencoding.h"

#include <QString>

/// The notes file beside the executable: read once at start-up, written by the exit command.
/// A notes file whose text did not reach the panel whole is never written over: the save
/// keeps it aside under a new name first, so neither it nor what the user typed is lost.
class NotesFile
{
public:
    /// How the start-up read went.
    enum class Found {
        NotRead, ///< not read (yet): a file that exists now is kept aside by a save
        Nothing, ///< no notes file (or a folder of that name): the panel keeps its text
        Text, ///< the file's whole text
        Unreadable, ///< the file exists but could not be read, or is larger than MaxSize
        Undecodable, ///< the text is shown, but the bytes could not be decoded without loss
    };

    /// The largest notes file read: years of notes typed by hand, and still a panel that opens
    /// quickly. A larger file is not read; it is kept aside when the notes are saved.
    static constexpr qint64 MaxSize = 4 * 1024 * 1024;

    struct Loaded
    {
        Found found = Found::NotRead;
        QString text; ///< with Text and Undecodable: the panel's new text, CR LF line breaks
        QString message; ///< with Unreadable and Undecodable: what the error box tells
    };

    explicit NotesFile(QString path);

    const QString &path() const { return m_path; }

    /// Reads the notes file, if there is one.
    Loaded load();
    /// As load(), with \a ansi standing in for the ANSI code page.
    Loaded load(const TextEncoding::CodePage &ansi);

    /// Saves \a text (CR LF line breaks) in place of the file, atomically: a failed save leaves
    /// the previous file whole. A file that was not loaded whole (also one that came while
    /// load() never ran or did not finish) is first renamed to
    /// "tarvo.unread.txt" (or "tarvo.unread-2.txt", ...) beside it. Returns that name, or an
    /// empty string when nothing was kept aside. Throws Failure with the error box's text:
    /// "Cannot create file ..." or "Stream write error".
    QString save(const QString &text);

    /// The message that tells where unread notes were kept.
    static QString keptAsideMessage(const QString &keptAs);

private:
    QString m_path;
    Found m_found = Found::NotRead;
};
