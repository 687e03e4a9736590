#pragma once

#include <QString>

/// Starting the program when the user logs in, as the system itself keeps it: on Windows a
/// value of the user's "Run" key naming the executable, quoted; elsewhere a desktop entry in
/// the user's XDG autostart folder. Neither needs administrator rights.
namespace Autostart {

/// The executable the system starts at login for this program; empty when it starts none.
QString program();

/// Has the system start \a executable at login, in place of any earlier entry. Returns the
/// error box's text on failure, empty on success.
QString enable(const QString &executable);

/// Has the system start nothing at login for this program. Returns the error box's text on
/// failure, empty on success.
QString disable();

/// Where the entry is kept: the autostart file, or the registry value's key and name.
QString location();

} // namespace Autostart
