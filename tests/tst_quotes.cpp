// The strip's quotes fed by a scripted server on 127.0.0.1: what a refresh writes into the two
// labels, the dimming and tooltip of quotes that stopped being live, the points each refresh
// adds to the tooltip's chart, and when that tooltip goes.
#include "platform/desktop/errorbox.h"
#include "platform/system/switchtimer.h"
#include "tests/testfiles.h"
#include "tests/windowfixture.h"
#include "testsupport/feedserver.h"
#include "ticker/core/freshness.h"
#include "ticker/core/quoterecord.h"
#include "ticker/quotetip.h"
#include "ticker/stripwindow.h"

#include <QHelpEvent>
#include <QLabel>
#include <QTest>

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
    void refreshesFillTheChart();
    void quotesKeptAcrossRestart();
    void tipFollowsRefreshesWhileShown();
    void tipGoes_data();
    void tipGoes();

private:
    QuoteTip *showTip(QPoint at);

    WindowFixture m_fx;
    std::unique_ptr<FeedServer> m_server;
    StripWindow *m_form = nullptr;
    QDateTime m_now;
};

void TestQuotes::init()
{
    m_fx.setUp();
    m_server = std::make_unique<FeedServer>();
    QVERIFY(m_server->isListening());
    m_form = m_fx.startStrip(m_server->host());
    m_fx.engine()->refreshTimer().setEnabled(false); // the test decides when a refresh runs
    m_now = QDateTime::currentDateTime();
    m_fx.engine()->setClock([this] { return m_now; });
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
    QTest::addColumn<QString>("cnyGold");
    QTest::addColumn<QString>("usdGold");
    QTest::newRow("two fields") << QByteArray("1240.0D|281.0U\r\n") << u"1240.0↓"_s << u"281.0↑"_s;
    QTest::newRow("one field updates renminbi gold alone")
        << QByteArray("1250.0R\r\n") << u"1250.0→"_s << u"280.2↓"_s;
    QTest::newRow("no field changes nothing") << QByteArray(" \r\n") << u"1234.5↑"_s << u"280.2↓"_s;
}

void TestQuotes::refreshWritesLabels()
{
    QFETCH(QByteArray, second);
    QFETCH(QString, cnyGold);
    QFETCH(QString, usdGold);
    QCOMPARE(part<QLabel>(m_form, u"cnyGold"_s)->text(), u"--.--"_s);
    m_server->setAnswers({okAnswer("1234.5U|280.2D\r\n"), okAnswer(second)});
    m_fx.engine()->refresh();
    QTRY_COMPARE(part<QLabel>(m_form, u"usdGold"_s)->text(), u"280.2↓"_s);
    QCOMPARE(part<QLabel>(m_form, u"cnyGold"_s)->text(), u"1234.5↑"_s);
    m_fx.engine()->refresh();
    QTRY_COMPARE(m_server->requestCount(), 2);
    QTRY_COMPARE(part<QLabel>(m_form, u"cnyGold"_s)->text(), cnyGold);
    QTRY_COMPARE(part<QLabel>(m_form, u"usdGold"_s)->text(), usdGold);
}

void TestQuotes::markupAndAmpersandShownAsText()
{
    m_server->setAnswers({okAnswer("<b>1&2</b>|<img\r\n")});
    m_fx.engine()->refresh();
    QTRY_COMPARE(part<QLabel>(m_form, u"cnyGold"_s)->text(), u"<b>1&2</b>"_s);
    QCOMPARE(part<QLabel>(m_form, u"cnyGold"_s)->textFormat(), Qt::PlainText);
    QCOMPARE(part<QLabel>(m_form, u"usdGold"_s)->text(), u"<img"_s);
}

