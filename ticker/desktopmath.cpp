#include "ticker/desktopmath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace DesktopMath {

QPoint centred(const QRect &desktop, QSize window)
{
    const int left = desktop.width() / 2 + desktop.left() - window.width() / 2;
    const int top = desktop.height() / 2 + desktop.top() - window.height() / 2;
    return {std::max(left, desktop.left()), std::max(top, desktop.top())};
}

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

QString applicationTitle(const QString &executablePath)
{
    const QString fileName = QFileInfo(executablePath).fileName();
    const QString stem = fileName.left(fileName.indexOf(u'.'));
    if (stem.isEmpty())
        return stem;
    return stem.left(1) + stem.mid(1).toLower();
}

QString folderOf(const QString &executablePath)
{
    const QString native = QDir::toNativeSeparators(executablePath);
    return native.left(native.lastIndexOf(QDir::separator()) + 1);
}

namespace {
QString &folderOverride()
{
    static QString folder;
    return folder;
}
} // namespace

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

} // namespace DesktopMath
