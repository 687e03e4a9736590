// The strip's quotes fed by a scripted server on 127.0.0.1: what a refresh writes into the two
// labels, and the dimming and tooltip of quotes that stopped being live.
#include "ticker/desktopmath.h"
#include "ticker/errorbox.h"
#include "ticker/freshness.h"
#include "ticker/ttimer.h"
#include "ticker/unit1.h"

#include <QHelpEvent>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

using namespace Qt::StringLiterals;

/// Answers every request with the next scripted body (the last one repeats).
class FeedServer : public QTcpServer
{
public:
    QList<QByteArray> bodies;
    int requests = 0;

    FeedServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray body = bodies.value(std::min<int>(requests, bodies.size() - 1));
                    ++requests;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
};

class TestQuotes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void refreshWritesLabels_data();
    void refreshWritesLabels();
    void markupAndAmpersandShownAsText();
    void staleQuotesDimmedAndExplained();

private:
    QTemporaryDir m_folder;
    FeedServer *m_server = nullptr;
    TForm1 *m_form = nullptr;
    QDateTime m_now;
};

void TestQuotes::init()
{
    QVERIFY(m_folder.isValid());
    DesktopMath::setExecutableFolderForTesting(m_folder.path() + u'/');
    ErrorBox::setPresenter([](const QString &, const QString &text) { QFAIL(qPrintable(text)); });
    m_server = new FeedServer;
    QVERIFY(m_server->listen(QHostAddress::LocalHost));
    m_form = new TForm1;
    m_form->Timer4->setEnabled(false); // the test decides when a refresh runs
    m_now = QDateTime::currentDateTime();
    m_form->clock = [this] { return m_now; };
    m_form->portalHost = u"127.0.0.1:%1"_s.arg(m_server->serverPort());
}

void TestQuotes::cleanup()
{
    delete m_form;
    delete m_server;
    ErrorBox::setPresenter({});
    DesktopMath::setExecutableFolderForTesting({});
}

void TestQuotes::refreshWritesLabels_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("gold");
    QTest::addColumn<QString>("silver");
    QTest::newRow("two fields") << QByteArray("1240.0D|281.0U\r\n") << u"1240.0↓"_s
                                << u"281.0↑"_s;
    QTest::newRow("one field updates gold alone") << QByteArray("1250.0R\r\n") << u"1250.0→"_s
                                                  << u"280.2↓"_s;
    QTest::newRow("no field changes nothing") << QByteArray(" \r\n") << u"1234.5↑"_s
                                              << u"280.2↓"_s;
}

void TestQuotes::refreshWritesLabels()
{
    QFETCH(QByteArray, second);
    QFETCH(QString, gold);
    QFETCH(QString, silver);
    QCOMPARE(m_form->gold->text(), u"--.--"_s);
    m_server->bodies = {"1234.5U|280.2D\r\n", second};
    m_form->RefreshPrices();
    QTRY_COMPARE(m_form->silver->text(), u"280.2↓"_s);
    QCOMPARE(m_form->gold->text(), u"1234.5↑"_s);
    m_form->RefreshPrices();
    QTRY_COMPARE(m_server->requests, 2);
    QTRY_COMPARE(m_form->gold->text(), gold);
    QTRY_COMPARE(m_form->silver->text(), silver);
}

void TestQuotes::markupAndAmpersandShownAsText()
{
    m_server->bodies = {"<b>1&2</b>|<img\r\n"};
    m_form->RefreshPrices();
    QTRY_COMPARE(m_form->gold->text(), u"<b>1&2</b>"_s);
    QCOMPARE(m_form->gold->textFormat(), Qt::PlainText);
    QCOMPARE(m_form->silver->text(), u"<img"_s);
}

void TestQuotes::staleQuotesDimmedAndExplained()
{
    const auto colour = [this] { return m_form->gold->palette().color(QPalette::WindowText); };
    const QColor fresh(0xFD, 0xFD, 0xFD);
    m_server->bodies = {"1234.5U|280.2D\r\n"};
    m_form->RefreshPrices();
    QTRY_COMPARE(m_form->gold->text(), u"1234.5↑"_s);
    QCOMPARE(colour(), fresh);

    // The feed goes away: refreshes fail, and after more than ten seconds the quotes dim.
    const quint16 port = m_server->serverPort();
    m_server->close();
    m_now = m_now.addSecs(6);
    m_form->RefreshPrices();
    QTRY_VERIFY(m_form->freshness().toolTip(m_now).size() > 0);
    QCOMPARE(colour(), fresh);
    m_now = m_now.addSecs(6);
    m_form->RefreshPrices();
    QTRY_COMPARE(colour(), QColor::fromRgb(QuoteFreshness::dimmedRgb));
    QCOMPARE(m_form->gold->text(), u"1234.5↑"_s); // the text is never changed by this
    QTRY_VERIFY(m_form->freshness().toolTip(m_now).contains(u"连接被拒绝"_s));

    // The tooltip on the strip is the freshness text.
    QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), m_form->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(m_form, &help);
    QTRY_COMPARE(QToolTip::text(), m_form->freshness().toolTip(m_now));

    // The feed is back: the next success draws them fresh again.
    QVERIFY(m_server->listen(QHostAddress::LocalHost, port));
    m_now = m_now.addSecs(2);
    m_form->RefreshPrices();
    QTRY_COMPARE(colour(), fresh);
}

QTEST_MAIN(TestQuotes)
#include "tst_quotes.moc"
