// The chart window as the program opens it, on the offscreen platform: from the tray and from
// a click on the strip's tooltip, one at a time; each range showing the high and low the record
// holds for it; ticks recorded while it is open added to it; the rise colour of the settings;
// the export read back from the file.
#include "platform/system/switchtimer.h"
#include "tests/chartfeed.h"
#include "tests/windowfixture.h"
#include "ticker/chartwindow.h"
#include "ticker/core/chartexport.h"
#include "ticker/core/striplook.h"
#include "ticker/quotetip.h"

#include <QAction>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using Key = Settings::Key;

class TestChartWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void opensFromTheTrayOnce();
    void opensFromTheTooltip();
    void rangesShowTheRecord_data();
    void rangesShowTheRecord();
    void newTicksAdded();
    void riseColourFollowsTheSetting();
    void exportReadBack_data();
    void exportReadBack();
    void exportCancelledOrFailing();

private:
    ChartWindow *openChart();
    QString label(const QString &name) const { return part<QLabel>(m_window, name)->text(); }

    WindowFixture m_fx;
    QDateTime m_now;
    ChartWindow *m_window = nullptr;
};

void TestChartWindow::init()
{
    m_fx.setUp();
    m_fx.startProgram();
    m_fx.app->portalOpenTimer()->setEnabled(false);
    m_now = ChartFeed::now();
    m_fx.engine()->setClock([this] { return m_now; });
    ChartFeed::feed(*m_fx.app->record());
}

void TestChartWindow::cleanup()
{
    QVERIFY2(m_fx.boxes.isEmpty(), qPrintable(m_fx.boxes.join(u'\n')));
    m_window = nullptr;
    m_fx.tearDown();
}

ChartWindow *TestChartWindow::openChart()
{
    m_fx.trayPart<QAction>(u"chartAction"_s)->trigger();
    m_window = m_fx.app->chartWindow();
    if (m_window && !QTest::qWaitForWindowExposed(m_window))
        return nullptr;
    return m_window;
}

void TestChartWindow::opensFromTheTrayOnce()
{
    QVERIFY(!m_fx.app->chartWindow());
    QAction *item = m_fx.trayPart<QAction>(u"chartAction"_s);
    QCOMPARE(item->text(), u"行情图表…"_s);
    QVERIFY(openChart());
    QCOMPARE(m_window->objectName(), u"chartWindow"_s);
    QCOMPARE(m_window->windowTitle(), u"行情图表"_s);
    // The trading day first.
    QVERIFY(part<QPushButton>(m_window, u"dayRange"_s)->isChecked());
    // Chosen again: the same window.
    item->trigger();
    QCOMPARE(m_fx.app->chartWindow(), m_window);
    QCOMPARE(m_fx.app->strip()->findChildren<ChartWindow *>().size(), 1);
    m_window->close();
    QTRY_VERIFY(!m_fx.app->chartWindow());
}

void TestChartWindow::opensFromTheTooltip()
{
    StripWindow *strip = m_fx.strip();
    strip->show();
    QVERIFY(QTest::qWaitForWindowExposed(strip));
    const QPoint at = strip->mapToGlobal(strip->rect().center());
    QHelpEvent help(QEvent::ToolTip, strip->mapFromGlobal(at), at);
    QCoreApplication::sendEvent(strip, &help);
    QuoteTip *tip = strip->quoteTip();
    QVERIFY(tip);
    QVERIFY(QTest::qWaitForWindowExposed(tip));
    QTest::mouseClick(tip, Qt::LeftButton, {}, tip->rect().center());
    QVERIFY(m_fx.app->chartWindow());
    QVERIFY(QTest::qWaitForWindowExposed(m_fx.app->chartWindow()));
    QTRY_VERIFY(!strip->quoteTip());
}

