// The embedded browser for real: the engine is loaded at the first navigation and fetches the
// page with a plain GET from a server on 127.0.0.1.
#include "platform/desktop/errorbox.h"
#include "platform/system/system.h"
#include "portal/portalwindow.h"
#include "settings/settings.h"
#include "tests/parts.h"
#include "tests/x11main.h"
#include "testsupport/feedserver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The test takes one path: a temporary folder takes the place of the executable's folder, then a
// PortalWindow is shown and sent to a scripted FeedServer, and the outcome is read at both ends,
// as the view's loadFinished signal and as the request the server received.
class TestBrowser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void navigatesToLocalPage();

private:
    QTemporaryDir m_folder;
};

void TestBrowser::initTestCase()
{
    if (!onX11())
        QSKIP("needs an X server");
    QVERIFY(m_folder.isValid());
    // QTemporaryDir::path() has no closing slash, so one is added.
    System::setExecutableFolderForTesting(m_folder.path() + u'/');
}

void TestBrowser::navigatesToLocalPage()
{
    const QByteArray page = "<html><head><title>demo</title></head><body><p>gold</p></body></html>";
    FeedServer server({okAnswer(page, "Content-Type: text/html\r\n")});
    QVERIFY(server.isListening());

    QStringList boxes;
    // Error texts are gathered here so that a missing browser view can be reported with them.
    ErrorBox::setPresenter([&](const QString &, const QString &text) { boxes << text; });
    QWidget owner;
    Settings settings(m_folder.filePath(u"GoldCfg.ini"_s));
    PortalWindow form(settings, &owner);
    form.showPortal();
    // Showing the window creates no view, so the one found below came from navigate().
    QVERIFY(!part<QWidget>(&form, u"browser"_s));
    // The query follows the port with no slash, yet the request line checked below must read
    // "/?zem".
    form.navigate(u"http://"_s + server.host() + u"?zem"_s);
    QVERIFY2(part<QWidget>(&form, u"browser"_s), qPrintable(boxes.join(u'\n')));
    QCOMPARE(part<QWidget>(&form, u"browser"_s)->metaObject()->className(), "QWebEngineView");
    // The signal is named as text because the view is held as a plain QWidget.
    QSignalSpy loaded(part<QWidget>(&form, u"browser"_s), SIGNAL(loadFinished(bool)));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 60000);
    QCOMPARE(loaded.first().first().toBool(), true);
    // The first request the engine sent, whatever connections it opened ahead of it.
    QByteArray first;
    for (int i = 0; i < server.connectionCount() && first.isEmpty(); ++i)
        first = server.request(i);
    QVERIFY2(first.startsWith("GET /?zem HTTP/1.1\r\n"), first.constData());
    ErrorBox::setPresenter({});
}

GOLD_BROWSER_TEST_MAIN(TestBrowser)

#include "tst_browser.moc"
