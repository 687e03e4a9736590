#include "ticker/core/proxyroutes.h"

#include "platform/system/systemproxy.h"

#include <QThread>
#include <QUrl>

namespace {

// One lookup on a thread of its own; the answer is read once the thread has finished.
class LookupThread : public QThread
{
public:
    LookupThread(ProxyRoutes::Lookup lookup, QString url)
        : m_lookup(std::move(lookup))
        , m_url(std::move(url))
    {
    }
    const QList<Proxy::Server> &answer() const { return m_answer; }

protected:
    void run() override { m_answer = m_lookup(m_url); }

private:
    ProxyRoutes::Lookup m_lookup;
    QString m_url;
    QList<Proxy::Server> m_answer;
};

QString hostKey(const QString &url)
{
    const QUrl parsed(url);
    return parsed.host() + u':' + QString::number(parsed.port(80));
}

} // namespace

ProxyRoutes::ProxyRoutes(QObject *parent)
    : QObject(parent)
    , m_lookup(&SystemProxy::lookup)
{
}

ProxyRoutes::~ProxyRoutes()
{
    // The system may take a while to answer; the thread ends on its own and goes then.
    if (m_thread) {
        m_thread->disconnect(this);
        m_thread->setParent(nullptr);
        connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    }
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
    if (m_thread)
        return; // one at a time; the next route() asks again
    ++m_lookups;
    auto *thread = new LookupThread(m_lookup, url);
    thread->setParent(this);
    m_thread = thread;
    connect(thread, &QThread::finished, this, [this, thread, key, nowMs] {
        thread->deleteLater();
        m_thread = nullptr;
        const QList<Proxy::Server> &answer = thread->answer();
        Answer &kept = m_answers[key];
        // A list the system gave in the same order keeps the proxy that was found to work.
        const bool same = kept.servers == answer;
        kept.servers = answer.isEmpty() ? QList<Proxy::Server> {Proxy::Server {}} : answer;
        if (!same)
            kept.current = 0;
        kept.atMs = nowMs;
        Q_EMIT found();
    });
    thread->start();
}
