// The system's proxy off Windows: the environment, as curl and most programs read it. The upper-
// case HTTP_PROXY counts too: the warning against it is for programs run by a web server, whose
// request headers arrive as HTTP_ variables, which a desktop program never is.
#include "platform/system/systemproxy.h"

#include <QUrl>

namespace SystemProxy {

namespace {

QString variable(const char *lower, const char *upper)
{
    QByteArray value = qgetenv(lower);
    if (value.isEmpty())
        value = qgetenv(upper);
    return QString::fromLocal8Bit(value);
}

} // namespace

QList<Proxy::Server> lookup(const QString &url)
{
    const QString host = QUrl(url).host();
    if (Proxy::bypassedByNoProxy(variable("no_proxy", "NO_PROXY"), host))
        return {Proxy::Server {}};
    for (const auto &[lower, upper] :
         {std::pair {"http_proxy", "HTTP_PROXY"}, std::pair {"all_proxy", "ALL_PROXY"}}) {
        const QString value = variable(lower, upper);
        if (value.isEmpty())
            continue;
        // A value that names no proxy we can use is no proxy; the next variable is not asked.
        if (const std::optional<Proxy::Server> server = Proxy::fromUrl(value))
            return {*server};
        return {Proxy::Server {}};
    }
    return {Proxy::Server {}};
}

} // namespace SystemProxy
