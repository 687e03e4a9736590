// Ten thousand refreshes with the ticker's client against a local server that answers, sends
// garbage, stalls and resets in turn, printing what the process holds before, along the way and
// after: open descriptors, threads, resident memory, and what became of the refreshes.
//
//   longrun [--count N] [--stall-ms MS] [--limit-seconds S]
//
// The server runs in this process (its sockets are counted too, but it closes each one when the
// client does); the run stops by itself after N refreshes or S seconds, whichever comes first.

#include "testsupport/cyclingserver.h"

#include <QCommandLineParser>
#include <QElapsedTimer>

#include <cstdio>

namespace {

void printFigures(const char *when, int done, const ProcessFigures &f, double seconds)
{
    std::printf("%-9s %6d refreshes  fds %4d  threads %3d  VmRSS %8.1f MB  %7.1f s\n", when, done,
                f.fds, f.threads, double(f.rssKb) / 1024.0, seconds);
    std::fflush(stdout);
}

struct Options
{
    int count = 10000;
    int stallMs = 20;
    int limitSeconds = 600;
};

Options parseOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Long run of the feed client"));
    parser.addHelpOption();
    const QCommandLineOption countOption(QStringLiteral("count"),
                                         QStringLiteral("Refreshes to run (default 10000)."),
                                         QStringLiteral("N"), QStringLiteral("10000"));
    const QCommandLineOption stallOption(
        QStringLiteral("stall-ms"),
        QStringLiteral("Wait before superseding a stalled fetch (default 20)."),
        QStringLiteral("MS"), QStringLiteral("20"));
    const QCommandLineOption limitOption(QStringLiteral("limit-seconds"),
                                         QStringLiteral("Stop after this long (default 600)."),
                                         QStringLiteral("S"), QStringLiteral("600"));
    parser.addOptions({countOption, stallOption, limitOption});
    parser.process(app);
    return {std::max(parser.value(countOption).toInt(), 1),
            std::max(parser.value(stallOption).toInt(), 1),
            std::max(parser.value(limitOption).toInt(), 1)};
}

void printTally(const RefreshCycle &cycle)
{
    std::printf("\n%-8s %-24s %6s\n", "server", "outcome", "count");
    for (const auto &[key, times] : cycle.tally())
        std::printf("%-8s %-24s %6d\n", qPrintable(behaviourName(key.first)),
                    qPrintable(key.second), times);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const auto [count, stallMs, limitSeconds] = parseOptions(app);

    CyclingServer server;
    if (!server.isListening()) {
        std::fprintf(stderr, "longrun: cannot listen on 127.0.0.1\n");
        return 1;
    }
    FeedClient client;
    RefreshCycle cycle(client, server, stallMs);
    std::printf("server %s; cycle: answer, garbage, stall (superseded after %d ms), reset\n",
                qPrintable(server.host()), stallMs);

    QElapsedTimer clock;
    clock.start();
    const QDeadlineTimer deadline(qint64(limitSeconds) * 1000);
    const auto seconds = [&] { return double(clock.nsecsElapsed()) / 1e9; };
    printFigures("start", 0, ProcessFigures::now(), 0);

    // The first refreshes load libraries and fill caches; growth is judged from there on.
    constexpr int warmUp = 50;
    bool complete = cycle.run(std::min(warmUp, count), deadline);
    settleConnections(server);
    const ProcessFigures warm = ProcessFigures::now();
    printFigures("warm", cycle.done(), warm, seconds());

    const int step = std::max(count / 5, 1);
    while (complete && cycle.done() < count) {
        complete = cycle.run(std::min(step, count - cycle.done()), deadline);
        settleConnections(server);
        if (cycle.done() < count)
            printFigures("progress", cycle.done(), ProcessFigures::now(), seconds());
    }
    const ProcessFigures end = ProcessFigures::now();
    printFigures("end", cycle.done(), end, seconds());
    if (!complete)
        std::printf("stopped at the %d s limit after %d refreshes\n", limitSeconds, cycle.done());

    printTally(cycle);
    std::printf("\nsince warm-up: fds %+d, threads %+d, VmRSS %+.1f MB; %.2f ms per refresh\n",
                end.fds - warm.fds, end.threads - warm.threads,
                double(end.rssKb - warm.rssKb) / 1024.0, seconds() * 1e3 / cycle.done());
    std::printf("server: %d connections accepted, %d served, %d still open\n",
                server.acceptedCount(), server.servedCount(), server.openCount());
    return complete ? 0 : 2;
}
