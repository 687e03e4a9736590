// The embedded browser for real: the engine is loaded at the first navigation and fetches the
// page with a plain GET from a server on 127.0.0.1.
#include "portal/unit2.h"
#include "ticker/desktopmath.h"
#include "ticker/errorbox.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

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
    if (qEnvironmentVariableIsEmpty("DISPLAY") && QGuiApplication::platformName() == u"xcb"_s)
        QSKIP("needs an X display");
    QVERIFY(m_folder.isValid());
    DesktopMath::setExecutableFolderForTesting(m_folder.path() + u'/');
}

void TestBrowser::navigatesToLocalPage()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QByteArray request;
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [&request, socket] {
                request += socket->readAll();
                if (!request.contains("\r\n\r\n"))
                    return;
                const QByteArray page = "<html><head><title>demo</title></head>"
                                        "<body><p>gold</p></body></html>";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                              + QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n"
                              + page);
                socket->disconnectFromHost();
            });
        }
    });

    QStringList boxes;
    ErrorBox::setPresenter([&](const QString &, const QString &text) { boxes << text; });
    QWidget owner;
    TForm2 form(&owner);
    form.showPortal();
    QVERIFY(!form.WebBrowser1);
    const QString url = u"http://127.0.0.1:%1?zem"_s.arg(server.serverPort());
    form.navigate(url);
    QVERIFY2(form.WebBrowser1, qPrintable(boxes.join(u'\n')));
    QCOMPARE(form.WebBrowser1->metaObject()->className(), "QWebEngineView");
    QSignalSpy loaded(form.WebBrowser1, SIGNAL(loadFinished(bool)));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 60000);
    QCOMPARE(loaded.first().first().toBool(), true);
    QVERIFY2(request.startsWith("GET /?zem HTTP/1.1\r\n"), request.constData());
    ErrorBox::setPresenter({});
}

int main(int argc, char *argv[])
{
    // The engine's sandbox cannot start for root (the test machines run as root).
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("GOLD_BROWSER_MODULE", GOLD_BUILD_DIR "/goldbrowser");
    QApplication app(argc, argv);
    TestBrowser test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_browser.moc"
