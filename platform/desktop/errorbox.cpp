#include "platform/desktop/errorbox.h"

#include "platform/system/failure.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>

#include <exception>

namespace ErrorBox {

namespace {
std::function<void(const QString &, const QString &)> &presenter()
{
    static std::function<void(const QString &, const QString &)> instance;
    return instance;
}
} // namespace

void setPresenter(std::function<void(const QString &, const QString &)> replacement)
{
    presenter() = std::move(replacement);
}

void show(const QString &message)
{
    const QString title = caption(QCoreApplication::applicationFilePath());
    const QString shown = text(message);
    if (presenter()) {
        presenter()(title, shown);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, shown, QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Centred, but clear of the program's windows that stay on top of everything (the strip):
    // some window managers keep those above any box.
    QList<QRect> onTop;
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->testAttribute(Qt::WA_WState_Created)
            && (window->windowFlags() & Qt::WindowStaysOnTopHint)
            && !(window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip))
            onTop << window->frameGeometry();
    }
    // On the screen of the strip, wherever the user keeps it.
    const QScreen *screen
        = onTop.isEmpty() ? nullptr : QGuiApplication::screenAt(onTop.first().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen && !onTop.isEmpty()) {
        box.adjustSize();
        // The frame is the window manager's, not yet known: room for a title bar and borders.
        const QMargins frame(8, 32, 8, 8);
        const QPoint at = clearOf(screen->geometry(), box.size().grownBy(frame), onTop);
        box.move(at); // a window's position is its frame's
    }
    box.exec();
}

void run(const std::function<void()> &handler) noexcept
{
    try {
        try {
            handler();
        } catch (const Failure &failure) {
            show(failure.message);
        } catch (const std::exception &e) {
            show(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            show(QStringLiteral("Unknown failure"));
        }
    } catch (...) {
        // Showing the box itself failed (out of memory): the handler ends all the same.
    }
}

QPoint clearOf(const QRect &screen, QSize size, const QList<QRect> &keepClear)
{
    const QPoint centre(screen.x() + (screen.width() - size.width()) / 2,
                        screen.y() + (screen.height() - size.height()) / 2);
    QRect box(centre, size);
    QRect covered;
    for (const QRect &other : keepClear) {
        if (other.intersects(box))
            covered |= other;
    }
    if (covered.isNull())
        return centre;
    constexpr int gap = 8;
    const QRect below = box.translated(0, covered.bottom() + 1 + gap - box.top());
    if (screen.contains(below))
        return below.topLeft();
    const QRect above = box.translated(0, covered.top() - gap - 1 - box.bottom());
    if (screen.contains(above))
        return above.topLeft();
    // A tall window on a short screen (a laptop's at 150 %): beside them.
    const QRect right = box.translated(covered.right() + 1 + gap - box.left(), 0);
    if (screen.contains(right))
        return right.topLeft();
    const QRect left = box.translated(covered.left() - gap - 1 - box.right(), 0);
    if (screen.contains(left))
        return left.topLeft();
    return centre;
}

QString text(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

QString caption(const QString &executablePath)
{
    const QString fileName = QFileInfo(executablePath).fileName();
    const QString stem = fileName.left(fileName.indexOf(u'.'));
    if (stem.isEmpty())
        return stem;
    return stem.left(1) + stem.mid(1).toLower();
}

} // namespace ErrorBox
