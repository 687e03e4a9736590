// Measures the CPU time of one quote refresh done in-process by FeedClient, with the strip's
// check of four armed price alerts, against the CPU time of one `curl` process per fetch, on
// the same local server.
//
//   bench_refresh [--count N] [HOST:PORT]
//
// Without HOST:PORT it starts a small feed server of its own as a separate process, so neither
// figure includes the server's work.

#include "testsupport/feedserver.h"
#include "ticker/core/feedclient.h"
#include "ticker/core/pricealerts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

double cpuMs(int who)
{
    rusage usage = {};
    getrusage(who, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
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

struct Run
{
    int failures = 0;
    double cpuMs = 0;
    double wallMs = 0;
};

// Refreshes one after another, each started when the previous one has reported.
Run refreshInProcess(const QString &host, int count)
{
    FeedClient client;
    // Every alert armed, as the strip checks them after each successful refresh.
    PriceAlerts alerts;
    alerts.setRepeating(true);
    for (const AlertQuote quote : {AlertQuote::CnyGold, AlertQuote::UsdGold}) {
        alerts.setLevel(quote, AlertDirection::Above, 5000);
        alerts.setLevel(quote, AlertDirection::Below, 1);
    }
    Run run;
    int done = 0;
    QObject::connect(&client, &FeedClient::finished, &client, [&](const FeedResult &result) {
        run.failures += result.ok ? 0 : 1;
        if (result.ok && result.quotes.complete())
            alerts.check(result.quotes.cnyGold->value, result.quotes.usdGold->value);
        if (++done < count)
            client.start(host);
        else
            QCoreApplication::quit();
    });
    QElapsedTimer wall;
    const double before = cpuMs(RUSAGE_SELF);
    wall.start();
    client.start(host);
    QCoreApplication::exec();
    run.wallMs = double(wall.nsecsElapsed()) / 1e6;
    run.cpuMs = cpuMs(RUSAGE_SELF) - before;
    return run;
}

Run fetchWithCurl(const QString &curl, const QString &host, int count)
{
    const QByteArray program = curl.toLocal8Bit();
    const QByteArray url = "http://" + host.toLatin1() + "/wap/txt/zem.txt";
    char *const argv[] = {const_cast<char *>(program.constData()), const_cast<char *>("-s"),
                          const_cast<char *>(url.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    Run run;
    QElapsedTimer wall;
    const double before = cpuMs(RUSAGE_CHILDREN);
    wall.start();
    for (int i = 0; i < count; ++i) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0
            || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++run.failures;
    }
    run.wallMs = double(wall.nsecsElapsed()) / 1e6;
    run.cpuMs = cpuMs(RUSAGE_CHILDREN) - before;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("CPU time per feed refresh"));
    parser.addHelpOption();
    const QCommandLineOption countOption(QStringLiteral("count"),
                                         QStringLiteral("Refreshes to run (default 500)."),
                                         QStringLiteral("N"), QStringLiteral("500"));
    const QCommandLineOption serveOption(QStringLiteral("serve"),
                                         QStringLiteral("Only serve the feed (used internally)."));
    parser.addOption(countOption);
    parser.addOption(serveOption);
    parser.addPositionalArgument(QStringLiteral("host"), QStringLiteral("HOST:PORT of a feed"));
    parser.process(app);
    if (parser.isSet(serveOption))
        return serve();

    const int count = std::max(parser.value(countOption).toInt(), 1);
    QString host = parser.positionalArguments().value(0);
    QProcess server;
    if (host.isEmpty()) {
        server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
        if (!server.waitForReadyRead(5000)) {
            std::fprintf(stderr, "bench_refresh: the feed server did not start\n");
            return 1;
        }
        host = QString::fromLatin1(server.readLine().trimmed());
    }

    refreshInProcess(host, 20); // warm-up: libraries loaded, caches filled
    const Run inProcess = refreshInProcess(host, count);
    std::printf("server: %s, %d refreshes each way\n", qPrintable(host), count);
    std::printf("in-process:   %8.3f ms CPU per refresh, %8.3f ms wall, %d failed\n",
                inProcess.cpuMs / count, inProcess.wallMs / count, inProcess.failures);

    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        std::printf("curl process: not measured (no curl command on PATH)\n");
    } else {
        const Run spawned = fetchWithCurl(curl, host, count);
        std::printf("curl process: %8.3f ms CPU per fetch,   %8.3f ms wall, %d failed\n",
                    spawned.cpuMs / count, spawned.wallMs / count, spawned.failures);
        if (inProcess.cpuMs > 0)
            std::printf("ratio:        %8.1f x cheaper in-process\n",
                        spawned.cpuMs / inProcess.cpuMs);
    }

    if (server.state() != QProcess::NotRunning) {
        server.kill();
        server.waitForFinished(5000);
    }
    return 0;
}
