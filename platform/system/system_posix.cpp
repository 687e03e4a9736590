// The portable implementation: POSIX files and sockets, and the settings-file functions on the
// portable private-profile engine.
#include "platform/system/system.h"

#include "platform/system/profiletext.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryFile>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <linux/tcp.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace System {

namespace {

TextEncoding::CodePage ansiCodePage()
{
    return {&fromAnsi, &toAnsi};
}

// Opens \a path for reading when it is a regular file, without waiting: opening a pipe would
// wait for a writer, and a device would never end. Returns the descriptor, or -1 with errno.
int openRegularFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Takes what is written and keeps nothing: where the new file cannot be made, whether it was
// needed at all is found this way.
class Discard : public QIODevice
{
protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 length) override { return length; }
};

// A file for one pass of a batch: in memory for a file of the usual size, on disk for a large
// one, so that memory does not grow with the file. Null when it cannot be made.
std::unique_ptr<QIODevice> scratchFile(qint64 sizeHint)
{
    std::unique_ptr<QIODevice> file;
    if (sizeHint < 1024 * 1024)
        file = std::make_unique<QBuffer>();
    else
        file = std::make_unique<QTemporaryFile>();
    if (!file->open(QIODevice::ReadWrite))
        return nullptr;
    return file;
}

bool copyAll(QIODevice &from, QIODevice &to)
{
    char buffer[65536];
    qint64 got = 0;
    while ((got = from.read(buffer, sizeof buffer)) > 0) {
        if (to.write(buffer, got) != got)
            return false;
    }
    return got == 0;
}

QString batchCopyName(const QString &path)
{
    return path + QStringLiteral(".new");
}

// The new settings file, beside the old one under a name of its own that the next open removes
// when a crash left it there, renamed over the old one once all of it is on the disk. (QSaveFile
// names its file at random, which could not be told from the user's own files, and renames it
// even when writing its last bytes failed, on a full disk.)
class NewFile : public QFile
{
public:
    explicit NewFile(const QString &path)
        : QFile(batchCopyName(path))
        , m_path(path)
    {
    }
    ~NewFile() override
    {
        if (isOpen())
            cancel();
    }

    // Opened for writing with the old file's permissions (\a mode), or the usual ones for a new
    // file.
    bool create(std::optional<mode_t> mode)
    {
        if (!QFile::open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        if (mode && ::fchmod(handle(), *mode & 07777) != 0) {
            cancel();
            return false;
        }
        return true;
    }
    void cancel()
    {
        close();
        remove();
    }
    bool commit()
    {
        if (!flush() || ::fsync(handle()) != 0) {
            cancel();
            return false;
        }
        close();
        if (::rename(QFile::encodeName(fileName()).constData(),
                     QFile::encodeName(m_path).constData())
            != 0) {
            remove();
            return false;
        }
        return true;
    }

private:
    QString m_path;
};

} // namespace

bool runsAsRoot()
{
    return geteuid() == 0;
}

bool readWholeFile(const QString &path, qint64 maxSize, QByteArray *bytes, int *error)
{
    const int fd = openRegularFile(path);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *error = errno;
        ::close(fd);
        return false;
    }
    // One byte more than allowed tells a file that grew meanwhile.
    if (file.size() > maxSize || (*bytes = file.read(maxSize + 1)).size() > maxSize) {
        bytes->clear();
        *error = EFBIG;
        return false;
    }
    if (file.error() != QFileDevice::NoError) {
        *error = EIO;
        return false;
    }
    return true;
}

int fileTooLargeErrorCode()
{
    return EFBIG;
}

void startProgram(const QString &path)
{
    QProcess::startDetached(path, {});
}

void markNotInherited(qintptr socket)
{
    const int fd = int(socket);
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

void createNotInherited(const std::function<void()> &create)
{
    // socketpair() takes the lowest free descriptors, so those are looked up first and the
    // sockets found there afterwards are marked.
    const int probe[2]
        = {::open("/dev/null", O_RDONLY | O_CLOEXEC), ::open("/dev/null", O_RDONLY | O_CLOEXEC)};
    for (const int fd : probe) {
        if (fd >= 0)
            ::close(fd);
    }
    create();
    for (const int fd : probe) {
        struct stat info = {};
        int domain = 0;
        socklen_t length = sizeof domain;
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode)
            && ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 && domain == AF_UNIX)
            markNotInherited(fd);
    }
}

bool socketHasFailed(qintptr socket)
{
    const int fd = int(socket);
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0)
        return true;
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

int closeSocket(qintptr socket)
{
    return ::close(int(socket));
}

qint64 bytesReceived(qintptr socket)
{
    tcp_info info {};
    socklen_t length = sizeof info;
    if (::getsockopt(int(socket), IPPROTO_TCP, TCP_INFO, &info, &length) != 0
        || length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return -1; // a kernel before 4.1
    // What the kernel holds for the program is received but not yet read.
    int queued = 0;
    if (::ioctl(int(socket), FIONREAD, &queued) != 0)
        queued = 0;
    return qint64(info.tcpi_bytes_received) - queued;
}

SocketError socketError(long code)
{
    if (code == ECONNREFUSED)
        return SocketError::Refused;
    if (code == ECONNRESET || code == EPIPE)
        return SocketError::Reset;
    return SocketError::Other;
}

int directoryErrorCode()
{
    return EISDIR;
}

void trimWorkingSet()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

QString profileString(const QString &path, const QString &section, const QString &key,
                      const QString &defaultValue)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return defaultValue;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return defaultValue;
    }
    const std::optional<QString> value = ProfileText::read(file, section, key, ansiCodePage());
    return value ? value->left(MaxProfileValueLength) : defaultValue;
}

