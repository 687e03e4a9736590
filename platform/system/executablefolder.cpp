// The executable's folder, the same on every system: every file the program keeps lies there.
#include "platform/system/system.h"

#include <QCoreApplication>
#include <QDir>

namespace System {

namespace {

QString &folderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

QString folderOf(const QString &executablePath)
{
    const QString native = QDir::toNativeSeparators(executablePath);
    return native.left(native.lastIndexOf(QDir::separator()) + 1);
}

QString executableFolder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    return folderOf(QCoreApplication::applicationFilePath());
}

void setExecutableFolderForTesting(const QString &folder)
{
    folderOverride() = folder;
}

} // namespace System
