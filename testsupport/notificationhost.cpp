// A stand-in for a desktop's tray and notification services on a private D-Bus session bus:
// org.kde.StatusNotifierWatcher with a host registered (so Qt puts its tray icons there) and
// org.freedesktop.Notifications (where Qt then sends tray messages). Every tray item that
// registers and every notification is written as a line to the log file given as argument:
//
//   ready
//   item <service> <the item's Title property>
//   notify <summary>|<body, with "\n" for each line break>
//
// It runs until it is terminated.
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QFile>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

class Log
{
public:
    explicit Log(const QString &path)
        : m_file(path)
    {
        m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }
    void line(const QString &text) { m_file.write((text + QLatin1Char('\n')).toUtf8()); }

private:
    QFile m_file;
};

} // namespace

class StatusNotifierWatcher : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    StatusNotifierWatcher(QObject *parent, Log &log)
        : QDBusAbstractAdaptor(parent)
        , m_log(log)
    {
    }
    QStringList items() const { return m_items; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        // An item may give its path instead of its service; the sender is the service then.
        const QString owner = service.startsWith(QLatin1Char('/')) ? message.service() : service;
        m_items << owner;
        // Read back from the item, as a host does to draw it.
        QDBusInterface item(owner, QStringLiteral("/StatusNotifierItem"),
                            QStringLiteral("org.kde.StatusNotifierItem"),
                            QDBusConnection::sessionBus());
        m_log.line(QStringLiteral("item %1 %2").arg(owner, item.property("Title").toString()));
        Q_EMIT StatusNotifierItemRegistered(owner);
    }
    void RegisterStatusNotifierHost(const QString &) { }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    Log &m_log;
    QStringList m_items;
};

class Notifications : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    Notifications(QObject *parent, Log &log)
        : QDBusAbstractAdaptor(parent)
        , m_log(log)
    {
    }

public Q_SLOTS:
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        QString oneLine = body;
        oneLine.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        m_log.line(QStringLiteral("notify %1|%2").arg(summary, oneLine));
        return ++m_lastId;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("notificationhost");
    }
    void CloseNotification(uint) { }

Q_SIGNALS:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString &actionKey);

private:
    Log &m_log;
    uint m_lastId = 0;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: notificationhost LOGFILE\n");
        return 2;
    }
    Log log(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    QObject watcherObject;
    QObject notificationsObject;
    new StatusNotifierWatcher(&watcherObject, log);
    new Notifications(&notificationsObject, log);
    const bool ok = bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcherObject)
        && bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                              &notificationsObject)
        && bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))
        && bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    if (!ok) {
        std::fprintf(stderr, "notificationhost: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    log.line(QStringLiteral("ready"));
    return QCoreApplication::exec();
}

#include "notificationhost.moc"
