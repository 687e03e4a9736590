#include "ticker/errorbox.h"

#include "ticker/desktopmath.h"
#include "ticker/failure.h"

#include <QApplication>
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
    const QString caption = DesktopMath::applicationTitle(QCoreApplication::applicationFilePath());
    const QString text = DesktopMath::errorBoxText(message);
    if (presenter()) {
        presenter()(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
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

} // namespace ErrorBox
