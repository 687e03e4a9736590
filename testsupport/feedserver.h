#pragma once

// A scripted HTTP server on 127.0.0.1 for the feed's tests and benches: it records each
// connection's request bytes and answers with exactly the bytes it is given, as slowly as asked.

#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <poll.h>
#include <sys/socket.h>
#endif

/// How an answer ends once its bytes are sent.
enum class AnswerEnd { KeepOpen, Close, Reset };

/// What the server does once a connection's request head has arrived.
struct Answer
{
    QByteArray bytes = {}; ///< empty: never answers
    int step = 0; ///< bytes per event-loop turn; 0: all at once
    AnswerEnd end = AnswerEnd::KeepOpen;
    QByteArray repeat = {}; ///< sent over and over after the bytes, until the client closes
    bool endAtAccept = false; ///< ends the connection as \a end says as soon as it is accepted
    bool atFirstBytes = false; ///< answers at the first bytes, not at a request head's end (SOCKS)
};

class FeedServer
{
public:
    /// Connection i gets answers[i]; connections beyond the list get its last answer.
    explicit FeedServer(QList<Answer> answers = {})
        : m_answers(std::move(answers))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
        m_server.listen(QHostAddress::LocalHost, 0);
        m_port = m_server.serverPort();
    }
    FeedServer(const FeedServer &) = delete;
    FeedServer &operator=(const FeedServer &) = delete;

    bool isListening() const { return m_server.isListening(); }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    /// Stops listening: new connections are refused until reopen().
    void close() { m_server.close(); }
    /// Listens again on the port it had.
    bool reopen() { return m_server.listen(QHostAddress::LocalHost, m_port); }
    /// Replaces the script; the next connection gets the first of \a answers.
    void setAnswers(QList<Answer> answers)
    {
        m_answers = std::move(answers);
        m_firstScripted = connectionCount();
    }

    int connectionCount() const { return int(m_connections.size()); }
    /// Connections whose complete request head has arrived.
    int requestCount() const
    {
        return int(std::count_if(m_connections.cbegin(), m_connections.cend(),
                                 [](const auto &c) { return c->answered; }));
    }
    QByteArray request(int i) const { return m_connections.at(i)->received; }
    /// The bytes written on connection \a i so far (for a repeating answer, those the kernel
    /// took: a client that stops reading stops the server too).
    qint64 bytesSent(int i) const { return m_connections.at(i)->written; }
    /// The most connections open at the same time, counted whenever one was accepted.
    int mostOpenAtOnce() const { return m_mostOpen; }

    /// True once the client has closed connection \a i (or reset it).
    bool closedByClient(int i) const
    {
        const Connection &c = *m_connections.at(i);
        if (c.closedHere)
            return false;
        if (c.socket->state() != QAbstractSocket::ConnectedState)
            return true;
            // The kernel knows of a FIN or RST before Qt has read the data queued ahead of it.
#ifdef Q_OS_WIN
        WSAPOLLFD p {SOCKET(c.socket->socketDescriptor()), POLLRDNORM, 0};
        return WSAPoll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR));
#else
        pollfd p {int(c.socket->socketDescriptor()), POLLIN | POLLRDHUP, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
#endif
    }

    /// Writes \a bytes on connection \a i now, straight into the kernel.
    void send(int i, const QByteArray &bytes)
    {
        QTcpSocket *socket = m_connections.at(i)->socket;
        socket->write(bytes);
        socket->flush();
    }

    /// Ends connection \a i: a clean close, or a reset (SO_LINGER 0 makes close send RST).
    void end(int i, AnswerEnd how)
    {
        Connection &c = *m_connections.at(i);
        if (how == AnswerEnd::KeepOpen || c.closedHere)
            return;
        c.closedHere = true;
        if (how == AnswerEnd::Reset) {
            const linger hard {1, 0};
            ::setsockopt(decltype(::socket(0, 0, 0))(c.socket->socketDescriptor()), SOL_SOCKET,
                         SO_LINGER, reinterpret_cast<const char *>(&hard), sizeof hard);
            c.socket->abort();
        } else {
            c.socket->disconnectFromHost();
        }
    }