void TestChartWindow::rangesShowTheRecord_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("figures"); // 本币金's high and low, then 美元金's

    QTest::newRow("1小时") << u"hourRange"_s
                           << QStringList {u"最高 650.00"_s, u"最低 590.00"_s, u"最高 2650.00"_s,
                                           u"最低 2590.00"_s};
    QTest::newRow("当日") << u"dayRange"_s
                          << QStringList {u"最高 660.00"_s, u"最低 580.00"_s, u"最高 2660.00"_s,
                                          u"最低 2580.00"_s};
    QTest::newRow("5日") << u"weekRange"_s
                         << QStringList {u"最高 670.00"_s, u"最低 570.00"_s, u"最高 2670.00"_s,
                                         u"最低 2570.00"_s};
}

void TestChartWindow::rangesShowTheRecord()
{
    QFETCH(QString, button);
    QFETCH(QStringList, figures);
    QVERIFY(openChart());
    auto *range = part<QPushButton>(m_window, button);
    QCOMPARE(range->text(), QString::fromUtf8(QTest::currentDataTag()));
    QTest::mouseClick(range, Qt::LeftButton);
    QVERIFY(range->isChecked());
    QCOMPARE(label(u"cnyGoldHigh"_s), figures[0]);
    QCOMPARE(label(u"cnyGoldLow"_s), figures[1]);
    QCOMPARE(label(u"usdGoldHigh"_s), figures[2]);
    QCOMPARE(label(u"usdGoldLow"_s), figures[3]);
    // The last tick recorded, 10 s before the clock, ends each line.
    for (int row = 0; row < 2; ++row)
        QCOMPARE(m_window->series(row).last()->atMs, m_now.toMSecsSinceEpoch() - 10000);
}

void TestChartWindow::newTicksAdded()
{
    QVERIFY(openChart());
    QTest::mouseClick(part<QPushButton>(m_window, u"weekRange"_s), Qt::LeftButton);
    const qsizetype before = m_window->series(0).points().size();
    const ChartSeries::Point *first = m_window->series(0).points().constData();
    // Recorded while the window is open: added at its next look, the week not read again.
    m_now = m_now.addSecs(2);
    m_fx.app->record()->add({m_now.toMSecsSinceEpoch() - 1000, 690, std::nullopt});
    m_window->takeNewTicks();
    QCOMPARE(m_window->series(0).points().size(), before + 1);
    QCOMPARE(m_window->series(0).points().constData(), first);
    QCOMPARE(label(u"cnyGoldHigh"_s), u"最高 690.00"_s);
    QCOMPARE(label(u"usdGoldHigh"_s), u"最高 2670.00"_s);
    // And the window takes them itself, on a timer, while shown.
    m_now = m_now.addSecs(2);
    m_fx.app->record()->add({m_now.toMSecsSinceEpoch() - 1000, 560, 2560});
    QTRY_COMPARE(label(u"cnyGoldLow"_s), u"最低 560.00"_s);
    QCOMPARE(label(u"usdGoldLow"_s), u"最低 2560.00"_s);
}

void TestChartWindow::riseColourFollowsTheSetting()
{
    // 本币金 ends the day above where it began, 美元金 below: a rise red by default, a fall green.
    m_fx.app->record()->add({m_now.toMSecsSinceEpoch() - 5000, 603, 2590});
    QVERIFY(openChart());
    QVERIFY(label(u"cnyGoldLast"_s).contains(u"603.00"_s));
    const QString red = QColor::fromRgb(QRgb(StripLook::riseRgb(true))).name();
    const QString green = QColor::fromRgb(QRgb(StripLook::fallRgb(true))).name();
    QVERIFY2(label(u"cnyGoldLast"_s).contains(red), qPrintable(label(u"cnyGoldLast"_s)));
    QVERIFY(label(u"usdGoldLast"_s).contains(green));
    m_fx.settings().set(Key::RiseRed, false);
    QVERIFY(label(u"cnyGoldLast"_s).contains(green));
    QVERIFY(label(u"usdGoldLast"_s).contains(red));
}

