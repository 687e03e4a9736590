#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

/// Operating-system services that need no windows: files, sockets, the settings-file
/// functions, the ANSI code page, programs and memory. One implementation per OS
/// (system_win.cpp on Windows, system_posix.cpp elsewhere).
namespace System {

// --- The executable's folder -----------------------------------------------------------

/// The folder of \a executablePath up to and including its last separator.
QString folderOf(const QString &executablePath);

/// The running executable's folder, ending in a separator; looked up afresh at every call.
QString executableFolder();

/// Makes executableFolder() answer \a folder (tests); an empty string restores it.
void setExecutableFolderForTesting(const QString &folder);

// --- Programs and memory ---------------------------------------------------------------

/// Starts the program at \a path detached, no arguments, inheriting the current directory.
void startProgram(const QString &path);

/// True when the process runs with the rights of the system's administrator (root).
bool runsAsRoot();

/// Asks the system to take back as much of the process's memory as it can
/// (Windows: SetProcessWorkingSetSize(-1, -1); glibc: malloc_trim).
void trimWorkingSet();

// --- Files -------------------------------------------------------------------------------

/// Reads a whole regular file, letting other programs read it but not write it meanwhile; a
/// folder, device or pipe is refused without waiting for it, and so is a file of more than
/// \a maxSize bytes (error code fileTooLargeErrorCode()). On failure returns false and sets
/// \a error to the system's error code.
bool readWholeFile(const QString &path, qint64 maxSize, QByteArray *bytes, int *error);

/// The system's error code for "that file is too large" (EFBIG; Windows: ERROR_FILE_TOO_LARGE).
int fileTooLargeErrorCode();

/// The system's error code for "that path is a folder" (errno EISDIR; Windows: access denied).
int directoryErrorCode();

/// The system's text for error code \a code (errno, or GetLastError on Windows).
QString errorText(int code);

// --- Sockets of the feed -----------------------------------------------------------------

/// Keeps a socket from being inherited by programs the ticker starts.
void markNotInherited(qintptr socket);

/// Runs \a create, which may open a socket pair of its own (libcurl's wake-up pair), and keeps
/// the sockets it opened from being inherited.
void createNotInherited(const std::function<void()> &create);

/// True when a connected socket that should be idle has failed (reset by the peer).
bool socketHasFailed(qintptr socket);

/// Closes a socket.
int closeSocket(qintptr socket);

/// The bytes a connected socket has received that the program has read, or -1 where the
/// system does not tell (Linux: TCP_INFO; Windows: SIO_TCP_INFO).
qint64 bytesReceived(qintptr socket);

/// What a socket error code (errno, or WSAGetLastError on Windows) says about a connection.
enum class SocketError { Other, Refused, Reset };
SocketError socketError(long code);

// --- Settings files (private-profile functions) --------------------------------------------

/// GetPrivateProfileStringW: the value of \a key in \a section of the INI file at \a path,
/// or \a defaultValue when the file, section or key is missing, at most
/// MaxProfileValueLength characters of it (the settings object reads through a buffer of that
/// size). Only a regular file is read, and never waited for.
QString profileString(const QString &path, const QString &section, const QString &key,
                      const QString &defaultValue);

/// The longest value profileString() gives.
inline constexpr qsizetype MaxProfileValueLength = 2047;

/// Writes to the INI file at \a path by WritePrivateProfileStringW's layout and rules, all of
/// them landing in one replacement of the whole file: until commit() the file stays as it was,
/// and a failure or a crash on the way leaves it so (never empty or cut). The new file is written
/// beside the old one as "<path>.new" (on Windows by the system's functions, on a copy; elsewhere
/// by the portable engine) and then takes the old one's place in one step.
class ProfileBatch
{
public:
    explicit ProfileBatch(QString path);
    ~ProfileBatch(); ///< a batch not committed is dropped, the file left as it was
    ProfileBatch(const ProfileBatch &) = delete;
    ProfileBatch &operator=(const ProfileBatch &) = delete;

    /// Sets \a key in \a section to \a value in the new file; false on failure (also when the
    /// path names a folder, a device or a pipe), after which the batch can only be dropped.
    bool write(const QString &section, const QString &key, const QString &value);
    /// Puts the new file in place in one step; false on failure, the old file then as it was.
    /// A batch that changes nothing leaves the file untouched.
    bool commit();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

/// Removes what a batch that never finished (a crash, a forced end) left beside the file at
/// \a path: that copy is never read as settings.
void removeProfileLeftovers(const QString &path);

/// WritePrivateProfileStringW with no section, key or value: flushes the system's cached copy.
void flushProfile(const QString &path);

// --- Text in the ANSI code page ------------------------------------------------------------

/// Decodes bytes from the ANSI code page (Windows: the system's; elsewhere: UTF-8, whatever
/// the locale).
QString fromAnsi(QByteArrayView bytes);

/// Decodes \a bytes by the charset named \a name (an IANA name, any letter case). False when
/// the system knows no such charset or the bytes do not decode cleanly (a sequence cut off at
/// the end included). Linux: Qt's ICU converters, the last one kept for the next call on the
/// same thread; Windows: the system's code pages (MultiByteToWideChar), Latin-1 by Qt.
bool decodeCharset(QByteArrayView name, QByteArrayView bytes, QString *text);

/// Makes standard output and standard error binary: what the program writes there reaches the
/// reader byte for byte (Windows writes CR LF for LF in text mode; nothing to do elsewhere).
void makeStandardStreamsBinary();

/// Encodes text into the ANSI code page. \a lossless, when given, tells whether every
/// character had an exact mapping (decoding the result gives \a text back).
QByteArray toAnsi(QStringView text, bool *lossless = nullptr);

} // namespace System
