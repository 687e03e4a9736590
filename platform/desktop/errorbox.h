#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <utility>

/// The program's one error box: the message (with the "." rule), the application title as
/// caption, an OK button and the stop icon. Tests replace what shows it.
namespace ErrorBox {

void show(const QString &message);

/// Replaces the box for tests; an empty function restores it.
void setPresenter(std::function<void(const QString &caption, const QString &text)> presenter);

/// Runs a handler; a failure it raises ends it and is shown in the box, and the program goes on.
void run(const std::function<void()> &handler) noexcept;

/// Wraps a handler for connect(): every event and timer handler runs inside run().
template<typename F> auto guarded(F handler)
{
    return [handler = std::move(handler)](auto &&...) { run(handler); };
}

/// Where a box of \a size (its frame included) goes on \a screen: centred, unless that covers
/// part of a window in \a keepClear; then just below those windows, or just above them, or
/// right or left of them at the same height, where it fits.
QPoint clearOf(const QRect &screen, QSize size, const QList<QRect> &keepClear);

/// The box's text: the message, with a "." added when its last character's code is above that
/// of ".".
QString text(const QString &message);

/// The box's caption, the application title: the executable's file name up to its first ".",
/// every character after the first in lower case.
QString caption(const QString &executablePath);

} // namespace ErrorBox
