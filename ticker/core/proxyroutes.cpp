#include "ticker/core/proxyroutes.h"

#include "platform/system/systemproxy.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QUrl>

namespace {

constexpr int StopWaitMs = 200;

QString hostKey(const QString &url)
{
    const QUrl parsed(url);
    return parsed.host() + u':' + QString::number(parsed.port(80));
}

} // namespace

// Asks the system on the lookup thread; the answer travels back as a queued signal, which
// goes nowhere once the routes are gone.
class ProxyLookupWorker : public QObject
{
    Q_OBJECT
public:
    void lookUp(const ProxyRoutes::Lookup &lookup, const QString &url, const QString &key,
                qint64 atMs)
    {
        Q_EMIT answered(key, atMs, lookup(url));
    }

Q_SIGNALS:
    void answered(const QString &key, qint64 atMs, const QList<Proxy::Server> &servers);
};

ProxyRoutes::ProxyRoutes(QObject *parent)
    : QObject(parent)
    , m_lookup(&SystemProxy::lookup)
{
}

ProxyRoutes::~ProxyRoutes()
{
    if (!m_thread)
        return;
    m_worker->disconnect(this);
    m_thread->quit();
    // A thread between lookups ends at once. One still waiting for the system (a script can
    // take seconds) ends on its own once it has its answer, and goes then.
    if (m_thread->wait(QDeadlineTimer(StopWaitMs))) {
        delete m_worker;
        delete m_thread;
        return;
    }
    m_worker->deleteLater();
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
}

void ProxyRoutes::setChoice(const ProxyChoice &choice)
{
    m_choice = choice;
}

void ProxyRoutes::setPassword(const QString &password)
{
    m_password = password;
}

std::optional<Proxy::Server> ProxyRoutes::route(const QString &url, qint64 nowMs)
{
    switch (m_choice.mode) {
    case ProxyChoice::Mode::None:
        return Proxy::Server {};
    case ProxyChoice::Mode::Manual: {
        Proxy::Server server = m_choice.manual;
        if (!server.user.isEmpty())
            server.password = m_password;
        return server;
    }
    case ProxyChoice::Mode::System:
        break;
    }
    const QString key = hostKey(url);
    const auto it = m_answers.constFind(key);
    if (it == m_answers.cend()) {
        startLookup(url, key, nowMs);
        return std::nullopt;
    }
    if (nowMs - it->atMs >= refreshAfterMs || nowMs < it->atMs)
        startLookup(url, key, nowMs);
    return it->servers.value(it->current);
}

void ProxyRoutes::unreachable(const QString &url, const Proxy::Server &used)
{
    const auto it = m_answers.find(hostKey(url));
    if (it == m_answers.end() || it->servers.size() < 2 || it->servers.value(it->current) != used)
        return;
    it->current = (it->current + 1) % it->servers.size();
}

void ProxyRoutes::startLookup(const QString &url, const QString &key, qint64 nowMs)
{
    if (m_lookingUp)
        return; // one at a time; the next route() asks again
    m_lookingUp = true;
    ++m_lookups;
    // One thread for every lookup of the program's run: a script engine the system loads for
    // a script stays with that thread (Wine's WinHTTP hangs at the exit of a process that ran
    // scripts on several threads).
    if (!m_thread) {
        m_thread = new QThread; // no parent: it may outlive the routes while the system answers
        m_worker = new ProxyLookupWorker;
        m_worker->moveToThread(m_thread);
        connect(m_worker, &ProxyLookupWorker::answered, this, &ProxyRoutes::keepAnswer);
        m_thread->start();
    }
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, lookup = m_lookup, url, key, nowMs] {
        worker->lookUp(lookup, url, key, nowMs);
    });
}

void ProxyRoutes::keepAnswer(const QString &key, qint64 atMs, const QList<Proxy::Server> &answer)
{
    m_lookingUp = false;
    Answer &kept = m_answers[key];
    // A list the system gave in the same order keeps the proxy that was found to work.
    const bool same = kept.servers == answer;
    kept.servers = answer.isEmpty() ? QList<Proxy::Server> {Proxy::Server {}} : answer;
    if (!same)
        kept.current = 0;
    kept.atMs = atMs;
    Q_EMIT found();
}

#include "proxyroutes.moc"