private:
    struct Connection
    {
        QTcpSocket *socket = nullptr;
        QByteArray received;
        Answer answer;
        qsizetype sent = 0;
        qint64 written = 0;
        bool answered = false;
        bool closedHere = false;
    };

    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            int open = 1;
            for (int i = 0; i < connectionCount(); ++i)
                open += closedByClient(i) || m_connections.at(i)->closedHere ? 0 : 1;
            m_mostOpen = std::max(m_mostOpen, open);

            const int index = connectionCount();
            auto c = std::make_unique<Connection>();
            c->socket = socket;
            if (!m_answers.isEmpty())
                c->answer = m_answers.at(
                    std::min<qsizetype>(index - m_firstScripted, m_answers.size() - 1));
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, index](qint64 n) {
                m_connections.at(index)->written += n;
                repeatMore(index);
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, index] {
                Connection &conn = *m_connections.at(index);
                conn.received += conn.socket->readAll();
                if (!conn.answered
                    && (conn.answer.atFirstBytes || conn.received.contains("\r\n\r\n"))) {
                    conn.answered = true;
                    sendMore(index);
                }
            });
            m_connections.push_back(std::move(c));
            if (m_connections.back()->answer.endAtAccept)
                end(index, m_connections.back()->answer.end);
        }
    }

    void sendMore(int index)
    {
        Connection &c = *m_connections.at(index);
        if (c.closedHere || !c.socket->isOpen()
            || (c.answer.bytes.isEmpty() && c.answer.repeat.isEmpty()))
            return;
        const qsizetype left = c.answer.bytes.size() - c.sent;
        const qsizetype n = c.answer.step > 0 ? std::min<qsizetype>(c.answer.step, left) : left;
        send(index, c.answer.bytes.mid(c.sent, n));
        c.sent += n;
        if (c.sent < c.answer.bytes.size())
            QTimer::singleShot(0, c.socket, [this, index] { sendMore(index); });
        else if (!c.answer.repeat.isEmpty())
            repeatMore(index);
        else if (c.answer.end == AnswerEnd::Close)
            end(index, AnswerEnd::Close);
        else if (c.answer.end == AnswerEnd::Reset)
            resetWhenWritten(index);
    }

    // Keeps a little queued for a repeating answer; the next batch follows what was written.
    void repeatMore(int index)
    {
        Connection &c = *m_connections.at(index);
        if (c.closedHere || c.answer.repeat.isEmpty() || c.sent < c.answer.bytes.size()
            || c.socket->state() != QAbstractSocket::ConnectedState)
            return;
        while (c.socket->isOpen() && c.socket->bytesToWrite() < 64 * 1024)
            c.socket->write(c.answer.repeat);
    }

    // A reset drops whatever is still unsent, so it waits until Qt has handed everything over.
    void resetWhenWritten(int index)
    {
        Connection &c = *m_connections.at(index);
        if (c.socket->bytesToWrite() > 0)
            QTimer::singleShot(0, c.socket, [this, index] { resetWhenWritten(index); });
        else
            end(index, AnswerEnd::Reset);
    }

    QTcpServer m_server;
    QList<Answer> m_answers;
    std::vector<std::unique_ptr<Connection>> m_connections;
    quint16 m_port = 0;
    int m_firstScripted = 0;
    int m_mostOpen = 0;
};

/// A "200 OK" answer carrying \a body with its length, after which the server closes.
inline Answer okAnswer(const QByteArray &body, const QByteArray &headers = {})
{
    return {"HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + QByteArray::number(body.size())
                + "\r\n\r\n" + body,
            0, AnswerEnd::Close};
}
