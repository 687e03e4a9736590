// The strip's quotes fed by a scripted server on 127.0.0.1: what a refresh writes into the two
// labels, and the dimming and tooltip of quotes that stopped being live.
#include "platform/desktop/errorbox.h"
#include "tests/feedserver.h"
#include "tests/windowfixture.h"
#include "ticker/core/freshness.h"
#include "ticker/core/ttimer.h"
#include "ticker/unit1.h"

#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QToolTip>

using namespace Qt::StringLiterals;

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
    WindowFixture m_fx;
    std::unique_ptr<FeedServer> m_server;
    TForm1 *m_form = nullptr;
    QDateTime m_now;
};

void TestQuotes::init()
{
    m_fx.setUp();
    m_server = std::make_unique<FeedServer>();
    QVERIFY(m_server->isListening());
    m_form = m_fx.startStrip(m_server->host());
    m_form->Timer4->setEnabled(false); // the test decides when a refresh runs
    m_now = QDateTime::currentDateTime();
    m_form->clock = [this] { return m_now; };
}

void TestQuotes::cleanup()
{
    QVERIFY2(m_fx.boxes.isEmpty(), qPrintable(m_fx.boxes.join(u'\n')));
    m_fx.tearDown();
    m_server.reset();
}

void TestQuotes::refreshWritesLabels_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("gold");
    QTest::addColumn<QString>("silver");
    QTest::newRow("two fields") << QByteArray("1240.0D|281.0U\r\n") << u"1240.0↓"_s << u"281.0↑"_s;
    QTest::newRow("one field updates gold alone")
        << QByteArray("1250.0R\r\n") << u"1250.0→"_s << u"280.2↓"_s;
    QTest::newRow("no field changes nothing") << QByteArray(" \r\n") << u"1234.5↑"_s << u"280.2↓"_s;
}

void TestQuotes::refreshWritesLabels()
{
    QFETCH(QByteArray, second);
    QFETCH(QString, gold);
    QFETCH(QString, silver);
    QCOMPARE(m_form->gold->text(), u"--.--"_s);
    m_server->setAnswers({okAnswer("1234.5U|280.2D\r\n"), okAnswer(second)});
    m_form->RefreshPrices();
    QTRY_COMPARE(m_form->silver->text(), u"280.2↓"_s);
    QCOMPARE(m_form->gold->text(), u"1234.5↑"_s);
    m_form->RefreshPrices();
    QTRY_COMPARE(m_server->requestCount(), 2);
    QTRY_COMPARE(m_form->gold->text(), gold);
    QTRY_COMPARE(m_form->silver->text(), silver);
}

void TestQuotes::markupAndAmpersandShownAsText()
{
    m_server->setAnswers({okAnswer("<b>1&2</b>|<img\r\n")});
    m_form->RefreshPrices();
    QTRY_COMPARE(m_form->gold->text(), u"<b>1&2</b>"_s);
    QCOMPARE(m_form->gold->textFormat(), Qt::PlainText);
    QCOMPARE(m_form->silver->text(), u"<img"_s);
}

void TestQuotes::staleQuotesDimmedAndExplained()
{
    const auto colour = [this] { return m_form->gold->palette().color(QPalette::WindowText); };
    const QColor fresh(0xFD, 0xFD, 0xFD);
    m_server->setAnswers({okAnswer("1234.5U|280.2D\r\n")});
    m_form->RefreshPrices();
    QTRY_COMPARE(m_form->gold->text(), u"1234.5↑"_s);
    QCOMPARE(colour(), fresh);

    // The feed goes away: refreshes fail, and after more than ten seconds the quotes dim.
    m_server->close();
    m_now = m_now.addSecs(6);
    m_form->RefreshPrices();
    QTRY_COMPARE(m_form->freshness().lastFailure(), FeedFailure {FeedError::Refused});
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
    QVERIFY(m_server->reopen());
    m_now = m_now.addSecs(2);
    m_form->RefreshPrices();
    QTRY_COMPARE(colour(), fresh);
}

QTEST_MAIN(TestQuotes)
#include "tst_quotes.moc"
