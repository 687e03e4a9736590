#pragma once

#include <QString>

/// The file \a name in the build folder (the program, its helpers, the suites' own programs).
/// Only the one source behind this names the folder, so moving the build compiles that alone.
QString builtFile(const QString &name);
