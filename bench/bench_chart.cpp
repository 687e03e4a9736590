// The chart window on 5 trading days of quotes (a tick every 2 s for 120 hours: 216,000 of each
// quote): the time from a click on a range to the window painted, and from a pointer move to
// the crosshair painted, each the median of several runs, beside the anchor measured in the
// same run: the tooltip's chart of the last hour painted. On the X server of $DISPLAY when
// there is one (as the user sees it), else on Qt's offscreen platform.
// Usage: bench_chart [runs, 9] [picture.png: the window on 5 days, the crosshair on it]
#include "settings/settings.h"
#include "ticker/chartwindow.h"
#include "ticker/core/quotehistory.h"
#include "ticker/core/quoterecord.h"
#include "ticker/quotechart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolTip>

#include <algorithm>
#include <cstdio>
#include <random>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 tickMs = 2000;
constexpr int ticksPerQuote = 5 * 24 * 3600 * 1000 / tickMs;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;

    // Friday 8 January 2027, the last moment of its day: Monday to Friday fill the 5 days.
    const QDateTime now(QDate(2027, 1, 8), QTime(23, 59, 58), Qt::UTC);
    const qint64 nowMs = now.toMSecsSinceEpoch();
    QTemporaryDir folder;
    Settings settings(folder.filePath(u"GoldCfg.ini"_s));
    settings.load();
    QuoteRecord record(folder.filePath(u"GoldHistory.db"_s));
    QuoteHistory hour;
    std::mt19937 random(35);
    std::normal_distribution<double> step(0, 0.05);
    double cny = 600;
    double usd = 2600;
    for (int i = ticksPerQuote - 1; i >= 0; --i) {
        cny += step(random);
        usd += 4 * step(random);
        const qint64 atMs = nowMs - i * tickMs;
        record.add({atMs, cny, usd});
        if (nowMs - atMs < QuoteHistory::windowMs)
            hour.succeeded(atMs, cny, usd);
    }

    // The anchor: the tooltip's chart of the last hour (1800 points of each quote) painted.
    const QFont tipFont = QToolTip::font();
    const QSize tipSize = QuoteChart::size(tipFont).toSize();
    const double dpr = app.primaryScreen() ? app.primaryScreen()->devicePixelRatio() : 1;
    QList<double> anchor;
    for (int run = 0; run < runs; ++run) {
        QImage image(tipSize * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::white);
        QElapsedTimer timer;
        timer.start();
        QPainter painter(&image);
        QuoteChart::paint(painter, QRectF(QPointF(), tipSize), hour, nowMs, tipFont,
                          QToolTip::palette());
        painter.end();
        anchor << msSince(timer);
    }

    // The window as the program opens it, then a click on each range and the window painted.
    QList<double> opening;
    QList<double> clicks[3];
    QList<double> moves;
    qsizetype shownTicks = 0;
    const char *const ranges[] = {"hourRange", "dayRange", "weekRange"};
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        ChartWindow window(record, settings, [now] { return now; });
        window.resize(window.sizeHint());
        window.show();
        window.repaint();
        opening << msSince(timer);
        if (run == 0 && !QTest::qWaitForWindowExposed(&window)) {
            std::fprintf(stderr, "the window was not shown\n");
            return 1;
        }
        for (int r = 0; r < 3; ++r) {
            auto *button = window.findChild<QPushButton *>(QLatin1String(ranges[r]));
            timer.restart();
            QTest::mouseClick(button, Qt::LeftButton);
            window.repaint();
            clicks[r] << msSince(timer);
        }
        shownTicks = window.series(1).points().size();
        // The crosshair following the pointer across the 5 days' plot.
        QWidget *plot = window.findChild<QWidget *>(u"usdGoldPlot"_s);
        const QRect area = window.plotRect(1).translated(-plot->pos());
        for (int i = 0; i < 20; ++i) {
            const QPoint at(area.left() + area.width() * (i * 7 % 20) / 20, area.center().y());
            timer.restart();
            QTest::mouseMove(plot, at);
            plot->repaint();
            moves << msSince(timer);
        }
    }

    std::printf("chart window, %d ticks of each quote recorded, %lld in the 5 days' line of "
                "美元金; platform %s, scale %g; medians of %d runs\n",
                ticksPerQuote, qlonglong(shownTicks), qPrintable(app.platformName()), dpr, runs);
    std::printf("  anchor: the tooltip's 1-hour chart painted       %8.2f ms\n", median(anchor));
    std::printf("  window opened on 当日 and painted                %8.2f ms\n", median(opening));
    std::printf("  click 1小时 -> painted                           %8.2f ms\n", median(clicks[0]));
    std::printf("  click 当日 -> painted                            %8.2f ms\n", median(clicks[1]));
    std::printf("  click 5日 -> painted                             %8.2f ms   (target <= 150)\n",
                median(clicks[2]));
    std::printf("  crosshair move -> painted                        %8.2f ms   (target < 16)\n",
                median(moves));
    if (argc > 2) {
        ChartWindow window(record, settings, [now] { return now; });
        window.resize(window.sizeHint());
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;
        QTest::mouseClick(window.findChild<QPushButton *>(u"weekRange"_s), Qt::LeftButton);
        QWidget *plot = window.findChild<QWidget *>(u"cnyGoldPlot"_s);
        const QRect area = window.plotRect(0).translated(-plot->pos());
        QTest::mouseMove(plot, QPoint(area.left() + area.width() * 62 / 100, area.center().y()));
        QTest::qWait(50);
        if (!window.grab().save(QString::fromLocal8Bit(argv[2])))
            return 1;
        std::printf("picture: %s\n", argv[2]);
    }
    return 0;
}
