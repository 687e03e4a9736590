// The proxy's password kept as the system keeps a user's secrets: read back for its own account
// only, replaced, forgotten; and the program keeping it out of the settings file and finding it
// again at its next start, typed in the settings window too. Off Windows the store is GNOME
// Keyring's Secret Service on a private session bus of the suite's own; on Windows (Wine included)
// the user's DPAPI.
#include "platform/desktop/passwordstore.h"
#include "platform/system/switchtimer.h"
#include "tests/parts.h"
#include "tests/windowfixture.h"
#include "ticker/core/proxyroutes.h"
#include "ticker/settingsdialog.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStandardPaths>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;
#endif

using namespace Qt::StringLiterals;

namespace {

const QString account = u"trader@proxy.corp:3128"_s;
const QString password = u"s3cret 金:pw"_s;

#ifndef Q_OS_WIN
// A session bus and GNOME Keyring on it, in a folder of the suite's own; ended by their ids.
class PrivateKeyring
{
public:
    PrivateKeyring()
    {
        const QString keyring = QStandardPaths::findExecutable(u"gnome-keyring-daemon"_s);
        if (keyring.isEmpty()) {
            m_error = u"gnome-keyring-daemon is not installed"_s;
            return;
        }
        if (!m_folder.isValid()) {
            m_error = u"no temporary folder"_s;
            return;
        }
        const QByteArray socket = m_folder.filePath(u"bus"_s).toUtf8();
        QFile config(m_folder.filePath(u"bus.conf"_s));
        if (!config.open(QIODevice::WriteOnly)) {
            m_error = u"cannot write the bus's configuration"_s;
            return;
        }
        config.write(
            "<busconfig><type>session</type><listen>unix:path=" + socket
            + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
              "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
              "<allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        m_bus = spawn({"dbus-daemon", "--nofork", "--nopidfile",
                       "--config-file=" + config.fileName().toUtf8()});
        if (!waitFor([&] { return QFile::exists(QString::fromUtf8(socket)); })) {
            m_error = u"dbus-daemon did not start"_s;
            return;
        }
        // The keyring's files in the suite's folder; its login keyring made and unlocked with
        // the password it reads on its standard input.
        const QByteArray home = m_folder.path().toUtf8();
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket);
        qputenv("XDG_DATA_HOME", home + "/data");
        qputenv("XDG_RUNTIME_DIR", home);
        qputenv("HOME", home);
        int input[2];
        if (::pipe(input) != 0) {
            m_error = u"no pipe"_s;
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        m_keyring = spawn({keyring.toUtf8(), "--foreground", "--unlock", "--components=secrets"},
                          &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        [[maybe_unused]] const ssize_t written = ::write(input[1], "x", 1);
        ::close(input[1]);
        if (!waitFor([] {
                const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
                return bus && bus->isServiceRegistered(u"org.freedesktop.secrets"_s).value();
            }))
            m_error = u"the keyring did not take its name on the bus"_s;
    }
    ~PrivateKeyring()
    {
        for (const pid_t pid : {m_keyring, m_bus}) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }
    PrivateKeyring(const PrivateKeyring &) = delete;
    PrivateKeyring &operator=(const PrivateKeyring &) = delete;

    const QString &error() const { return m_error; }

private:
    static pid_t spawn(const QList<QByteArray> &arguments,
                       const posix_spawn_file_actions_t *actions = nullptr)
    {
        QList<char *> argv;
        for (const QByteArray &a : arguments)
            argv << const_cast<char *>(a.constData());
        argv << nullptr;
        pid_t pid = 0;
        return posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) == 0 ? pid : -1;
    }
    template<typename Ready> static bool waitFor(Ready ready)
    {
        for (int i = 0; i < 200; ++i) {
            if (ready())
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    QTemporaryDir m_folder;
    QString m_error;
    pid_t m_bus = -1;
    pid_t m_keyring = -1;
};
#endif

} // namespace

class TestPasswordStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void keptForItsAccountOnly();
    void programKeepsItOutOfTheFile();
    void typedInTheSettingsWindow();

private:
#ifndef Q_OS_WIN
    std::unique_ptr<PrivateKeyring> m_keyring;
#endif
};

void TestPasswordStore::initTestCase()
{
#ifndef Q_OS_WIN
    m_keyring = std::make_unique<PrivateKeyring>();
    if (!m_keyring->error().isEmpty())
        QSKIP(qPrintable(m_keyring->error()));
#endif
}

void TestPasswordStore::cleanupTestCase()
{
#ifndef Q_OS_WIN
    m_keyring.reset();
#endif
}

