#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringView>

#include "platform/system/proxyrules.h"
#include "ticker/core/feedfailure.h"
#include "ticker/core/feedtext.h"

#include <memory>

/// What one fetch of the feed came to.
struct FeedResult
{
    bool ok = false;
    QString text; ///< the decoded body when ok
    Quotes quotes; ///< what the body gives when ok
    FeedFailure failure; ///< why not, when not ok
};

/// Fetches http://HOST/wap/txt/zem.txt with libcurl's multi interface on the Qt event loop:
/// nothing blocks and no event loop is nested. At most one fetch is outstanding; starting a
/// new one closes the previous connection at once, and a superseded fetch never reports.
class FeedClient : public QObject
{
    Q_OBJECT
public:
    explicit FeedClient(QObject *parent = nullptr);
    ~FeedClient() override; ///< abandons an outstanding fetch

    /// Closes the current client's connection, then starts a fetch from \a hostAndPort
    /// ("host" or "host:port"). Returns false when closing the previous connection failed
    /// (the idle connection had been reset by the server); then nothing is fetched.
    bool start(const QString &hostAndPort);

    /// The way out for the fetches that start from now on: directly (the default; proxies the
    /// environment names are not used then) or through \a proxy. An HTTP proxy without a user
    /// of its own is offered the signed-in user's login when it asks for one (Windows: NTLM or
    /// Negotiate through the system; elsewhere Negotiate with the user's Kerberos ticket).
    void setProxy(const Proxy::Server &proxy);
    const Proxy::Server &proxy() const;

    /// Gives up on a fetch without a complete response after \a ms (0: no limit, the ticker's
    /// next tick supersedes it instead).
    void setResponseTimeout(int ms);

    /// The feed's address on \a hostAndPort, or empty when that is not a host name or IPv4
    /// address with an optional port from 1 to 65535.
    static QByteArray feedUrl(QStringView hostAndPort);

Q_SIGNALS:
    /// Emitted once for every fetch that was not superseded or abandoned, always from the
    /// event loop (never from inside start()).
    void finished(const FeedResult &result);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
