// Off Windows: the freedesktop sound theme's "message-new-instant" through libcanberra's player
// where it is installed (GNOME, Xfce, MATE and others ship it), else the display's bell.
#include "platform/desktop/sound.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace Sound {

void playNotification()
{
    const QString player = QStandardPaths::findExecutable(QStringLiteral("canberra-gtk-play"));
    if (!player.isEmpty()
        && QProcess::startDetached(player,
                                   {QStringLiteral("-i"), QStringLiteral("message-new-instant")}))
        return;
    QApplication::beep();
}

} // namespace Sound
