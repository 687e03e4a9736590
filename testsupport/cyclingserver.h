#pragma once

// A feed server on 127.0.0.1 that treats each connection in its own way (a proper answer, no
// answer at all, a reset, garbage), the driver that runs refreshes against it the way the
// ticker's timer would, and the process figures a long run is judged by. Shared by
// bench/longrun and tests/tst_longrun.

#include "ticker/core/feedclient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <sys/socket.h>

/// What the server does with one connection once its request head has arrived.
enum class Behaviour {
    Answer, ///< "200 OK" with a two-field feed body; the connection stays open
    Garbage, ///< random bytes with no status line, then a clean close
    Stall, ///< nothing, ever: only a newer refresh ends the wait
    Reset, ///< abort with SO_LINGER 0, so the client reads RST
};

inline QString behaviourName(Behaviour b)
{
    switch (b) {
    case Behaviour::Answer:
        return QStringLiteral("answer");
    case Behaviour::Garbage:
        return QStringLiteral("garbage");
    case Behaviour::Stall:
        return QStringLiteral("stall");
    case Behaviour::Reset:
        return QStringLiteral("reset");
    }
    return QString();
}

/// The feed body of a proper answer, as the client's text should come out.
inline const QByteArray &cycleFeedBody()
{
    static const QByteArray body = QByteArrayLiteral("1234.5U|280.2D\r\n");
    return body;
}

class CyclingServer
{
public:
    CyclingServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    ~CyclingServer()
    {
        for (const QPointer<QTcpSocket> &socket : m_open)
            delete socket.data();
    }
    CyclingServer(const CyclingServer &) = delete;
    CyclingServer &operator=(const CyclingServer &) = delete;

    bool isListening() const { return m_server.isListening(); }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

    /// The next connection to arrive gets \a b; connections are served in the order expected.
    void expect(Behaviour b) { m_expected.push_back(b); }
    /// Called with the behaviour once a connection's request head has arrived and been served.
    void setOnServed(std::function<void(Behaviour)> onServed) { m_onServed = std::move(onServed); }

    int acceptedCount() const { return m_accepted; }
    /// Connections whose request head arrived and that were then served as expected.
    int servedCount() const { return m_served; }
    /// Connections this side still holds open (closed by neither end yet, as far as it knows).
    int openCount() const
    {
        int n = 0;
        for (const QPointer<QTcpSocket> &socket : m_open)
            n += socket ? 1 : 0;
        return n;
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_accepted;
            // An unexpected connection is a client fault; it is left waiting like a stall.
            Behaviour b = Behaviour::Stall;
            if (!m_expected.empty()) {
                b = m_expected.front();
                m_expected.pop_front();
            }
            m_open.erase(std::remove(m_open.begin(), m_open.end(), nullptr), m_open.end());
            m_open.emplace_back(socket);
            // The client closes every connection sooner or later; the socket goes with it, so
            // a leak on the client's side shows as one here too.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            auto received = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, b, received] {
                const bool complete = received->contains("\r\n\r\n");
                *received += socket->readAll();
                if (!complete && received->contains("\r\n\r\n"))
                    serve(socket, b);
            });
        }
    }

    void serve(QTcpSocket *socket, Behaviour b)
    {
        ++m_served;
        switch (b) {
        case Behaviour::Answer:
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                          + QByteArray::number(cycleFeedBody().size()) + "\r\n\r\n"
                          + cycleFeedBody());
            break;
        case Behaviour::Garbage: {
            // Never an "H" first, so the bytes cannot pass for the start of a status line.
            QByteArray bytes(1 + int(m_random.bounded(200)), Qt::Uninitialized);
            for (char &c : bytes)
                c = char(m_random.bounded(256));
            if (bytes.front() == 'H' || bytes.front() == 'h')
                bytes.front() = '\x01';
            socket->write(bytes);
            socket->disconnectFromHost();
            break;
        }
        case Behaviour::Stall:
            break;
        case Behaviour::Reset: {
            const linger hard {1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard,
                         sizeof hard);
            socket->abort();
            socket->deleteLater();
            break;
        }
        }
        if (m_onServed)
            m_onServed(b);
    }

    QTcpServer m_server;
    std::deque<Behaviour> m_expected;
    std::vector<QPointer<QTcpSocket>> m_open;
    std::function<void(Behaviour)> m_onServed;
    QRandomGenerator m_random {20240611};
    int m_accepted = 0;
    int m_served = 0;
};

