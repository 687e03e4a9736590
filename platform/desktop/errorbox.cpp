#include "platform/desktop/errorbox.h"

#include "platform/system/failure.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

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
    // Above the strip, which stays on top of everything else and would hide part of it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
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
