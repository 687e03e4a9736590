// Start at login through the XDG autostart folder: the entry written, read back, turned off by
// the desktop, removed, and what a folder that cannot be written does.
#include "platform/system/autostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestAutostart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void roundTrip_data();
    void roundTrip();
    void entryIsADesktopEntry();
    void disableRemovesTheEntry();
    void entriesWrittenElsewhere_data();
    void entriesWrittenElsewhere();
    void unwritableFolderFails();

private:
    QString entryPath() const { return m_config->filePath(u"autostart/goldticker.desktop"_s); }
    std::unique_ptr<QTemporaryDir> m_config;
};

void TestAutostart::init()
{
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
}

void TestAutostart::roundTrip_data()
{
    QTest::addColumn<QString>("executable");
    QTest::newRow("plain") << u"/home/trader/ticker/goldticker"_s;
    QTest::newRow("a blank in a folder") << u"/home/trader/my ticker/goldticker"_s;
    QTest::newRow("quotes and a backslash") << u"/tmp/a \"b\" c\\d/goldticker"_s;
    QTest::newRow("shell characters") << u"/tmp/$HOME `x` 50%/goldticker"_s;
    QTest::newRow("a line break and a tab") << u"/tmp/line\nbreak\ttab/goldticker"_s;
    QTest::newRow("Chinese") << u"/home/交易员/行情/goldticker"_s;
}

// Whatever the path holds, the entry names exactly that executable.
void TestAutostart::roundTrip()
{
    QFETCH(QString, executable);
    QCOMPARE(Autostart::program(), QString());
    QCOMPARE(Autostart::enable(executable), QString());
    QCOMPARE(Autostart::program(), executable);
    QCOMPARE(Autostart::location(), entryPath());
    // Written again for a moved program, the entry names the new place only.
    QCOMPARE(Autostart::enable(u"/opt/moved/goldticker"_s), QString());
    QCOMPARE(Autostart::program(), u"/opt/moved/goldticker"_s);
}

void TestAutostart::entryIsADesktopEntry()
{
    QCOMPARE(Autostart::enable(u"/opt/my ticker/goldticker"_s), QString());
    QFile file(entryPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.startsWith(u"[Desktop Entry]\n"_s), qPrintable(text));
    QVERIFY(text.contains(u"\nType=Application\n"_s));
    QVERIFY(text.contains(u"\nExec=\"/opt/my ticker/goldticker\"\n"_s));
}

void TestAutostart::disableRemovesTheEntry()
{
    QCOMPARE(Autostart::disable(), QString()); // nothing to remove is no failure
    QCOMPARE(Autostart::enable(u"/opt/goldticker"_s), QString());
    QVERIFY(QFile::exists(entryPath()));
    QCOMPARE(Autostart::disable(), QString());
    QVERIFY(!QFile::exists(entryPath()));
    QCOMPARE(Autostart::program(), QString());
}

void TestAutostart::entriesWrittenElsewhere_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("program");
    QTest::newRow("unquoted with an argument")
        << QByteArray("[Desktop Entry]\nType=Application\nExec=/opt/goldticker --x\n")
        << u"/opt/goldticker"_s;
    QTest::newRow("turned off by the desktop (Hidden)")
        << QByteArray("[Desktop Entry]\nExec=/opt/goldticker\nHidden=true\n") << QString();
    QTest::newRow("turned off by the desktop (GNOME)")
        << QByteArray("[Desktop Entry]\nExec=/opt/goldticker\nX-GNOME-Autostart-enabled=false\n")
        << QString();
    QTest::newRow("Exec of another group ignored")
        << QByteArray("[Desktop Entry]\nExec=/opt/a\n[Desktop Action x]\nExec=/opt/b\n")
        << u"/opt/a"_s;
    QTest::newRow("an unclosed quote")
        << QByteArray("[Desktop Entry]\nExec=\"/opt/a\n") << QString();
    QTest::newRow("no Exec") << QByteArray("[Desktop Entry]\nType=Application\n") << QString();
}

void TestAutostart::entriesWrittenElsewhere()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, program);
    QVERIFY(QDir().mkpath(m_config->filePath(u"autostart"_s)));
    QFile file(entryPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(entry);
    file.close();
    QCOMPARE(Autostart::program(), program);
}

void TestAutostart::unwritableFolderFails()
{
    // The autostart folder's place is taken by a file: no entry can be written there.
    QFile blocker(m_config->filePath(u"autostart"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QCOMPARE(Autostart::enable(u"/opt/goldticker"_s), u"Unable to write to %1"_s.arg(entryPath()));
    QCOMPARE(Autostart::program(), QString());
}

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