struct ProfileBatch::Private
{
    struct Write
    {
        QString section;
        QString key;
        QString value;
    };
    QString path;
    QList<Write> writes;
};

ProfileBatch::ProfileBatch(QString path)
    : d(std::make_unique<Private>())
{
    d->path = std::move(path);
}

ProfileBatch::~ProfileBatch() = default;

bool ProfileBatch::write(const QString &section, const QString &key, const QString &value)
{
    // Kept until commit(), which writes the new file in one go.
    d->writes.append({section, key, value});
    return true;
}

bool ProfileBatch::commit()
{
    const QList<Private::Write> writes = std::exchange(d->writes, {});
    if (writes.isEmpty())
        return true;
    QFile old;
    const int fd = openRegularFile(d->path);
    if (fd >= 0) {
        if (!old.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return false;
        }
    } else if (errno != ENOENT) {
        return false; // a folder, a device or a pipe is no settings file
    }
    // The engine makes one change in a pass over the file: each but the last goes into a
    // scratch file, which the next pass reads.
    QIODevice *current = old.isOpen() ? &old : nullptr;
    std::unique_ptr<QIODevice> scratch;
    bool changed = false;
    for (qsizetype i = 0; i + 1 < writes.size(); ++i) {
        std::unique_ptr<QIODevice> next = scratchFile(current ? current->size() : 0);
        if (!next || (current && !current->seek(0)))
            return false;
        const Private::Write &w = writes.at(i);
        switch (ProfileText::write(current, *next, w.section, w.key, w.value, ansiCodePage())) {
        case ProfileText::Written::Changed:
            changed = true;
            scratch = std::move(next);
            current = scratch.get();
            break;
        case ProfileText::Written::Unchanged:
            break;
        case ProfileText::Written::Failed:
            return false;
        }
    }
    if (current && !current->seek(0))
        return false;
    const Private::Write &last = writes.constLast();
    std::optional<mode_t> mode;
    struct stat info = {};
    if (old.isOpen() && ::fstat(old.handle(), &info) == 0)
        mode = info.st_mode;
    NewFile out(d->path);
    if (!out.create(mode)) {
        // Nothing can be written here; fine as long as nothing needs to be.
        Discard discard;
        discard.open(QIODevice::WriteOnly);
        return old.isOpen() && !changed
            && ProfileText::write(current, discard, last.section, last.key, last.value,
                                  ansiCodePage())
            == ProfileText::Written::Unchanged;
    }
    switch (ProfileText::write(current, out, last.section, last.key, last.value, ansiCodePage())) {
    case ProfileText::Written::Changed:
        return out.commit();
    case ProfileText::Written::Unchanged:
        if (!changed) {
            out.cancel(); // the file is not touched
            return true;
        }
        // The earlier changes are the new file.
        if (current->seek(0) && copyAll(*current, out))
            return out.commit();
        break;
    case ProfileText::Written::Failed:
        break;
    }
    out.cancel();
    return false;
}

void removeProfileLeftovers(const QString &path)
{
    const QString copy = batchCopyName(path);
    if (QFileInfo(copy).isFile())
        QFile::remove(copy);
}

void flushProfile(const QString &)
{
    // Every write goes straight to the file; there is no cached copy to write out.
}

// The system's 8-bit code page is UTF-8 here, whatever the locale says (Qt takes it so on Unix
// too): notes written under one locale read back under any other.
QString fromAnsi(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

QByteArray toAnsi(QStringView text, bool *lossless)
{
    QStringEncoder encoder(QStringConverter::Utf8);
    QByteArray bytes = encoder.encode(text);
    // Only a lone surrogate cannot be written in UTF-8.
    if (lossless)
        *lossless = !encoder.hasError() && QString::fromUtf8(bytes) == text;
    return bytes;
}

bool decodeCharset(QByteArrayView name, QByteArrayView bytes, QString *text)
{
    // The last converter is kept for the next refresh, which names the same charset; one that
    // met bad bytes keeps saying so, and is made anew.
    // Made in place, never moved: the converter reports its errors to where it was made.
    thread_local QByteArray lastName;
    thread_local std::optional<QStringDecoder> decoder;
    if (!decoder || name != lastName || decoder->hasError()) {
        // Stateless: a multibyte sequence cut off at the end counts as an error too.
        decoder.emplace(name.toByteArray().constData(), QStringDecoder::Flag::Stateless);
        lastName = name.toByteArray();
    }
    if (!decoder->isValid())
        return false;
    // A shifting code (HZ, UTF-7) or UTF-16's byte order must not carry over from the last call.
    decoder->resetState();
    QString decoded = decoder->decode(bytes);
    if (decoder->hasError())
        return false;
    *text = std::move(decoded);
    return true;
}

void makeStandardStreamsBinary()
{
    // Unix streams carry bytes as they are.
}

QString errorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace System
