// The tray icon and its menu: the items, start at login as the system keeps it, a program
// whose folder moved.
#include "platform/system/autostart.h"
#include "tests/windowfixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

using namespace Qt::StringLiterals;

class TestTray : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void trayMenu();
    void startAtLoginItem();
    void startAtLoginFailureLeavesItUnchecked();
    void startAtLoginFollowsMovedProgram();

private:
    QSystemTrayIcon *icon() const { return m_fx.trayPart<QSystemTrayIcon>(u"trayIcon"_s); }
    QMenu *menu() const { return m_fx.trayPart<QMenu>(u"trayMenu"_s); }
    QAction *action(const QString &name) const { return m_fx.trayPart<QAction>(name); }

    WindowFixture m_fx;
};

void TestTray::init()
{
    m_fx.setUp();
    m_fx.startProgram();
}

void TestTray::cleanup()
{
    m_fx.tearDown();
}

void TestTray::trayMenu()
{
    QCOMPARE(icon()->toolTip(), u"Velmora宝 R666"_s);
    QCOMPARE(icon()->contextMenu(), menu());
    QVERIFY(!icon()->icon().isNull());
    const QList<QAction *> items = menu()->actions();
    QCOMPARE(items.size(), 9);
    QCOMPARE(items[0]->text(), u"设置…"_s);
    QCOMPARE(items[1]->text(), u"关于我们"_s);
    QCOMPARE(items[2]->text(), u"开机自动运行"_s);
    QVERIFY(items[2]->isCheckable());
    QCOMPARE(items[3]->text(), u"价格提醒…"_s);
    QCOMPARE(items[4]->text(), u"行情图表…"_s);
    QCOMPARE(items[5]->text(), u"隐藏"_s);
    QCOMPARE(items[6]->text(), u"鼠标穿透"_s);
    QVERIFY(items[6]->isCheckable());
    QVERIFY(!items[6]->isChecked());
    QVERIFY(items[7]->isSeparator());
    QCOMPARE(items[8]->text(), u"关闭程序"_s);
    QCOMPARE(items[0], action(u"settingsAction"_s));
    QCOMPARE(items[1], action(u"aboutAction"_s));
    QCOMPARE(items[2], action(u"startAtLoginAction"_s));
    QCOMPARE(items[3], action(u"alertsAction"_s));
    QCOMPARE(items[4], action(u"chartAction"_s));
    QCOMPARE(items[5], action(u"hideAction"_s));
    QCOMPARE(items[6], action(u"clickThroughAction"_s));
    QCOMPARE(items[8], action(u"exitAction"_s));
}

// The item shows the system's own state, and choosing it writes or removes the entry.
// The desktop's autostart file, or on Windows the Run key's value (which names no file).
static bool autostartEntryExists(const QString &file)
{
#ifdef Q_OS_WIN
    Q_UNUSED(file);
    return !Autostart::program().isEmpty();
#else
    return QFile::exists(file);
#endif
}

void TestTray::startAtLoginItem()
{
    const QString entry = m_fx.path(u"config/autostart/goldticker.desktop"_s);
    QVERIFY(!action(u"startAtLoginAction"_s)->isChecked());
    action(u"startAtLoginAction"_s)->trigger();
    QVERIFY(action(u"startAtLoginAction"_s)->isChecked());
    QCOMPARE(Autostart::program(), QCoreApplication::applicationFilePath());
    QVERIFY(autostartEntryExists(entry));
    action(u"startAtLoginAction"_s)->trigger();
    QVERIFY(!action(u"startAtLoginAction"_s)->isChecked());
    QVERIFY(!autostartEntryExists(entry));
    // Changed behind the program's back, the item follows when the menu opens.
    QCOMPARE(Autostart::enable(u"/opt/goldticker"_s), QString());
    Q_EMIT menu()->aboutToShow();
    QVERIFY(action(u"startAtLoginAction"_s)->isChecked());
    QVERIFY(m_fx.boxes.isEmpty());
}

void TestTray::startAtLoginFailureLeavesItUnchecked()
{
#ifdef Q_OS_WIN
    QSKIP("the Run key of the registry has no folder that a file could block");
#endif
    // A file where the autostart folder should be: the entry cannot be written.
    QVERIFY(QDir().mkpath(m_fx.path(u"config"_s)));
    QFile blocker(m_fx.path(u"config/autostart"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    action(u"startAtLoginAction"_s)->trigger();
    QVERIFY(!action(u"startAtLoginAction"_s)->isChecked());
    QCOMPARE(m_fx.boxes, QStringList {u"Unable to write to %1."_s.arg(Autostart::location())});
}

// The program's folder was moved: at the next start the entry names where it is now.
void TestTray::startAtLoginFollowsMovedProgram()
{
    QCOMPARE(Autostart::enable(u"/old/place/goldticker"_s), QString());
    m_fx.startProgram();
    QCOMPARE(Autostart::program(), QCoreApplication::applicationFilePath());
    QVERIFY(action(u"startAtLoginAction"_s)->isChecked());
    QVERIFY(m_fx.boxes.isEmpty());
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
