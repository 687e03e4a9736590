// What one fetch costs when the portal host misbehaves: feedcheck against a scripted server for
// each hostile case, with the wall time, peak resident memory and CPU time of the feedcheck
// process and the reason it gave.
//
//   hostile_feed [FEEDCHECK]     (default: feedcheck beside this program's build folder)

#include "testsupport/feedserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cstdio>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Case
{
    const char *name;
    Answer answer;
};

struct Outcome
{
    double wallMs = 0;
    double cpuS = 0;
    double peakMb = 0;
    int exitCode = -1;
    QByteArray reason;
};

// Runs feedcheck against \a host while the server keeps serving on this thread's event loop.
Outcome runFeedcheck(const QByteArray &feedcheck, const QString &host)
{
    const QByteArray hostArg = host.toLatin1();
    char *const argv[] = {const_cast<char *>(feedcheck.constData()),
                          const_cast<char *>(hostArg.constData()), nullptr};
    const QString errPath = QDir::temp().filePath(QStringLiteral("hostile_feed.err"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                     QFile::encodeName(errPath).constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Outcome outcome;
    QElapsedTimer wall;
    wall.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        outcome.reason = "could not start feedcheck";
        return outcome;
    }
    posix_spawn_file_actions_destroy(&actions);

    int status = 0;
    rusage usage {};
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (wait4(pid, &status, WNOHANG, &usage) == pid)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    outcome.wallMs = double(wall.nsecsElapsed()) / 1e6;
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    outcome.cpuS = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    outcome.peakMb = double(usage.ru_maxrss) / 1024.0;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile err(errPath);
    if (err.open(QIODevice::ReadOnly))
        outcome.reason = err.readAll().trimmed();
    err.remove();
    return outcome;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QByteArray feedcheck = QFile::encodeName(
        args.size() > 1
            ? args.at(1)
            : QDir(QCoreApplication::applicationDirPath()).filePath(u"../feedcheck"_qs));

    const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray quotes = "10\r\n1234.5U|280.2D\r\n\r\n";
    const QList<Case> cases {
        {"a proper answer", okAnswer("1234.5U|280.2D\r\n")},
        {"trailers without end",
         {chunkedHead + quotes + "0\r\n", 0, AnswerEnd::KeepOpen,
          "X-Trailer: 0123456789abcdef\r\n"}},
        {"chunk extension without end",
         {chunkedHead + "10;ext=", 0, AnswerEnd::KeepOpen, QByteArray(4096, 'x')}},
        {"chunk extension, a byte at a time",
         {chunkedHead + "10;ext=" + QByteArray(1 << 20, 'x'), 1, AnswerEnd::KeepOpen}},
        {"header line without end",
         {"HTTP/1.1 200 OK\r\nX-Long: ", 0, AnswerEnd::KeepOpen, QByteArray(4096, 'a')}},
        {"header lines without end",
         {"HTTP/1.1 200 OK\r\n", 0, AnswerEnd::KeepOpen, "X-Header: 1\r\n"}},
        {"100 Continue without end", {{}, 0, AnswerEnd::KeepOpen, "HTTP/1.1 100 Continue\r\n\r\n"}},
        {"body without end",
         {"HTTP/1.1 200 OK\r\n\r\n", 0, AnswerEnd::KeepOpen, QByteArray(4096, '1')}},
        {"body, a byte at a time",
         {"HTTP/1.1 200 OK\r\n\r\n" + QByteArray(1 << 20, '1'), 1, AnswerEnd::KeepOpen}},
        {"chunks without end",
         {chunkedHead, 0, AnswerEnd::KeepOpen, "400\r\n" + QByteArray(1024, 'x') + "\r\n"}},
        {"small chunks without end", {chunkedHead, 0, AnswerEnd::KeepOpen, "1\r\nx\r\n"}},
        {"huge length, endless bytes",
         {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", 0, AnswerEnd::KeepOpen,
          QByteArray(4096, '1')}},
        {"never answers", {}},
        {"reset at once", {{}, 0, AnswerEnd::Reset, {}, true}},
    };

    std::printf("%-36s %9s %9s %7s %5s  %s\n", "case", "wall ms", "peak MB", "CPU s", "exit",
                "reason");
    for (const Case &c : cases) {
        FeedServer server({c.answer});
        if (!server.isListening()) {
            std::fprintf(stderr, "hostile_feed: the server did not start\n");
            return 1;
        }
        const Outcome o = runFeedcheck(feedcheck, server.host());
        std::printf("%-36s %9.0f %9.1f %7.2f %5d  %s\n", c.name, o.wallMs, o.peakMb, o.cpuS,
                    o.exitCode, o.reason.constData());
    }
    return 0;
}
