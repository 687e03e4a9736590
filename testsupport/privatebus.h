#pragma once

// A private D-Bus session bus with a desktop's tray and notification services on it
// (notificationhost), for a test that must see where the program's tray messages go. It is
// started before the application object, whose tray icon looks for the services once; both
// processes are stopped by their ids when it goes.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

class PrivateBus
{
public:
    /// Starts the bus and \a host (the notificationhost executable) on it, waits until the host
    /// has taken its names, and points this process's session bus at it.
    explicit PrivateBus(const QString &host)
    {
        if (!m_folder.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        const QString socket = m_folder.filePath(QStringLiteral("bus"));
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            m_error = QStringLiteral("cannot write %1").arg(config);
            return;
        }
        // No service folders: nothing on this machine is started by the bus behind the test.
        file.write("<busconfig><type>session</type><listen>unix:path=" + socket.toUtf8()
                   + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        m_bus
            = spawn({"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config.toUtf8()});
        if (m_bus <= 0 || !waitFor([&] { return QFile::exists(socket); })) {
            m_error = QStringLiteral("dbus-daemon did not start");
            return;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket.toUtf8());
        m_log = m_folder.filePath(QStringLiteral("host.log"));
        m_host = spawn({host.toLocal8Bit(), m_log.toLocal8Bit()});
        if (m_host <= 0 || !waitFor([&] { return log().startsWith("ready\n"); }))
            m_error = QStringLiteral("%1 did not take its names on the bus").arg(host);
    }

    ~PrivateBus()
    {
        for (const pid_t pid : {m_host, m_bus}) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }

    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    /// Why the bus or the host is not there; empty when both are.
    const QString &error() const { return m_error; }

    /// The host's log: "ready", then a line for each tray item and each notification.
    QByteArray log() const
    {
        QFile file(m_log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    static pid_t spawn(const QList<QByteArray> &arguments)
    {
        QList<char *> argv;
        for (const QByteArray &a : arguments)
            argv << const_cast<char *>(a.constData());
        argv << nullptr;
        pid_t pid = 0;
        return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
    }

    // Before the application object there is no event loop to wait in: the state is polled.
    template<typename Ready> static bool waitFor(Ready ready)
    {
        for (int i = 0; i < 400; ++i) {
            if (ready())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    QTemporaryDir m_folder;
    QString m_error;
    QString m_log;
    pid_t m_bus = -1;
    pid_t m_host = -1;
};