void TestChartWindow::exportReadBack_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("whole");

    QTest::newRow("the hour shown") << u"hourRange"_s << false;
    QTest::newRow("the day shown") << u"dayRange"_s << false;
    QTest::newRow("the week shown") << u"weekRange"_s << false;
    QTest::newRow("the whole record") << u"hourRange"_s << true;
}

void TestChartWindow::exportReadBack()
{
    QFETCH(QString, button);
    QFETCH(bool, whole);
    QVERIFY(openChart());
    QTest::mouseClick(part<QPushButton>(m_window, button), Qt::LeftButton);
    const QString fileName = m_fx.path(u"导出.csv"_s);
    QString suggested;
    m_window->askFileName = [&](QWidget *, const QString &offered) {
        suggested = offered;
        return fileName;
    };
    QVERIFY(part<QPushButton>(m_window, u"exportButton"_s)->menu());
    m_window->findChild<QAction *>(whole ? u"exportAllAction"_s : u"exportShownAction"_s)
        ->trigger();
    QVERIFY(suggested.endsWith(u"20270106.csv"_s));

    // The ticks of the range both lines span, or all of them.
    qint64 fromMs
        = std::min(m_window->series(0).axis().fromMs(), m_window->series(1).axis().fromMs());
    qint64 toMs = std::max(m_window->series(0).axis().toMs(), m_window->series(1).axis().toMs());
    QList<RecordedTick> expected;
    for (const RecordedTick &tick : ChartFeed::ticks()) {
        if (whole || (tick.atMs >= fromMs && tick.atMs < toMs))
            expected << tick;
    }
    QVERIFY(!expected.isEmpty());

    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.startsWith("\xEF\xBB\xBF"));
    const QList<QByteArray> lines = text.mid(3).split('\n');
    QCOMPARE(lines.first(), u"时间,本币金,美元金\r"_s.toUtf8());
    QCOMPARE(lines.size(), expected.size() + 2); // the header, and nothing after the last break
    QCOMPARE(lines.last(), QByteArray());
    // Each row its tick, in China's time.
    const auto row = [](const RecordedTick &tick) -> QByteArray {
        return QDateTime::fromMSecsSinceEpoch(tick.atMs, QTimeZone(8 * 3600))
                   .toString(u"yyyy-MM-dd HH:mm:ss"_s)
                   .toLatin1()
            + ',' + QByteArray::number(*tick.cnyGold) + ',' + QByteArray::number(*tick.usdGold)
            + '\r';
    };
    QCOMPARE(lines[1], row(expected.first()));
    QCOMPARE(lines[lines.size() - 2], row(expected.last()));
    if (!whole) {
        // The hour holds its middle tick, the day and week their extremes' times among the rows.
        QVERIFY(
            lines.contains(row({ChartFeed::hourMiddle().toMSecsSinceEpoch(), 612.34, 2612.34})));
    } else {
        QVERIFY(
            lines.contains(row({ChartFeed::extremes().last().at.toMSecsSinceEpoch(), 500, 2500})));
    }
}

void TestChartWindow::exportCancelledOrFailing()
{
    QVERIFY(openChart());
    int asked = 0;
    m_window->askFileName = [&](QWidget *, const QString &) {
        ++asked;
        return QString();
    };
    m_window->exportTicks(false);
    QCOMPARE(asked, 1);
    QVERIFY(QDir(m_fx.folder->path()).entryList({u"*.csv"_s}).isEmpty());
    // A folder that is not there: told in the error box.
    m_window->askFileName
        = [&](QWidget *, const QString &) { return m_fx.path(u"gone/quotes.csv"_s); };
    m_window->exportTicks(true);
    QCOMPARE(m_fx.boxes.size(), 1);
    QVERIFY(m_fx.boxes.first().contains(u"quotes.csv"_s));
    m_fx.boxes.clear();
}

QTEST_MAIN(TestChartWindow)
#include "tst_chartwindow.moc"
