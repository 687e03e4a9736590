#pragma once

#include <QObject>
#include <QString>

/// The part of \a owner named \a name: a window's widget, action or timer, found as a user's
/// eyes would find it rather than through the window's inside.
template<typename T> T *part(const QObject *owner, const QString &name)
{
    return owner->findChild<T *>(name);
}
