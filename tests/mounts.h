#pragma once

// File systems of a suite's own on Linux (as root): a read-only folder and a small disk, seen by
// the suite's process alone and gone with it.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mount.h>

#include <sched.h>

namespace TestMounts {

/// Gives the process a mount namespace of its own, whose mounts reach no other process; false
/// where it may not (not root).
inline bool enterOwnNamespace()
{
    return ::unshare(CLONE_NEWNS) == 0
        && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

/// \a folder read-only from now on (a read-only bind mount over itself).
inline bool makeReadOnly(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    return ::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) == 0
        && ::mount(nullptr, native.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr)
        == 0;
}

/// A file system of \a size bytes at \a folder.
inline bool mountSmallDisk(const QString &folder, int size)
{
    const QByteArray options = "size=" + QByteArray::number(size);
    return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData())
        == 0;
}

/// Takes away what makeReadOnly() or mountSmallDisk() put at \a folder.
inline void unmount(const QString &folder)
{
    ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

/// Takes the rest of the disk holding \a folder with the file "filler" there.
inline bool fill(const QString &folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) { }
    return true;
}

} // namespace TestMounts
