// The settings file replaced whole: several values land in one replacement, a write that fails
// leaves the old file as it was and says so, a copy left by a crash is never read, and a writer
// ended at random moments always leaves one whole set of values behind.
#include "builddir.h"
#include "platform/system/failure.h"
#include "settings/settings.h"
#include "settings/settingsfile.h"
#include "settingssets.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>

#ifdef Q_OS_LINUX
#include "tests/mounts.h"

#include <sys/inotify.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using Key = Settings::Key;

namespace {

const QByteArray oldFile
    = "; kept by hand\r\n[Look]\r\nOpacity=80\r\n[Alert]\r\nCnyAbove=600\r\n"_ba;

QString writerPath()
{
#ifdef Q_OS_WIN
    return builtFile(u"tests/settingswriter.exe"_s);
#else
    return builtFile(u"tests/settingswriter"_s);
#endif
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden,
                                  QDir::Name);
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void batchLandsAtItsCommit();
    void droppedBatchLeavesTheFile();
    void oneReplacementPerChange_data();
    void oneReplacementPerChange();
    void leftoverCopyIsRemovedUnread();

    void writeFailures_data();
    void writeFailures();

    void killedWriterLeavesOneWholeSet();
    void checkSeesATornFile();

private:
    // Ends the writer at \a runs random moments after its first write; the files' sets (0, 1,
    // or -1 for a torn one) and the names found beside the file.
    struct KillRun
    {
        int set = -1;
        bool copyLeft = false; ///< the unfinished write's copy beside the file
        QStringList leftovers; ///< after the next open
    };
    QList<KillRun> killWriter(const QString &command, int runs, bool stopAtTorn);

    bool m_ownMounts = false; ///< a mount namespace of the suite's own (Linux, as root)
    QTemporaryDir m_root;
};

void TestSettingsFile::initTestCase()
{
    QVERIFY(m_root.isValid());
#ifdef Q_OS_LINUX
    // Small file systems and read-only folders, seen by this process alone and gone with it.
    m_ownMounts = TestMounts::enterOwnNamespace();
#endif
}

// Until its commit, the writes of a batch are nowhere in the file; then all of them are, each
// as the private-profile functions place it.
void TestSettingsFile::batchLandsAtItsCommit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"GoldCfg.ini"_s);
    QVERIFY(writeAll(path, oldFile));
    SettingsFile file(path);
    {
        SettingsFile::Batch batch(file);
        file.writeString(u"Look"_s, u"Opacity"_s, u"55"_s);
        file.writeString(u"Look"_s, u"Theme"_s, u"Dark"_s);
        file.writeString(u"Proxy"_s, u"Mode"_s, u"None"_s);
        file.writeBool(u"Alert"_s, u"Repeat"_s, true);
        QCOMPARE(readAll(path), oldFile);
        QCOMPARE(file.readString(u"Look"_s, u"Opacity"_s, QString()), u"80"_s);
        batch.commit();
    }
    QCOMPARE(readAll(path),
             "; kept by hand\r\n[Look]\r\nOpacity=55\r\nTheme=Dark\r\n[Alert]\r\nCnyAbove=600\r\n"
             "Repeat=1\r\n[Proxy]\r\nMode=None\r\n"_ba);
    QCOMPARE(entries(dir.path()), QStringList {u"GoldCfg.ini"_s});
}

void TestSettingsFile::droppedBatchLeavesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"GoldCfg.ini"_s);
    QVERIFY(writeAll(path, oldFile));
    SettingsFile file(path);
    {
        SettingsFile::Batch batch(file);
        file.writeString(u"Look"_s, u"Opacity"_s, u"55"_s);
        file.writeString(u"Look"_s, u"Theme"_s, u"Dark"_s);
    }
    QCOMPARE(readAll(path), oldFile);
    QCOMPARE(entries(dir.path()), QStringList {u"GoldCfg.ini"_s});
    // The next write is one of its own again.
    file.writeString(u"Look"_s, u"Theme"_s, u"Light"_s);
    QCOMPARE(
        readAll(path),
        "; kept by hand\r\n[Look]\r\nOpacity=80\r\nTheme=Light\r\n[Alert]\r\nCnyAbove=600\r\n"_ba);
    QCOMPARE(file.readString(u"Look"_s, u"Theme"_s, QString()), u"Light"_s);
    QCOMPARE(file.readString(u"Look"_s, u"Opacity"_s, QString()), u"80"_s);
}

void TestSettingsFile::oneReplacementPerChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("several values set at once") << u"set"_s;
    QTest::newRow("the settings window's OK") << u"commitPreview"_s;
    QTest::newRow("the exit command") << u"saveForExit"_s;
}

