#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

/// Small rules of the program's shell that need no widgets.
namespace DesktopMath {

/// Top-left of a window of \a window size centred on \a desktop (the bounding rectangle of all
/// screens): each half drops its fraction, and a result left of or above the desktop is raised
/// to its edge.
QPoint centred(const QRect &desktop, QSize window);

/// The error box's text: the message, with a "." added when its last character's code is above
/// that of ".".
QString errorBoxText(const QString &message);

/// The application title: the executable's file name up to its first ".", every character
/// after the first in lower case.
QString applicationTitle(const QString &executablePath);

/// The folder of \a executablePath up to and including its last separator.
QString folderOf(const QString &executablePath);

/// The running executable's folder, ending in a separator; looked up afresh at every call.
QString executableFolder();

/// Makes executableFolder() answer \a folder (tests); an empty string restores it.
void setExecutableFolderForTesting(const QString &folder);

} // namespace DesktopMath
