#pragma once

#include <QString>

/// A failure a handler cannot recover from: it ends the handler, and the one guard around
/// every event and timer handler shows its message in the program's error box.
struct Failure
{
    QString message;
};
