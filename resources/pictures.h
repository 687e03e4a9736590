#pragma once

#include <QPixmap>
#include <QString>

/// A picture of the program's resources (":/strip.jpg"), taken from its "@2x" twin on screens
/// scaled by more than 1, so the strip and the banner stay sharp there.
QPixmap loadPicture(const QString &resource);
