// The embedded browser, in a module of its own so that the engine is loaded only when the
// portal window first navigates.
#include <QAuthenticator>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QWebEnginePage>
#include <QWebEngineView>

extern "C" Q_DECL_EXPORT QWidget *goldCreateBrowserView(QWidget *parent)
{
    auto *view = new QWebEngineView(parent);
    // The engine takes no login from the proxy settings: it asks when the proxy wants one.
    QObject::connect(view->page(), &QWebEnginePage::proxyAuthenticationRequired, view,
                     [](const QUrl &, QAuthenticator *authenticator, const QString &) {
                         const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
                         if (!proxy.user().isEmpty()) {
                             authenticator->setUser(proxy.user());
                             authenticator->setPassword(proxy.password());
                         }
                     });
    return view;
}

/// The browser's way out (see BrowserLoader::setProxy): \a mode 0 the system's settings, as
/// the engine reads them itself; 1 none; 2 the proxy given.
extern "C" Q_DECL_EXPORT void goldSetBrowserProxy(int mode, bool socks, const QString &host,
                                                  int port, const QString &user,
                                                  const QString &password)
{
    QNetworkProxyFactory::setUseSystemConfiguration(mode == 0);
    if (mode == 2 && !host.isEmpty())
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy, host,
                          quint16(port), user, password));
    else
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}
