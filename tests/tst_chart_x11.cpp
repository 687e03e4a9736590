// The chart window on a real X server under a window manager, as the user sees it: opened from
// the tray menu on the strip's screen, clear of the strip, off the taskbar, its size scaled
// with the display; the crosshair's text as the pointer moves over each range; hidden by the
// boss key with every other window and back. Places and states are read from the X server; the
// suite runs again at 150 % (QT_SCALE_FACTOR).
#include "platform/desktop/desktop.h"
#include "platform/system/switchtimer.h"
#include "tests/chartfeed.h"
#include "tests/pointer.h"
#include "tests/windowfixture.h"
#include "tests/x11main.h"
#include "tests/xserver.h"
#include "ticker/chartwindow.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <cmath>

using namespace Qt::StringLiterals;
using Key = Settings::Key;

class TestChartX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void opensOnTheStripsScreen();
    void crosshairReadsTheTick_data();
    void crosshairReadsTheTick();
    void bossKeyHidesItAndBringsItBack();

private:
    void openChart();
    xcb_window_t chart() const { return xcb_window_t(m_window->winId()); }
    // Where a point of the window is on the server: the first of its pixels that lies at or
    // right of and below it, as a scaled display maps them back.
    QPoint onServer(QPoint inWindow) const
    {
        const double scale = m_window->devicePixelRatioF();
        return m_x.clientRect(chart()).topLeft()
            + QPoint(int(std::ceil(inWindow.x() * scale)), int(std::ceil(inWindow.y() * scale)));
    }
    QString crosshairText() const { return part<QLabel>(m_window, u"crosshairText"_s)->text(); }

    XServer m_x;
    WindowFixture m_fx;
    QDateTime m_now;
    ChartWindow *m_window = nullptr;
};

void TestChartX11::initTestCase()
{
    if (!onX11() || !m_x.isOpen())
        QSKIP("needs an X server");
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QSKIP("needs xdotool");
    qInfo("window manager: %s; scale %g", qPrintable(m_x.windowManager()),
          QGuiApplication::primaryScreen()->devicePixelRatio());
}

void TestChartX11::init()
{
    m_fx.setUp();
    m_fx.startProgram();
    m_fx.app->portalOpenTimer()->setEnabled(false);
    m_now = ChartFeed::now();
    m_fx.engine()->setClock([this] { return m_now; });
    ChartFeed::feed(*m_fx.app->record());
    m_fx.strip()->show();
    QTRY_VERIFY(m_x.isViewable(xcb_window_t(m_fx.strip()->winId())));
}

void TestChartX11::cleanup()
{
    QVERIFY2(m_fx.boxes.isEmpty(), qPrintable(m_fx.boxes.join(u'\n')));
    m_window = nullptr;
    m_fx.tearDown();
}

void TestChartX11::openChart()
{
    m_fx.trayPart<QAction>(u"chartAction"_s)->trigger();
    m_window = m_fx.app->chartWindow();
    QVERIFY(m_window);
    QTRY_VERIFY(m_x.isViewable(chart()));
}

void TestChartX11::opensOnTheStripsScreen()
{
    openChart();
    const QScreen *screen = m_fx.strip()->screen();
    const QRect screenPixels = Desktop::screenPixels(screen);
    const QRect strip = m_x.clientRect(xcb_window_t(m_fx.strip()->winId()));
    QVERIFY(screenPixels.contains(strip));
    QTRY_VERIFY2(screenPixels.contains(m_x.frameRect(chart())),
                 qPrintable(u"%1 %2"_s.arg(QDebug::toString(screenPixels),
                                           QDebug::toString(m_x.frameRect(chart())))));
    QVERIFY(!m_x.frameRect(chart()).intersects(strip));
    QVERIFY(m_x.netWmState(chart()).contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s));
    // The size follows the display's scale: so many pixels on the server per point of the window.
    const double scale = screen->devicePixelRatio();
    QTRY_COMPARE(m_x.clientRect(chart()).size(), (QSizeF(m_window->size()) * scale).toSize());
}

void TestChartX11::crosshairReadsTheTick_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<double>("position"); // across the plot
    QTest::addColumn<QString>("text"); // the tick's, empty: the range's first tick

    QTest::newRow("1小时, the middle")
        << u"hourRange"_s << 0.5
        << u"本币金 2027-01-06 14:30:00 612.34    美元金 2027-01-06 14:30:00 2612.34"_s;
    QTest::newRow("当日, the left edge") << u"dayRange"_s << 0.0 << QString();
    QTest::newRow("5日, the left edge") << u"weekRange"_s << 0.0 << QString();
}

void TestChartX11::crosshairReadsTheTick()
{
    QFETCH(QString, button);
    QFETCH(double, position);
    QFETCH(QString, text);
    openChart();
    auto *range = part<QPushButton>(m_window, button);
    QVERIFY(movePointer(onServer(range->geometry().center())));
    QVERIFY(XServer::xdotool({u"click"_s, u"1"_s}));
    QTRY_VERIFY(range->isChecked());
    if (text.isEmpty()) {
        // The first tick recorded within the range: the feed's ticks are 10 s apart.
        QStringList parts;
        const char16_t *const names[] = {u"本币金", u"美元金"};
        for (int row = 0; row < 2; ++row) {
            const qint64 fromMs = m_window->series(row).axis().fromMs();
            const qint64 firstMs = (fromMs + 9999) / 10000 * 10000;
            const double value = (row == 0 ? 600 : 2600) + double((firstMs / 10000) % 7) / 2;
            parts << QString::fromUtf16(names[row]) + u' '
                    + QDateTime::fromMSecsSinceEpoch(firstMs, QTimeZone(8 * 3600))
                          .toString(u"yyyy-MM-dd HH:mm:ss"_s)
                    + u' ' + QString::number(value, 'f', 2);
        }
        text = parts.join(u"    "_s);
    }
    const QRect plot = m_window->plotRect(0);
    // The left edge: the pane's first point, left of the plot, which the crosshair takes as its
    // start.
    const QPoint at(position == 0 ? plot.left() - 1 : plot.left() + int(position * plot.width()),
                    plot.center().y());
    QVERIFY(movePointer(onServer(at) + QPoint(3, 3)));
    QVERIFY(movePointer(onServer(at)));
    QTRY_COMPARE(crosshairText(), text);
    // Off the plots, the crosshair goes.
    QVERIFY(movePointer(onServer(range->geometry().center())));
    QTRY_COMPARE(crosshairText(), QString());
}

void TestChartX11::bossKeyHidesItAndBringsItBack()
{
    m_fx.settings().set(Key::BossKey, u"Ctrl+Alt+G"_s);
    openChart();
    const QRect frame = m_x.frameRect(chart());
    QVERIFY(XServer::xdotool({u"key"_s, u"ctrl+alt+g"_s}));
    QTRY_VERIFY(!m_x.isViewable(chart()));
    QVERIFY(m_fx.app->isHidden());
    QVERIFY(XServer::xdotool({u"key"_s, u"ctrl+alt+g"_s}));
    QTRY_VERIFY(m_x.isViewable(chart()));
    QCOMPARE(m_fx.app->chartWindow(), m_window);
    // Where it was, to the pixel the scale rounds to.
    QTRY_VERIFY((m_x.frameRect(chart()).topLeft() - frame.topLeft()).manhattanLength() <= 1);
    QCOMPARE(m_x.frameRect(chart()).size(), frame.size());
}

GOLD_X11_TEST_MAIN(TestChartX11)
#include "tst_chart_x11.moc"