void TestQuotes::staleQuotesDimmedAndExplained()
{
    const auto colour = [this] {
        return part<QLabel>(m_form, u"cnyGold"_s)->palette().color(QPalette::WindowText);
    };
    const QColor fresh(0xFD, 0xFD, 0xFD);
    m_server->setAnswers({okAnswer("1234.5U|280.2D\r\n")});
    m_fx.engine()->refresh();
    QTRY_COMPARE(part<QLabel>(m_form, u"cnyGold"_s)->text(), u"1234.5↑"_s);
    QCOMPARE(colour(), fresh);

    // The feed goes away: refreshes fail, and after more than ten seconds the quotes dim.
    m_server->close();
    m_now = m_now.addSecs(6);
    m_fx.engine()->refresh();
    QTRY_COMPARE(m_fx.engine()->freshness().lastFailure(), FeedFailure {FeedError::Refused});
    QCOMPARE(colour(), fresh);
    m_now = m_now.addSecs(6);
    m_fx.engine()->refresh();
    QTRY_COMPARE(colour(), QColor::fromRgb(QuoteFreshness::dimmedRgb));
    QCOMPARE(part<QLabel>(m_form, u"cnyGold"_s)->text(),
             u"1234.5↑"_s); // the text is never changed by this
    QTRY_VERIFY(m_fx.engine()->freshness().toolTip(m_now).contains(u"连接被拒绝"_s));

    // The tooltip on the strip shows the freshness text.
    QuoteTip *tip = showTip(m_form->mapToGlobal(QPoint(10, 10)));
    QCOMPARE(tip->text(), m_fx.engine()->freshness().toolTip(m_now));
    QVERIFY(tip->text().contains(u"连接被拒绝"_s));

    // The feed is back: the next success draws them fresh again, and the tooltip says so.
    QVERIFY(m_server->reopen());
    m_now = m_now.addSecs(2);
    m_fx.engine()->refresh();
    QTRY_COMPARE(colour(), fresh);
    QCOMPARE(tip->text(), m_fx.engine()->freshness().toolTip(m_now));
    QVERIFY(!tip->text().contains(u"连接被拒绝"_s));
}

// Sends the strip the event of a pointer resting at \a at (global) and returns the tip shown.
QuoteTip *TestQuotes::showTip(QPoint at)
{
    QHelpEvent help(QEvent::ToolTip, m_form->mapFromGlobal(at), at);
    QCoreApplication::sendEvent(m_form, &help);
    QuoteTip *tip = m_form->quoteTip();
    if (!tip || !QTest::qWaitForWindowExposed(tip))
        return nullptr;
    return tip;
}

// One point per successful refresh, at the strip's clock; a failed refresh breaks both lines, a
// field without a number its own. The labels keep the feed's text.
void TestQuotes::refreshesFillTheChart()
{
    const Answer serverError {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", 0,
                              AnswerEnd::Close};
    m_server->setAnswers({okAnswer("1234.5U|280.2D\r\n"), okAnswer("1235.0U|--.--\r\n"),
                          serverError, okAnswer("1236.0D|281.0U\r\n"),
                          okAnswer("1236.5U|281.5U\r\n")});
    const QDateTime start = m_now;
    const QuoteSeries &cny = m_fx.engine()->history().cnyGold();
    const QuoteSeries &usd = m_fx.engine()->history().usdGold();

    m_fx.engine()->refresh();
    QTRY_COMPARE(cny.size(), 1);
    m_now = m_now.addSecs(2);
    m_fx.engine()->refresh();
    QTRY_COMPARE(cny.size(), 2);
    QCOMPARE(part<QLabel>(m_form, u"usdGold"_s)->text(), u"--.--"_s);
    m_now = m_now.addSecs(2);
    m_fx.engine()->refresh();
    QTRY_COMPARE(m_fx.engine()->freshness().lastFailure(),
                 (FeedFailure {FeedError::HttpStatus, 500}));
    m_now = m_now.addSecs(2);
    m_fx.engine()->refresh();
    QTRY_COMPARE(cny.size(), 3);
    m_now = m_now.addSecs(2);
    m_fx.engine()->refresh();
    QTRY_COMPARE(cny.size(), 4);
    QCOMPARE(part<QLabel>(m_form, u"cnyGold"_s)->text(), u"1236.5↑"_s);

    const auto points = [&start](const QuoteSeries &series) {
        QStringList parts;
        for (qsizetype i = 0; i < series.size(); ++i) {
            const QuotePoint &p = series.at(i);
            parts << (p.joined ? QString() : u"| "_s)
                    + QString::number((p.atMs - start.toMSecsSinceEpoch()) / 1000) + u':'
                    + QString::number(p.value);
        }
        return parts.join(u' ');
    };
    QCOMPARE(points(cny), u"| 0:1234.5 2:1235 | 6:1236 8:1236.5"_s);
    QCOMPARE(points(usd), u"| 0:280.2 | 6:281 8:281.5"_s);
}