void TestPasswordStore::keptForItsAccountOnly()
{
    QString sealed;
    QVERIFY(PasswordStore::store(account, password, &sealed));
#ifdef Q_OS_WIN
    // What the settings file holds: base64 that is not the password.
    QVERIFY(!sealed.isEmpty());
    QVERIFY(!QByteArray::fromBase64(sealed.toLatin1()).contains(password.toUtf8()));
#else
    QVERIFY(sealed.isEmpty()); // the keyring keeps it
#endif
    QCOMPARE(PasswordStore::load(account, sealed), password);
    QCOMPARE(PasswordStore::load(u"other@proxy.corp:3128"_s, sealed), std::nullopt);
    QCOMPARE(PasswordStore::load(account, u"bm90IHNlYWxlZA=="_s).value_or(u"-"_s),
             sealed.isEmpty() ? password : u"-"_s);

    // A new password replaces the old one; forgetting it leaves none.
    QVERIFY(PasswordStore::store(account, u"second"_s, &sealed));
    QCOMPARE(PasswordStore::load(account, sealed), u"second"_s);
    PasswordStore::remove(account);
    if (sealed.isEmpty())
        QCOMPARE(PasswordStore::load(account, sealed), std::nullopt);
}

void TestPasswordStore::programKeepsItOutOfTheFile()
{
    WindowFixture fx;
    fx.setUp();
    QFile ini(fx.path(u"GoldCfg.ini"_s));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[ShowForm]\r\nShow=1\r\n[Proxy]\r\nMode=Manual\r\nHost=proxy.corp\r\nPort=3128\r\n"
              "User=trader\r\n");
    ini.close();
    const QString feed = u"http://127.0.0.1:1/wap/txt/zem.txt"_s;

    Application *app = fx.startProgram();
    QCOMPARE(app->engine()->proxyRoutes().route(feed, 0)->password, QString());
    QVERIFY(app->setProxyPassword(password));
    QCOMPARE(app->engine()->proxyRoutes().route(feed, 0)->password, password);
    fx.stopProgram();
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray file = ini.readAll();
    ini.close();
    QVERIFY2(!file.contains(password.toUtf8()) && !file.contains(password.toLocal8Bit()),
             file.constData());
#ifdef Q_OS_WIN
    QVERIFY(file.contains("PasswordProtected="));
#endif

    // The next start finds it where it was kept.
    app = fx.startProgram();
    QCOMPARE(app->engine()->proxyRoutes().route(feed, 0)->password, password);
    // Another user at the same proxy does not get it.
    app->settings().set(Settings::Key::ProxyUser, u"other"_s);
    QCOMPARE(app->engine()->proxyRoutes().route(feed, 0)->password, QString());
    app->settings().set(Settings::Key::ProxyUser, u"trader"_s);
    QCOMPARE(app->engine()->proxyRoutes().route(feed, 0)->password, password);
    // Forgotten: none at the next start.
    QVERIFY(app->setProxyPassword(QString()));
    app = fx.startProgram();
    QCOMPARE(app->engine()->proxyRoutes().route(feed, 0)->password, QString());
    fx.tearDown();
}

// The settings window's password field: kept where the system keeps secrets (no box saying it
// serves this run only), out of the file, found at the next start; the field shows it nowhere.
void TestPasswordStore::typedInTheSettingsWindow()
{
    WindowFixture fx;
    fx.setUp();
    const QString feed = u"http://127.0.0.1:1/wap/txt/zem.txt"_s;
    Application *app = fx.startProgram();
    fx.trayPart<QAction>(u"settingsAction"_s)->trigger();
    SettingsDialog *dialog = app->settingsDialog();
    QVERIFY(dialog);
    auto *modes = part<QComboBox>(dialog, u"proxyModeBox"_s);
    modes->setCurrentIndex(modes->findData(u"Manual"_s));
    part<QLineEdit>(dialog, u"proxyHostField"_s)->setText(u"proxy.corp"_s);
    part<QLineEdit>(dialog, u"proxyPortField"_s)->setText(u"3128"_s);
    part<QLineEdit>(dialog, u"proxyUserField"_s)->setText(u"trader"_s);
    part<QLineEdit>(dialog, u"proxyPasswordField"_s)->setText(password);
    dialog->accept();
    QVERIFY2(fx.boxes.isEmpty(), qPrintable(fx.boxes.join(u'\n')));
    QCOMPARE(app->engine()->proxyRoutes().route(feed, 0)->password, password);
    fx.stopProgram();
    QFile ini(fx.path(u"GoldCfg.ini"_s));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray file = ini.readAll();
    ini.close();
    QVERIFY(file.contains("User=trader"));
    QVERIFY2(!file.contains(password.toUtf8()) && !file.contains(password.toLocal8Bit()),
             file.constData());

    app = fx.startProgram();
    QCOMPARE(app->engine()->proxyRoutes().route(feed, 0)->password, password);
    fx.trayPart<QAction>(u"settingsAction"_s)->trigger();
    QVERIFY(part<QLineEdit>(app->settingsDialog(), u"proxyPasswordField"_s)->text().isEmpty());
    app->settingsDialog()->reject();
    QVERIFY(app->setProxyPassword(QString()));
    fx.tearDown();
}

QTEST_MAIN(TestPasswordStore)
#include "tst_passwordstore.moc"
