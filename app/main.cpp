// The main block: the two windows, the strip shown, the message loop.
#include "platform/desktop/desktop.h"
#include "platform/system/system.h"
#include "portal/core/inifile.h"
#include "portal/unit2.h"
#include "ticker/core/caption.h"
#include "ticker/unit1.h"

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

    QApplication app(argc, argv);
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

    // The application's own hidden window owns the portal window, so that it gets no taskbar
    // button of its own and stays below the topmost strip.
    QWidget applicationWindow;
    applicationWindow.setWindowTitle(QString::fromUtf16(kProgramCaption));
    applicationWindow.winId();

    // Each window sets its global as its creation begins.
    new TForm1;
    new TForm2(&applicationWindow);

    // Logging off or shutting down saves what the exit command saves.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager &manager) {
        if (Form1)
            Form1->commitData(manager);
    });

    Form1->show();
    const int status = QApplication::exec();
    delete Form2;
    delete Form1;
    delete SettingsIni; // still open when the program ended other than by the exit command
    SettingsIni = nullptr;
    return status;
}