// Counted where the system tells of it: each replacement renames a new file to the settings
// file's name.
void TestSettingsFile::oneReplacementPerChange()
{
#ifndef Q_OS_LINUX
    QSKIP("counted by inotify");
#else
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"GoldCfg.ini"_s);
    QVERIFY(writeAll(path, oldFile));
    Settings settings(path);
    settings.load();

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(),
                                IN_MOVED_TO | IN_CLOSE_WRITE)
            >= 0);
    if (change == u"set"_s) {
        settings.set({{Key::Opacity, 55},
                      {Key::Theme, u"Dark"_s},
                      {Key::LowKey, true},
                      {Key::CnyLabel, u"金"_s},
                      {Key::ProxyMode, u"None"_s}});
    } else if (change == u"commitPreview"_s) {
        settings.preview(Key::Opacity, 60);
        settings.preview(Key::StripSize, 150);
        settings.preview(Key::RiseRed, false);
        settings.preview(Key::BossKey, u"Ctrl+Alt+G"_s);
        settings.commitPreview();
    } else {
        settings.set(Key::StripLeft, 10); // at exit, as the next three
        settings.set(Key::StripTop, 20);
        settings.set(Key::StripEdges, u"T"_s);
        settings.saveForExit();
    }
    int replacements = 0;
    int writesInPlace = 0;
    alignas(inotify_event) char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(watch, buffer, sizeof buffer)) > 0) {
        for (char *at = buffer; at < buffer + got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            if (event->len > 0 && qstrcmp(event->name, "GoldCfg.ini") == 0)
                ++((event->mask & IN_MOVED_TO) ? replacements : writesInPlace);
            at += sizeof(inotify_event) + event->len;
        }
    }
    QCOMPARE(replacements, 1);
    QCOMPARE(writesInPlace, 0);
    Settings again(path);
    again.load();
    if (change == u"set"_s) {
        QCOMPARE(again.number(Key::Opacity), 55);
        QCOMPARE(again.text(Key::CnyLabel), u"金"_s);
    } else if (change == u"commitPreview"_s) {
        QCOMPARE(again.number(Key::StripSize), 150);
        QCOMPARE(again.text(Key::BossKey), u"Ctrl+Alt+G"_s);
    } else {
        QCOMPARE(again.number(Key::StripTop), 20);
        QCOMPARE(again.text(Key::StripEdges), u"T"_s);
    }
#endif
}

// A copy a crash left beside the file (here with other values) is not the settings, and the
// next open removes it.
void TestSettingsFile::leftoverCopyIsRemovedUnread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"GoldCfg.ini"_s);
    QVERIFY(writeAll(path, oldFile));
    QVERIFY(writeAll(path + u".new"_s, "[Look]\r\nOpacity=40\r\n"));
    QVERIFY(QFile::setPermissions(path + u".new"_s, QFile::ReadOwner)); // read-only, as it may be
    Settings settings(path);
    settings.load();
    QCOMPARE(settings.number(Key::Opacity), 80);
    QCOMPARE(entries(dir.path()), QStringList {u"GoldCfg.ini"_s});
    settings.set(Key::Theme, u"Dark"_s);
    QCOMPARE(readAll(path),
             oldFile.left(oldFile.indexOf("[Alert]")) + "Theme=Dark\r\n"
                 + oldFile.mid(oldFile.indexOf("[Alert]")));
    QCOMPARE(entries(dir.path()), QStringList {u"GoldCfg.ini"_s});
}

void TestSettingsFile::writeFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("read-only folder") << u"read-only"_s;
    QTest::newRow("file locked by another program") << u"locked"_s;
    QTest::newRow("disk full") << u"full"_s;
}

