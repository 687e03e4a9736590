#include "portal/browserloader.h"

#include "platform/system/failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QOpenGLContext>
#include <QWidget>

using namespace Qt::StringLiterals;

// Exported by QtGui: the context every OpenGL context of the program shares resources with.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();

namespace BrowserLoader {

namespace {

using CreateView = QWidget *(*)(QWidget *);

QStringList moduleCandidates()
{
    const QString name = u"goldbrowser"_s;
    QStringList candidates;
    const QByteArray fromEnv = qgetenv("GOLD_BROWSER_MODULE");
    if (!fromEnv.isEmpty())
        candidates << QString::fromLocal8Bit(fromEnv);
    const QDir appDir(QCoreApplication::applicationDirPath());
    candidates << appDir.filePath(name) << appDir.filePath(u"../lib/goldticker/"_s + name)
               << appDir.filePath(u"../"_s + name);
    return candidates;
}

CreateView resolveFactory()
{
    static CreateView factory = nullptr;
    if (factory)
        return factory;
    // The engine draws through OpenGL and needs one context that all others share. A program
    // that links the engine gets it made at start-up, at a cost of some 60 MB; here it is
    // made now, before the engine is loaded, which is all the engine asks for.
    if (!qt_gl_global_share_context()) {
        auto *shared = new QOpenGLContext(qApp);
        if (shared->create())
            qt_gl_set_global_share_context(shared);
    }
    QString lastError;
    for (const QString &candidate : moduleCandidates()) {
        QLibrary module(candidate);
        if (!module.load()) {
            lastError = module.errorString();
            continue;
        }
        factory = reinterpret_cast<CreateView>(module.resolve("goldCreateBrowserView"));
        if (factory)
            return factory;
        lastError = module.errorString();
    }
    throw Failure {u"Cannot load the web browser: %1"_s.arg(lastError)};
}

} // namespace

QWidget *createView(QWidget *parent)
{
    return resolveFactory()(parent);
}

} // namespace BrowserLoader
