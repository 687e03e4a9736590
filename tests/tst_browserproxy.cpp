// The embedded browser on the feed's proxy: a proxy of one's own with a login, given to the
// engine before it starts (it reads Qt's application proxy then). The proxy is scripted on
// 127.0.0.1; the portal has a name nothing here resolves, so only the proxy can answer the page
// (the engine never sends 127.0.0.1 through a proxy).
#include "platform/desktop/errorbox.h"
#include "platform/system/system.h"
#include "portal/browserloader.h"
#include "portal/portalwindow.h"
#include "settings/settings.h"
#include "tests/parts.h"
#include "tests/x11main.h"
#include "testsupport/feedserver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestBrowserProxy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pageThroughTheProxyWithItsLogin();

private:
    QTemporaryDir m_folder;
};

void TestBrowserProxy::initTestCase()
{
    if (!onX11())
        QSKIP("needs an X server");
    QVERIFY(m_folder.isValid());
    System::setExecutableFolderForTesting(m_folder.path() + u'/');
}

void TestBrowserProxy::pageThroughTheProxyWithItsLogin()
{
    const QByteArray page = "<html><head><title>demo</title></head><body><p>gold</p></body></html>";
    // The proxy asks for a login first, then serves the page to the request that carries it.
    FeedServer proxy({{"HTTP/1.1 407 Login\r\nProxy-Authenticate: Basic realm=\"office\"\r\n"
                       "Content-Length: 0\r\nConnection: close\r\n\r\n",
                       0, AnswerEnd::Close},
                      okAnswer(page, "Content-Type: text/html\r\n")});
    BrowserLoader::Proxy chosen;
    chosen.mode = BrowserLoader::Proxy::Mode::Manual;
    chosen.server = {Proxy::Kind::Http, u"127.0.0.1"_s, proxy.host().section(u':', 1).toInt(),
                     u"trader"_s, u"s3cret"_s};
    BrowserLoader::setProxy(chosen);

    QStringList boxes;
    ErrorBox::setPresenter([&](const QString &, const QString &text) { boxes << text; });
    QWidget owner;
    Settings settings(m_folder.filePath(u"GoldCfg.ini"_s));
    PortalWindow form(settings, &owner);
    form.showPortal();
    form.navigate(u"http://portal.example/?zem"_s);
    QWidget *view = part<QWidget>(&form, u"browser"_s);
    QVERIFY2(view, qPrintable(boxes.join(u'\n')));
    QSignalSpy loaded(view, SIGNAL(loadFinished(bool)));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 60000);
    QCOMPARE(loaded.first().first().toBool(), true);
    const QByteArray login = "Proxy-Authorization: Basic " + QByteArray("trader:s3cret").toBase64();
    QByteArray withLogin;
    for (int i = 0; i < proxy.connectionCount(); ++i) {
        const QByteArray request = proxy.request(i);
        if (request.startsWith("GET http://portal.example/?zem HTTP/1.1\r\n")
            && request.contains(login))
            withLogin = request;
    }
    QVERIFY2(!withLogin.isEmpty(), proxy.request(proxy.connectionCount() - 1).constData());
    ErrorBox::setPresenter({});
}

GOLD_BROWSER_TEST_MAIN(TestBrowserProxy)

#include "tst_browserproxy.moc"
