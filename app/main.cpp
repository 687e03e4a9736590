// The main block: the application object, the strip shown, the message loop.
#include "app/application.h"
#include "goldconfig.h"
#include "platform/desktop/desktop.h"
#include "platform/system/system.h"

#include <QApplication>
#include <QFont>
#include <QSessionManager>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    // The browser engine refuses to start its sandbox for root and would exit at once; only
    // then is the sandbox turned off.
    if (System::runsAsRoot())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    QApplication qtApp(argc, argv);
    // Hiding the portal window must not end the program; the exit command does.
    QApplication::setQuitOnLastWindowClosed(false);
    // No window of the program ever has a taskbar button.
    Desktop::keepWindowsOffTaskbar();
    // The strip and the portal are drawn in SimSun; where it is missing a CJK face keeps
    // digits and Chinese in one face.
    for (const QString &family : {u"SimSun"_s, u"宋体"_s})
        QFont::insertSubstitutions(family,
                                   {u"WenQuanYi Micro Hei"_s, u"Noto Sans CJK SC"_s,
                                    u"Microsoft YaHei"_s, u"Droid Sans Fallback"_s});

    Application app(QString::fromUtf8(GoldConfig::portalHost));
    // Logging off or shutting down saves what the exit command saves.
    QObject::connect(&qtApp, &QGuiApplication::commitDataRequest, &app,
                     [&app](QSessionManager &manager) { app.commitData(manager); });
    app.start();
    return QApplication::exec();
}
