// What keeping the quote record costs: the ticker's engine refreshing against a local feed with
// recording off (the anchor) and on, each in a process of its own started by this one, in the
// same run: CPU per tick and private memory; then the file's size per trading day of ticks and
// the time the next start waits for a month's record to open.
//
//   record_cost [--ticks N] [--days D]
//
// A tick is one refresh, each started 10 ms after the previous one reported: far quicker than
// the feed's 2 s, yet each tick is its own transaction, as at rest.

#include "platform/system/switchtimer.h"
#include "settings/settings.h"
#include "testsupport/feedserver.h"
#include "ticker/core/feedtext.h"
#include "ticker/core/quotehistory.h"
#include "ticker/core/quoterecord.h"
#include "ticker/core/tickerengine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>

#include <sys/resource.h>

namespace {

constexpr qint64 kDayTicks = qint64(24) * 60 * 60 / 2; // one refresh every 2 s

double cpuMs()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Private_Clean + Private_Dirty of the whole process, and Private_Dirty alone, in kB. The clean
// part is mostly code pages of libraries no other process has mapped (SQLite's, here).
std::pair<qint64, qint64> privateKb()
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return {-1, -1};
    qint64 clean = 0;
    qint64 dirty = 0;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const qint64 kb = line.simplified().split(' ').value(1).toLongLong();
        if (line.startsWith("Private_Clean:"))
            clean += kb;
        else if (line.startsWith("Private_Dirty:"))
            dirty += kb;
    }
    return {clean + dirty, dirty};
}

int serve()
{
    FeedServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n1234.5U|280.2D\r\n"}});
    if (!server.isListening())
        return 1;
    std::printf("%s\n", qPrintable(server.host()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// One side of the comparison: prints "cpu_ms_per_tick private_kb private_dirty_kb" at the end.
int measure(const QString &host, bool recording, int ticks)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("GoldCfg.ini")));
    settings.load();
    std::unique_ptr<QuoteRecord> record;
    if (recording) {
        record = std::make_unique<QuoteRecord>(dir.filePath(QStringLiteral("GoldHistory.db")));
        record->setKeepDays(30);
    }
    TickerEngine engine(settings, host);
    engine.refreshTimer().setEnabled(false);
    if (record) {
        // As the application connects it.
        QObject::connect(&engine, &TickerEngine::quotesArrived, record.get(),
                         [&](const Quotes &quotes) {
                             RecordedTick tick;
                             tick.atMs = engine.now().toMSecsSinceEpoch();
                             tick.cnyGold = quotes.cnyGold ? quotes.cnyGold->value : std::nullopt;
                             tick.usdGold = quotes.usdGold ? quotes.usdGold->value : std::nullopt;
                             record->add(tick);
                         });
        const qint64 nowMs = engine.now().toMSecsSinceEpoch();
        engine.seedHistory(record->ticks(nowMs - QuoteHistory::windowMs, nowMs + 1));
    }
    const int warmUp = 100;
    int done = 0;
    double cpuBefore = 0;
    QObject::connect(&engine, &TickerEngine::statusChanged, &engine, [&] {
        ++done;
        if (done == warmUp)
            cpuBefore = cpuMs();
        if (done < warmUp + ticks)
            QTimer::singleShot(10, &engine, [&] { engine.refresh(); });
        else
            QCoreApplication::quit();
    });
    engine.refresh();
    QCoreApplication::exec();
    const double cpu = cpuMs() - cpuBefore;
    const auto [privateAll, privateDirty] = privateKb();
    std::printf("%.4f %lld %lld\n", cpu / ticks, privateAll, privateDirty);
    return 0;
}

