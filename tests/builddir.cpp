/*
 * Joins the build folder, fixed at compile time, and a name.
 */
#include "tests/builddir.h"

QString builtFile(const QString &name)
{
    return QStringLiteral(GOLD_BUILD_DIR "/") + name;
}