// The program records each refresh that brought a number beside the executable, and the next
// start's tooltip hour begins with them; a record it cannot read is told once and set aside.
void TestQuotes::quotesKeptAcrossRestart()
{
    QVERIFY(writeAll(m_fx.path(u"GoldHistory.db"_s), QByteArray(5000, 'x')));
    m_server->setAnswers({okAnswer("1234.5U|280.2D\r\n"), okAnswer("1235.0U|--.--\r\n")});
    const auto start = [this] {
        m_fx.startProgram(m_server->host());
        m_fx.engine()->refreshTimer().setEnabled(false);
        m_fx.engine()->setClock([this] { return m_now; });
    };
    m_now = m_now.addSecs(-60); // the next start's hour, by the system's clock, holds both
    start();
    QTRY_COMPARE(m_fx.boxes.size(), 1);
    QVERIFY2(m_fx.boxes.first().contains(u"GoldHistory.damaged.db"_s), qPrintable(m_fx.boxes[0]));
    m_fx.boxes.clear();
    const qint64 startMs = m_now.toMSecsSinceEpoch();
    m_fx.engine()->refresh();
    QTRY_COMPARE(m_fx.engine()->history().cnyGold().size(), 1);
    m_now = m_now.addSecs(2);
    m_fx.engine()->refresh();
    QTRY_COMPARE(m_fx.engine()->history().cnyGold().size(), 2);
    const QList<RecordedTick> expected {{startMs, 1234.5, 280.2}, {startMs + 2000, 1235.0, {}}};
    QCOMPARE(m_fx.app->record()->ticks(startMs, startMs + 3000), expected);

    m_fx.stopProgram();
    start();
    QCOMPARE(m_fx.app->record()->ticks(startMs, startMs + 3000), expected);
    const QuoteSeries &cny = m_fx.engine()->history().cnyGold();
    QCOMPARE(cny.size(), 2);
    QCOMPARE(cny.at(1).atMs, startMs + 2000);
    QCOMPARE(cny.at(1).value, 1235.0);
    QCOMPARE(m_fx.engine()->history().usdGold().size(), 1);
    QCoreApplication::processEvents();
    QVERIFY(m_fx.boxes.isEmpty());
}

