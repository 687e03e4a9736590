// feedcheck HOST[:PORT]: one refresh of the quotes, exactly as the ticker does it with its
// default way out (the system's proxy), printed as "gold: ..." and "silver: ..." lines. Exit
// status 0 on success, 1 on failure, 2 on bad usage.

#include "platform/system/system.h"
#include "platform/system/systemproxy.h"
#include "ticker/core/feedclient.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr int ResponseTimeoutMs = 2000;

void print(FILE *stream, const QString &line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // UTF-8 lines end in LF on every system, so one script checks every build's output.
    System::makeStandardStreamsBinary();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2 || args.at(1).isEmpty() || args.at(1).startsWith(u'-')) {
        print(stderr, QStringLiteral("usage: feedcheck HOST[:PORT]"));
        return 2;
    }

    QString cnyGold = QStringLiteral("--.--");
    QString usdGold = QStringLiteral("--.--");
    FeedFailure failure;
    FeedClient client;
    client.setResponseTimeout(ResponseTimeoutMs);
    const QByteArray url = FeedClient::feedUrl(args.at(1));
    if (!url.isEmpty())
        client.setProxy(SystemProxy::lookup(QString::fromLatin1(url)).value(0));
    QObject::connect(&client, &FeedClient::finished, &app, [&](const FeedResult &result) {
        if (result.ok && result.quotes.cnyGold)
            cnyGold = result.quotes.cnyGold->text;
        if (result.ok && result.quotes.usdGold)
            usdGold = result.quotes.usdGold->text;
        if (!result.ok)
            failure = result.failure;
        else if (!result.quotes.complete())
            failure = {FeedError::TooFewFields};
        QCoreApplication::exit(failure.error == FeedError::None ? 0 : 1);
    });
    if (!client.start(args.at(1)))
        return 1; // cannot happen on a first fetch: there is no earlier connection
    const int status = QCoreApplication::exec();

    // The labels scripts read: "gold" is renminbi gold, "silver" US-dollar gold.
    print(stdout, QStringLiteral("gold: ") + cnyGold);
    print(stdout, QStringLiteral("silver: ") + usdGold);
    if (status != 0)
        print(stderr, QStringLiteral("feedcheck: ") + englishText(failure));
    return status;
}
