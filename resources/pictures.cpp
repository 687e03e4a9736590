/*
 * Falls back to the plain picture when the sharper twin does not load, so a picture without a twin
 * still shows.
 */
#include "resources/pictures.h"

#include <QGuiApplication>

QPixmap loadPicture(const QString &resource)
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
