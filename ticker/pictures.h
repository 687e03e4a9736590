#pragma once

#include <QGuiApplication>
#include <QPixmap>
#include <QString>

/// A picture of the program's resources, taken from its "@2x" twin on screens scaled by more
/// than 1, so the strip and the banner stay sharp there.
inline QPixmap loadPicture(const QString &resource)
{
    if (qApp && qApp->devicePixelRatio() > 1.0) {
        const qsizetype dot = resource.lastIndexOf(u'.');
        QPixmap sharp(resource.left(dot) + QStringLiteral("@2x") + resource.mid(dot));
        if (!sharp.isNull()) {
            sharp.setDevicePixelRatio(2.0);
            return sharp;
        }
    }
    return QPixmap(resource);
}
