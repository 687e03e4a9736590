// The portable implementation: POSIX files and sockets, and the settings-file functions on the
// portable private-profile engine.
#include "platform/system/system.h"

#include "platform/system/profiletext.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace System {

namespace {

// Hands the profile engine both directions of one code page, so that what it writes is read back
// by the same character set.
TextEncoding::CodePage ansiCodePage()
{
    return {&fromAnsi, &toAnsi};
}

} // namespace

bool runsAsRoot()
{
    return geteuid() == 0;
}

bool readWholeFile(const QString &path, QByteArray *bytes, int *error)
{
    // Opened by hand rather than by QFile so that errno is at hand on failure; O_CLOEXEC keeps the
    // descriptor out of programs started meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    QFile file;
    // Once this succeeds, the QFile owns the descriptor and closes it on every return. If it
    // fails, the descriptor is still ours to close, after errno has been saved, since close may
    // change it.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *error = errno;
        ::close(fd);
        return false;
    }
    *bytes = file.readAll();
    // readAll returns what it got even when reading broke off, so only the file's error state
    // tells a short read from a whole one. The bytes may then hold a part.
    if (file.error() != QFileDevice::NoError) {
        *error = EIO;
        return false;
    }
    return true;
}

void startProgram(const QString &path)
{
    QProcess::startDetached(path, {});
}

void markNotInherited(qintptr socket)
{
    // The present flags are read first, so that the others stay set.
    const int fd = int(socket);
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

void createNotInherited(const std::function<void()> &create)
{
    // socketpair() takes the lowest free descriptors, so those are looked up first and the
    // sockets found there afterwards are marked.
    const int probe[2]
        = {::open("/dev/null", O_RDONLY | O_CLOEXEC), ::open("/dev/null", O_RDONLY | O_CLOEXEC)};
    // Both probes are open together, which makes them two different numbers, and both are closed
    // before the call so that it can take them.
    for (const int fd : probe) {
        if (fd >= 0)
            ::close(fd);
    }
    create();
    // The numbers may be unused now or belong to something else, so only Unix-domain sockets are
    // marked; a file or a TCP socket found there is left as it is.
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
    // Reading SO_ERROR also clears it, so the answer has to be given now.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0)
        return true;
    char byte = 0;
    // Peeking leaves the byte for the real reader, and MSG_DONTWAIT keeps an idle socket from
    // blocking. Having nothing to read is the healthy case; waiting data or an orderly close (0)
    // is not counted as a failure either.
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
    // The kernel sets the length to what it filled in, so the field counts only when it lies
    // wholly within that length.
    if (::getsockopt(int(socket), IPPROTO_TCP, TCP_INFO, &info, &length) != 0
        || length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return -1; // a kernel before 4.1
    // What the kernel holds for the program is received but not yet read.
    int queued = 0;
    if (::ioctl(int(socket), FIONREAD, &queued) != 0)
        queued = 0;
    // With 5000 bytes received and 1200 still queued, the program has read 3800.
    return qint64(info.tcpi_bytes_received) - queued;
}

SocketError socketError(long code)
{
    if (code == ECONNREFUSED)
        return SocketError::Refused;
    // EPIPE comes from writing to a connection that is already gone, so it counts as a reset too.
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
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return defaultValue;
    const std::optional<QString> value
        = ProfileText::read(file.readAll(), section, key, ansiCodePage());
    // Presence is tested, not emptiness: a value that is found but empty does not turn into the
    // default.
    return value ? *value : defaultValue;
}

bool writeProfileString(const QString &path, const QString &section, const QString &key,
                        const QString &value)
{
    if (QFileInfo(path).isDir())
        return false;
    QByteArray old;
    QFile in(path);
    // A missing file counts as empty and is created below. One that exists but cannot be opened is
    // a failure, because starting from empty text would replace its other settings.
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly))
            return false;
        old = in.readAll();
        in.close();
    }
    const std::optional<QByteArray> updated
        = ProfileText::write(old, section, key, value, ansiCodePage());
    if (!updated)
        return true; // the stored value already equals the new one: the file is not touched
    // QSaveFile writes to a temporary file and puts it in place on commit, so the old settings
    // survive a failure. An error in the write makes commit return false, which is why only commit
    // is checked.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(*updated);
    return out.commit();
}

void flushProfile(const QString &)
{
    // Every write goes straight to the file; there is no cached copy to write out.
}

// The locale's character set stands in for the ANSI code page.
static QByteArray localeCodeset()
{
    const char *codeset = nl_langinfo(CODESET);
    // Copied at once, since a later call may overwrite the C library's text.
    return QByteArray(codeset && *codeset ? codeset : "UTF-8");
}

QString fromAnsi(QByteArrayView bytes)
{
    // A new decoder for each call carries over no state from earlier bytes. A character set
    // unknown to Qt falls back to its system encoding.
    QStringDecoder decoder(localeCodeset().constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringConverter::System);
    return decoder.decode(bytes);
}

QByteArray toAnsi(QStringView text, bool *lossless)
{
    QStringEncoder encoder(localeCodeset().constData());
    if (!encoder.isValid())
        encoder = QStringEncoder(QStringConverter::System);
    // encode converts only when its result is assigned, so this must come before hasError is
    // asked.
    QByteArray bytes = encoder.encode(text);
    // Decoding again also catches characters that were replaced by similar ones without an error.
    if (lossless)
        *lossless = !encoder.hasError() && fromAnsi(bytes) == text;
    return bytes;
}

QString errorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace System