// The settings window's OK where the file cannot be replaced: the user is told, the old file
// stays byte for byte, nothing is left beside it, and once the fault is gone the same change
// is written.
void TestSettingsFile::writeFailures()
{
    QFETCH(QString, fault);
    const QString folder = m_root.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/GoldCfg.ini"_s;
    QVERIFY(writeAll(path, oldFile));

    std::function<void()> undo = [] {};
    const auto undoAtEnd = qScopeGuard([&] { undo(); });
    QStringList expectedEntries {u"GoldCfg.ini"_s};
    QProcess holder;
    if (fault == u"read-only"_s) {
#ifdef Q_OS_LINUX
        if (m_ownMounts) {
            undo = [folder] { TestMounts::unmount(folder); };
            QVERIFY(TestMounts::makeReadOnly(folder));
        }
#endif
        if (!m_ownMounts) {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            undo = [folder] {
                QFile::setPermissions(folder,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            };
        }
        if (QFile probe(folder + u"/probe"_s); probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP("the folder cannot be made read-only here (the system's administrator)");
        }
    } else if (fault == u"locked"_s) {
#ifndef Q_OS_WIN
        QSKIP("Linux has no locks another program must respect: a reader keeps the old file");
#endif
        holder.start(writerPath(), {u"hold"_s, path});
        QVERIFY2(holder.waitForReadyRead(20000), qPrintable(holder.errorString()));
        QCOMPARE(holder.readLine().trimmed(), "held"_ba);
        undo = [&holder] {
            holder.closeWriteChannel();
            holder.waitForFinished(20000);
        };
    } else {
#ifndef Q_OS_LINUX
        QSKIP("a small file system of the suite's own is made on Linux");
#else
        if (!m_ownMounts)
            QSKIP("needs a mount namespace of its own (run as root)");
        QVERIFY(TestMounts::mountSmallDisk(folder, 64 * 1024));
        undo = [folder] { TestMounts::unmount(folder); };
        QVERIFY(writeAll(path, oldFile));
        QVERIFY(TestMounts::fill(folder)); // the rest of it taken
        expectedEntries = QStringList {u"GoldCfg.ini"_s, u"filler"_s};
        const auto freeSpace = [folder] { QFile::remove(folder + u"/filler"_s); };
        undo = [freeSpace, folder] {
            freeSpace();
            TestMounts::unmount(folder);
        };
#endif
    }

    Settings settings(path);
    settings.load();
    settings.preview(Key::Opacity, 55);
    settings.preview(Key::Theme, u"Dark"_s);
    settings.preview(Key::CnyLabel, u"金价"_s);
    try {
        settings.commitPreview();
        QFAIL("the write must fail");
    } catch (const Failure &failure) {
        QCOMPARE(failure.message, u"Unable to write to "_s + path);
    }
    QCOMPARE(readAll(path), oldFile);
    QCOMPARE(entries(folder), expectedEntries);

    // The fault gone, the same change is written.
    if (fault == u"full"_s)
        QVERIFY(QFile::remove(folder + u"/filler"_s));
    else {
        undo();
        undo = [] {};
    }
    settings.commitPreview();
    Settings again(path);
    again.load();
    QCOMPARE(again.number(Key::Opacity), 55);
    QCOMPARE(again.text(Key::Theme), u"Dark"_s);
    QCOMPARE(again.text(Key::CnyLabel), u"金价"_s);
    QCOMPARE(again.text(Key::CnyAbove), u"600"_s);
}

QList<TestSettingsFile::KillRun> TestSettingsFile::killWriter(const QString &command, int runs,
                                                              bool stopAtTorn)
{
    const QList<QByteArray> expected = SettingsSets::expectedFiles();
    QList<KillRun> results;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"GoldCfg.ini"_s);
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(writerPath(), {command, path});
        if (!writer.waitForReadyRead(20000) || !writer.readLine().startsWith("written")) {
            qWarning("the writer did not write: %s", qPrintable(writer.errorString()));
            return {};
        }
        // A moment within the next few dozen writes.
        QThread::usleep(QRandomGenerator::global()->bounded(20000));
        writer.kill();
        writer.waitForFinished(20000);
        KillRun result;
        result.set = SettingsSets::wholeSet(readAll(path), expected);
        result.copyLeft = QFile::exists(path + u".new"_s);
        // The next start's open removes the copy an unfinished write left.
        {
            const SettingsFile again(path);
        }
        result.leftovers = entries(dir.path());
        result.leftovers.removeOne(u"GoldCfg.ini"_s);
        results.append(result);
        if (stopAtTorn && result.set < 0)
            break;
    }
    return results;
}

// 50 random moments: each time the file holds one set whole, and the next open leaves nothing
// beside it.
void TestSettingsFile::killedWriterLeavesOneWholeSet()
{
#ifdef Q_OS_WIN
    QSKIP("tools/windows/test.sh ends it with taskkill /F");
#else
    const QList<KillRun> runs = killWriter(u"write"_s, 50, false);
    QCOMPARE(runs.size(), 50);
    int counts[3] = {0, 0, 0}; // torn, A, B
    QStringList leftovers;
    int copiesLeft = 0;
    for (const KillRun &run : runs) {
        ++counts[run.set + 1];
        copiesLeft += run.copyLeft ? 1 : 0;
        leftovers += run.leftovers;
    }
    qInfo("50 kills: set A %d, set B %d, torn %d; a copy left beside the file %d times, after "
          "the next open %lld",
          counts[1], counts[2], counts[0], copiesLeft, qint64(leftovers.size()));
    QCOMPARE(counts[0], 0);
    QCOMPARE(leftovers, QStringList());
    // Ended at moments of both sets, not at one instant over and over.
    QVERIFY(counts[1] > 0);
    QVERIFY(counts[2] > 0);
#endif
}

// The check above can fail: with each value written on its own, an end between two of them
// leaves a mix of both sets, which it sees.
void TestSettingsFile::checkSeesATornFile()
{
#ifdef Q_OS_WIN
    QSKIP("tools/windows/test.sh ends it with taskkill /F");
#else
    const QList<KillRun> runs = killWriter(u"write-one-by-one"_s, 20, true);
    QVERIFY(!runs.isEmpty());
    QCOMPARE(runs.constLast().set, -1);
#endif
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