// While shown the tip is drawn anew at each refresh; once hidden it is gone, and a refresh
// makes no tip and draws nothing.
void TestQuotes::tipFollowsRefreshesWhileShown()
{
    m_server->setAnswers({okAnswer("1234.5U|280.2D\r\n"), okAnswer("1236.0U|281.0U\r\n")});
    m_fx.engine()->refresh();
    QTRY_COMPARE(m_fx.engine()->history().cnyGold().size(), 1);

    QuoteTip *tip = showTip(m_form->mapToGlobal(QPoint(10, 10)));
    QVERIFY(tip);
    const QString before = tip->text();
    QCOMPARE(before, m_fx.engine()->freshness().toolTip(m_now));
    int paints = 0;
    struct PaintCounter : QObject
    {
        int *count;
        explicit PaintCounter(int *c)
            : count(c)
        {
        }
        bool eventFilter(QObject *, QEvent *event) override
        {
            *count += event->type() == QEvent::Paint;
            return false;
        }
    } counter(&paints);
    tip->installEventFilter(&counter);
    tip->repaint();
    QCOMPARE(paints, 1);

    m_now = m_now.addSecs(3);
    m_fx.engine()->refresh();
    QTRY_COMPARE(m_fx.engine()->history().cnyGold().size(), 2);
    QCOMPARE(tip->text(), m_fx.engine()->freshness().toolTip(m_now));
    QVERIFY(tip->text() != before);
    QTRY_VERIFY(paints > 1);

    tip->hide();
    QTRY_VERIFY(!m_form->quoteTip());
    m_now = m_now.addSecs(2);
    m_fx.engine()->refresh();
    QTRY_COMPARE(m_server->requestCount(), 3);
    QTRY_COMPARE(m_fx.engine()->history().cnyGold().size(), 3);
    QVERIFY(!m_form->quoteTip());
}

void TestQuotes::tipGoes_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("pointer leaves the strip onto the tip: it stays") << u"leave to tip"_s;
    QTest::newRow("pointer leaves the strip elsewhere") << u"leave strip"_s;
    QTest::newRow("pointer leaves the tip elsewhere") << u"leave tip"_s;
    QTest::newRow("a press on the strip") << u"press"_s;
    QTest::newRow("pointer on the tip keeps the docked strip out") << u"poll on tip"_s;
    QTest::newRow("the docked strip hides") << u"poll away"_s;
}

// The tip under the pointer counts as the strip; anywhere else the tip goes, and the docked
// strip with it.
void TestQuotes::tipGoes()
{
    QFETCH(QString, how);

    FakeDesktop &desktop = m_fx.fakeDesktop();
    desktop.screenList = QList<Docking::Screen> {{QGuiApplication::primaryScreen()->geometry(), 1}};
    QRect proposed(-40, 200, 286, 31);
    m_form->mover().clampMove(proposed);
    m_form->move(proposed.topLeft());
    QCOMPARE(m_form->pos(), QPoint(0, 200));
    part<SwitchTimer>(m_form, u"dockPollTimer"_s)->setEnabled(false); // the test polls
    const QPoint pointer(20, 215);
    desktop.pointerAt = pointer;

    QuoteTip *tip = showTip(pointer);
    QVERIFY(tip);
    QVERIFY(!tip->geometry().contains(pointer));
    const QPoint onTip = tip->geometry().center();
    const QPoint away(tip->geometry().right() + 50, tip->geometry().bottom() + 50);
    bool stays = false;
    if (how == u"leave to tip") {
        desktop.pointerAt = onTip;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(m_form, &leave);
        stays = true;
    } else if (how == u"leave strip") {
        desktop.pointerAt = away;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(m_form, &leave);
    } else if (how == u"leave tip") {
        desktop.pointerAt = away;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(tip, &leave);
    } else if (how == u"press") {
        QTest::mousePress(part<QLabel>(m_form, u"cnyGold"_s), Qt::LeftButton);
        QTest::mouseRelease(part<QLabel>(m_form, u"cnyGold"_s), Qt::LeftButton);
    } else if (how == u"poll on tip") {
        desktop.pointerAt = onTip;
        m_form->mover().pollDocking();
        QCOMPARE(m_form->pos(), QPoint(0, 200));
        stays = true;
    } else {
        desktop.pointerAt = away;
        m_form->mover().pollDocking();
        QCOMPARE(m_form->pos(), QPoint(2 - m_form->width(), 200));
    }

    if (stays) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(m_form->quoteTip());
        QVERIFY(m_form->quoteTip()->isVisible());
    } else {
        QTRY_VERIFY(!m_form->quoteTip());
    }
}

QTEST_MAIN(TestQuotes)
#include "tst_quotes.moc"