// Bytes of the closed file per day of ticks, prices walking by cents as the feed's do; then
// the wait of the next start (open and check, the tooltip's hour read) on \a days of them.
void fileFigures(int days)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("GoldHistory.db"));
    QRandomGenerator random(35);
    double cny = 560.0;
    double usd = 2030.0;
    const qint64 firstMs = QDateTime::currentMSecsSinceEpoch() - days * kDayTicks * 2000;
    qint64 sizeAfterDay = 0;
    for (int day = 0; day < days; ++day) {
        {
            QuoteRecord record(path);
            for (qint64 i = 0; i < kDayTicks; ++i) {
                cny = std::round((cny + (random.bounded(5) - 2) * 0.01) * 100) / 100;
                usd = std::round((usd + (random.bounded(5) - 2) * 0.1) * 10) / 10;
                record.add({firstMs + (day * kDayTicks + i) * 2000, cny, usd});
            }
        }
        if (day == 0)
            sizeAfterDay = QFileInfo(path).size();
    }
    const qint64 sizeAll = QFileInfo(path).size();
    std::printf("file: %lld bytes after one day of %lld ticks (%.1f bytes per tick); %lld bytes "
                "after %d days (%.2f MB per day)\n",
                sizeAfterDay, kDayTicks, double(sizeAfterDay) / kDayTicks, sizeAll, days,
                double(sizeAll) / days / 1e6);
    QElapsedTimer wait;
    wait.start();
    QuoteRecord record(path);
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    const qsizetype hour = record.ticks(nowMs - QuoteHistory::windowMs, nowMs + 1).size();
    std::printf("next start: %.1f ms to open %d days and read the last hour (%lld ticks)\n",
                double(wait.nsecsElapsed()) / 1e6, days, qint64(hour));
    wait.restart();
    const qsizetype week = record.ticks(nowMs - 5 * 2000 * kDayTicks, nowMs + 1).size();
    std::printf("five days read: %.1f ms (%lld ticks)\n", double(wait.nsecsElapsed()) / 1e6,
                qint64(week));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("What recording the quotes costs"));
    parser.addHelpOption();
    const QCommandLineOption ticksOption(QStringLiteral("ticks"),
                                         QStringLiteral("Ticks measured (default 2000)."),
                                         QStringLiteral("N"), QStringLiteral("2000"));
    const QCommandLineOption daysOption(QStringLiteral("days"),
                                        QStringLiteral("Days of record opened (default 30)."),
                                        QStringLiteral("D"), QStringLiteral("30"));
    const QCommandLineOption serveOption(QStringLiteral("serve"),
                                         QStringLiteral("Only serve the feed (used internally)."));
    const QCommandLineOption sideOption(QStringLiteral("side"),
                                        QStringLiteral("Measure one side (used internally)."),
                                        QStringLiteral("on|off HOST"));
    parser.addOptions({ticksOption, daysOption, serveOption, sideOption});
    parser.addPositionalArgument(QStringLiteral("host"), QStringLiteral("(with --side)"));
    parser.process(app);
    const int ticks = std::max(parser.value(ticksOption).toInt(), 1);
    if (parser.isSet(serveOption))
        return serve();
    if (parser.isSet(sideOption))
        return measure(parser.positionalArguments().value(0),
                       parser.value(sideOption) == QLatin1String("on"), ticks);

    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    if (!server.waitForReadyRead(5000)) {
        std::fprintf(stderr, "record_cost: the feed server did not start\n");
        return 1;
    }
    const QString host = QString::fromLatin1(server.readLine().trimmed());
    std::printf("%d ticks each side against %s\n", ticks, qPrintable(host));
    std::printf("%-22s %14s %16s %16s\n", "", "CPU per tick", "private at end", "of it dirty");
    // Off, on, off, on: a drift of the machine shows as a difference between the two runs.
    for (const char *side : {"off", "on", "off", "on"}) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--side"), QString::fromLatin1(side), QStringLiteral("--ticks"),
                   QString::number(ticks), host});
        if (!run.waitForFinished(600000) || run.exitCode() != 0) {
            std::fprintf(stderr, "record_cost: the %s side failed\n", side);
            return 1;
        }
        const QList<QByteArray> figures = run.readAllStandardOutput().trimmed().split(' ');
        std::printf("%-22s %11.3f ms %13lld kB %13lld kB\n",
                    qstrcmp(side, "on") == 0 ? "recording on" : "recording off (anchor)",
                    figures.value(0).toDouble(), figures.value(1).toLongLong(),
                    figures.value(2).toLongLong());
    }
    server.kill();
    server.waitForFinished(5000);
    fileFigures(std::max(parser.value(daysOption).toInt(), 1));
    return 0;
}