/// Refreshes with the ticker's client, each against the next behaviour of a fixed cycle.
class RefreshCycle
{
public:
    static constexpr std::array<Behaviour, 4> order {Behaviour::Answer, Behaviour::Garbage,
                                                     Behaviour::Stall, Behaviour::Reset};
    /// A refresh that reports nothing within this long is given up.
    static constexpr int reportGuardMs = 5000;

    /// What became of each refresh: behaviour and outcome ("ok", a failure reason,
    /// "superseded", "start refused", "no report").
    using Tally = std::map<std::pair<Behaviour, QString>, int>;

    /// Stalled refreshes are superseded after \a stallMs, as the next tick would.
    RefreshCycle(FeedClient &client, CyclingServer &server, int stallMs)
        : m_client(client)
        , m_server(server)
        , m_stallMs(stallMs)
    {
    }

    /// Runs \a count more refreshes; false when \a deadline cut the run short.
    bool run(int count, QDeadlineTimer deadline = QDeadlineTimer::Forever)
    {
        for (int i = 0; i < count; ++i) {
            if (deadline.hasExpired())
                return false;
            refreshOnce();
        }
        return true;
    }

    int done() const { return m_done; }
    const Tally &tally() const { return m_tally; }
    /// How many refreshes against \a b ended with \a outcome.
    int count(Behaviour b, const QString &outcome) const
    {
        const auto it = m_tally.find({b, outcome});
        return it == m_tally.end() ? 0 : it->second;
    }
    /// How many refreshes ran against \a b.
    int started(Behaviour b) const
    {
        int n = 0;
        for (const auto &[key, times] : m_tally)
            n += key.first == b ? times : 0;
        return n;
    }

private:
    void refreshOnce()
    {
        const Behaviour b = order[std::size_t(m_done % int(order.size()))];
        ++m_done;
        std::optional<FeedResult> result;
        bool superseded = false;
        QEventLoop loop;
        QObject::connect(&m_client, &FeedClient::finished, &loop, [&](const FeedResult &r) {
            result = r;
            loop.quit();
        });
        if (!m_client.start(m_server.host())) {
            ++m_tally[{b, QStringLiteral("start refused")}];
            return;
        }
        m_server.expect(b);
        // The stand-in for the next tick counts from the request's arrival, so a busy machine
        // cannot supersede a fetch before the server has seen it.
        QTimer tick;
        tick.setSingleShot(true);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            superseded = true;
            loop.quit();
        });
        m_server.setOnServed([&](Behaviour served) {
            if (served == Behaviour::Stall)
                tick.start(m_stallMs);
        });
        QTimer::singleShot(reportGuardMs, &loop, &QEventLoop::quit);
        loop.exec();
        m_server.setOnServed({});

        QString outcome;
        if (result && result->ok)
            outcome = result->text == QLatin1String(cycleFeedBody()) ? QStringLiteral("ok")
                                                                     : QStringLiteral("wrong text");
        else if (result)
            outcome = englishText(result->failure);
        else
            outcome = superseded ? QStringLiteral("superseded") : QStringLiteral("no report");
        ++m_tally[{b, outcome}];
    }

    FeedClient &m_client;
    CyclingServer &m_server;
    Tally m_tally;
    int m_stallMs;
    int m_done = 0;
};

/// What the process holds, read from /proc/self.
struct ProcessFigures
{
    int fds = -1;
    int threads = -1;
    qint64 rssKb = -1;

    static ProcessFigures now()
    {
        ProcessFigures f;
        // The listing's own directory handle is counted too, the same at every reading.
        f.fds = int(QDir(QStringLiteral("/proc/self/fd"))
                        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                        .size());
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
                if (line.startsWith("Threads:"))
                    f.threads = value.toInt();
                else if (line.startsWith("VmRSS:"))
                    f.rssKb = value.split(' ').value(0).toLongLong();
            }
        }
        return f;
    }
};

/// Runs the event loop until \a server holds no connection and deferred deletions are done,
/// at most \a ms; true when it got there.
inline bool settleConnections(const CyclingServer &server, int ms = 5000)
{
    const QDeadlineTimer deadline(ms);
    for (;;) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (server.openCount() == 0)
            return true;
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}
