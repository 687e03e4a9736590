// The quote record: every tick back after a restart, a writer killed at random moments loses at
// most its last tick or two, a file that is not a record of ours is set aside and told once,
// old ticks are pruned, and neither a read-only folder, a full disk nor a second copy on the
// same file stops the quotes or spoils the file.
#include "builddir.h"
#include "recordticks.h"
#include "testfiles.h"
#include "ticker/core/quoterecord.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <functional>
#include <limits>

#ifdef Q_OS_LINUX
#include "tests/mounts.h"
#endif

using namespace Qt::StringLiterals;
using RecordTicks::tick;

namespace {

constexpr qint64 kDayMs = qint64(24) * 60 * 60 * 1000;

QList<RecordedTick> everything(const QuoteRecord &record)
{
    return record.ticks(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

QList<RecordedTick> ticksFrom(int first, int count, qint64 startMs = RecordTicks::firstMs)
{
    QList<RecordedTick> ticks;
    for (int n = first; n < first + count; ++n)
        ticks << tick(n, startMs);
    return ticks;
}

QByteArray sqlitePath(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

// The answer of one statement on the file, read as sqlite3 reads it; "<error ...>" otherwise.
QString askFile(const QString &path, const char *sql, int flags = SQLITE_OPEN_READONLY)
{
    sqlite3 *db = nullptr;
    QString answer;
    if (sqlite3_open_v2(sqlitePath(path).constData(), &db, flags, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            answer = QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        else
            answer = u"<error %1>"_s.arg(QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return answer;
}

bool runSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    const bool ok = sqlite3_open(sqlitePath(path).constData(), &db) == SQLITE_OK
        && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString writerPath()
{
#ifdef Q_OS_WIN
    return builtFile(u"tests/recordwriter.exe"_s);
#else
    return builtFile(u"tests/recordwriter"_s);
#endif
}

// A record opened as the next start opens it: once a read has answered, whatever it had to
// say at the opening has been told.
struct Opened
{
    explicit Opened(const QString &path)
        : record(path)
        , problems(&record, &QuoteRecord::problem)
    {
        all = everything(record);
        QCoreApplication::processEvents();
    }
    QuoteRecord record;
    QSignalSpy problems;
    QList<RecordedTick> all;
};

} // namespace

class TestQuoteRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void everyTickBackAfterRestart();
    void nearestTickWithTheQuote_data();
    void nearestTickWithTheQuote();
    void killedWriterLosesAtMostTheLastTicks();
    void unusableFileIsSetAside_data();
    void unusableFileIsSetAside();
    void oldTicksArePruned_data();
    void oldTicksArePruned();
    void unwritableFolderKeepsTheQuotes_data();
    void unwritableFolderKeepsTheQuotes();
    void twoCopiesOnOneFile();

private:
    bool m_ownMounts = false; ///< a mount namespace of the suite's own (Linux, as root)
};

void TestQuoteRecord::initTestCase()
{
#ifdef Q_OS_LINUX
    // Small file systems and read-only folders, seen by this process alone and gone with it.
    m_ownMounts = TestMounts::enterOwnNamespace();
#endif
}

// Reads see each tick as soon as it is added, before the file has it; after the record is
// closed and opened again every tick is there, the empty fields empty, and nothing was told.
void TestQuoteRecord::everyTickBackAfterRestart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"GoldHistory.db"_s);
    const QList<RecordedTick> added = ticksFrom(0, 1500);
    {
        QuoteRecord record(path);
        QSignalSpy problems(&record, &QuoteRecord::problem);
        for (qsizetype i = 0; i < added.size(); ++i) {
            record.add(added[i]);
            if (i % 100 == 0)
                QCOMPARE(everything(record), added.mid(0, i + 1));
        }
        QCOMPARE(record.ticks(added[10].atMs, added[20].atMs), added.mid(10, 10));
        QCoreApplication::processEvents();
        QCOMPARE(problems.count(), 0);
    }
    // Closed cleanly: the log is folded into the file.
    QCOMPARE(entries(dir.path()), QStringList {u"GoldHistory.db"_s});
    QCOMPARE(askFile(path, "PRAGMA user_version"), u"1"_s);
    QCOMPARE(askFile(path, "SELECT count(*) FROM ticks"), u"1500"_s);

    Opened again(path);
    QCOMPARE(again.all, added);
    QCOMPARE(again.problems.count(), 0);
    // Goes on where it was.
    again.record.add(tick(1500));
    QCOMPARE(everything(again.record).size(), 1501);
}

void TestQuoteRecord::nearestTickWithTheQuote_data()
{
    QTest::addColumn<bool>("last"); // lastBefore(), else firstFrom()
    QTest::addColumn<AlertQuote>("quote");
    QTest::addColumn<int>("at"); // the tick whose time is asked for
    QTest::addColumn<int>("expected"); // -1: none
    // Ticks 0..29 are in the file, 30..39 only queued; tick 3 and 10 lack renminbi gold, 5 and
    // 16 the dollar's (recordticks.h).
    QTest::newRow("last before: the one before") << true << AlertQuote::CnyGold << 8 << 7;
    QTest::newRow("last before skips a tick without it") << true << AlertQuote::CnyGold << 4 << 2;
    QTest::newRow("last before, the dollar's") << true << AlertQuote::UsdGold << 6 << 4;
    QTest::newRow("nothing before the first") << true << AlertQuote::CnyGold << 0 << -1;
    QTest::newRow("last before, from the queue") << true << AlertQuote::UsdGold << 36 << 35;
    QTest::newRow("last before, long after") << true << AlertQuote::CnyGold << 5000 << 39;
    QTest::newRow("first from: the one itself") << false << AlertQuote::CnyGold << 7 << 7;
    QTest::newRow("first from skips a tick without it") << false << AlertQuote::CnyGold << 3 << 4;
    QTest::newRow("first from, the dollar's") << false << AlertQuote::UsdGold << 16 << 17;
    QTest::newRow("first from, long before") << false << AlertQuote::UsdGold << -100 << 0;
    QTest::newRow("first from, into the queue") << false << AlertQuote::CnyGold << 31 << 32;
    QTest::newRow("nothing from past the last") << false << AlertQuote::CnyGold << 40 << -1;
}

void TestQuoteRecord::nearestTickWithTheQuote()
{
    QFETCH(bool, last);
    QFETCH(AlertQuote, quote);
    QFETCH(int, at);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"GoldHistory.db"_s);
    {
        QuoteRecord record(path);
        for (const RecordedTick &t : ticksFrom(0, 30))
            record.add(t);
    }
    QuoteRecord record(path);
    for (const RecordedTick &t : ticksFrom(30, 10))
        record.add(t);
    const qint64 atMs = tick(at).atMs;
    const std::optional<RecordedTick> found
        = last ? record.lastBefore(quote, atMs) : record.firstFrom(quote, atMs);
    if (expected < 0) {
        QCOMPARE(found, std::nullopt);
    } else {
        QVERIFY(found);
        QCOMPARE(*found, tick(expected));
        QVERIFY(found->value(quote));
    }
}

// 20 random moments: each time the file opens as it is, whole, and holds every tick up to one
// or two before the last the writer added, with nothing missing in between.
void TestQuoteRecord::killedWriterLosesAtMostTheLastTicks()
{
#ifdef Q_OS_WIN
    QSKIP("tools/windows/test.sh ends it with taskkill /F");
#else
    QList<int> lost;
    for (int run = 0; run < 20; ++run) {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"GoldHistory.db"_s);
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(writerPath(), {u"write"_s, path, u"0"_s, u"0"_s});
        QVERIFY2(writer.waitForReadyRead(20000), qPrintable(writer.errorString()));
        // Once the record is open and writing (a loaded machine can take longer to open it than
        // the writer takes to add dozens of ticks), a moment within the next few dozen ticks.
        QTRY_VERIFY_WITH_TIMEOUT(
            askFile(path, "SELECT count(*) FROM ticks", SQLITE_OPEN_READWRITE).toInt() > 0, 20000);
        QThread::usleep(QRandomGenerator::global()->bounded(300000));
        writer.kill();
        QVERIFY(writer.waitForFinished(20000));
        const QList<QByteArray> lines = writer.readAllStandardOutput().trimmed().split('\n');
        QVERIFY(lines.last().startsWith("added "));
        const int lastAdded = lines.last().mid(6).toInt();

        // Asked as the program's next start asks it: after a kill the log's index may have to be
        // made anew, which a connection that cannot write is refused.
        QCOMPARE(askFile(path, "PRAGMA integrity_check", SQLITE_OPEN_READWRITE), u"ok"_s);
        Opened again(path);
        QCOMPARE(again.problems.count(), 0);
        const auto kept = int(again.all.size());
        QCOMPARE(again.all, ticksFrom(0, kept));
        QVERIFY2(kept >= lastAdded - 1,
                 qPrintable(u"added up to %1, kept %2"_s.arg(lastAdded).arg(kept)));
        lost << lastAdded + 1 - kept;
    }
    qInfo() << "ticks lost at each kill:" << lost;
#endif
}

void TestQuoteRecord::unusableFileIsSetAside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("asideName");
    QTest::newRow("random bytes") << u"random"_s << u"GoldHistory.damaged.db"_s;
    QTest::newRow("a record cut short") << u"truncated"_s << u"GoldHistory.damaged.db"_s;
    QTest::newRow("a record written over inside")
        << u"overwritten"_s << u"GoldHistory.damaged.db"_s;
    QTest::newRow("another program's database") << u"foreign"_s << u"GoldHistory.foreign.db"_s;
    QTest::newRow("a record of a newer version") << u"newer"_s << u"GoldHistory.newer.db"_s;
    QTest::newRow("the name taken already") << u"taken"_s << u"GoldHistory.damaged-3.db"_s;
}

// The file is kept byte for byte under a name of its own, never over another; the user is told
// once, and the new record takes the quotes from then on, as the next start finds them.
void TestQuoteRecord::unusableFileIsSetAside()
{
    QFETCH(QString, kind);
    QFETCH(QString, asideName);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"GoldHistory.db"_s);
    QStringList expectedEntries {u"GoldHistory.db"_s, asideName};
    if (kind == u"random"_s || kind == u"taken"_s) {
        QByteArray bytes(6000, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
        QVERIFY(writeAll(path, bytes));
        if (kind == u"taken"_s) {
            QVERIFY(writeAll(dir.filePath(u"GoldHistory.damaged.db"_s), "earlier"));
            QVERIFY(writeAll(dir.filePath(u"GoldHistory.damaged-2.db-wal"_s), "earlier log"));
            expectedEntries << u"GoldHistory.damaged.db"_s << u"GoldHistory.damaged-2.db-wal"_s;
        }
    } else if (kind == u"truncated"_s || kind == u"overwritten"_s) {
        {
            QuoteRecord record(path);
            for (const RecordedTick &t : ticksFrom(0, 20000))
                record.add(t);
        }
        QFile file(path);
        QVERIFY(file.size() > 200000);
        if (kind == u"truncated"_s) {
            QVERIFY(file.resize(file.size() / 2));
        } else {
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(file.size() / 2));
            QCOMPARE(file.write(QByteArray(8192, '\xA5')), 8192);
        }
    } else if (kind == u"foreign"_s) {
        QVERIFY(runSql(path,
                       "CREATE TABLE notes (title TEXT, body TEXT);"
                       "INSERT INTO notes VALUES ('a', 'b');"));
    } else {
        QVERIFY(runSql(path,
                       "CREATE TABLE ticks (at_ms INTEGER PRIMARY KEY, cny REAL, usd REAL);"
                       "PRAGMA user_version = 2;"));
    }
    expectedEntries.sort();
    const QByteArray before = readAll(path);

    {
        // Added while the file is looked into: they go to the new record all the same.
        QuoteRecord record(path);
        QSignalSpy problems(&record, &QuoteRecord::problem);
        for (const RecordedTick &t : ticksFrom(0, 10))
            record.add(t);
        QTRY_COMPARE(problems.count(), 1);
        const QString message = problems.at(0).at(0).toString();
        QVERIFY2(message.contains(asideName), qPrintable(message));
        for (const RecordedTick &t : ticksFrom(10, 10))
            record.add(t);
        QCOMPARE(everything(record), ticksFrom(0, 20));
        QCOMPARE(readAll(dir.filePath(asideName)), before);
        QCoreApplication::processEvents();
        QCOMPARE(problems.count(), 1);
    }
    QCOMPARE(entries(dir.path()), expectedEntries);
    Opened again(path);
    QCOMPARE(again.all, ticksFrom(0, 20));
    QCOMPARE(again.problems.count(), 0);
}

void TestQuoteRecord::oldTicksArePruned_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<QList<int>>("keptAges"); // of the ages 40, 31, 29, 2 and 0 days
    QTest::newRow("30 days") << 30 << QList<int> {29, 2, 0};
    QTest::newRow("a day") << 1 << QList<int> {0};
    QTest::newRow("0 keeps everything") << 0 << QList<int> {40, 31, 29, 2, 0};
}

// The next start prunes what the days kept leave out, at once and for good; a tick of an old
// time added then goes the same way.
void TestQuoteRecord::oldTicksArePruned()
{
    QFETCH(int, days);
    QFETCH(QList<int>, keptAges);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"GoldHistory.db"_s);
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    const auto aged = [nowMs](const QList<int> &ages) {
        QList<RecordedTick> ticks;
        for (const int age : ages) {
            // An hour younger than the age: clear of the cut while the test runs.
            ticks << tick(age, nowMs - age * kDayMs + 3600 * 1000);
        }
        return ticks;
    };
    {
        QuoteRecord record(path);
        for (const RecordedTick &t : aged({40, 31, 29, 2}))
            record.add(t);
    }
    {
        QuoteRecord record(path);
        record.setKeepDays(days);
        record.add(aged({0}).first());
        // Recorded after the prune had begun: old by the same rule.
        record.add(aged({50}).first());
        QList<int> expectedAges = keptAges;
        if (days == 0)
            expectedAges.prepend(50);
        QTRY_COMPARE(everything(record), aged(expectedAges));
    }
    Opened again(path);
    QCOMPARE(again.all, aged(days == 0 ? QList<int> {50} + keptAges : keptAges));
}

void TestQuoteRecord::unwritableFolderKeepsTheQuotes_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("earlier"); // ticks the folder held before
    QTest::newRow("read-only folder") << u"read-only"_s << 0;
    QTest::newRow("read-only folder holding a record") << u"read-only"_s << 30;
    QTest::newRow("full disk") << u"full"_s << 0;
    QTest::newRow("disk filled while recording") << u"fills"_s << 30;
}

// Every tick added is read back for the rest of the run, the earlier runs' among them; the user
// is told once that the record is not written.
void TestQuoteRecord::unwritableFolderKeepsTheQuotes()
{
    QFETCH(QString, fault);
    QFETCH(int, earlier);
#ifndef Q_OS_LINUX
    Q_UNUSED(fault)
    Q_UNUSED(earlier)
    QSKIP("read-only folders and small file systems of the suite's own are made on Linux");
#else
    if (!m_ownMounts)
        QSKIP("needs a mount namespace of its own (run as root)");
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"folder"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/GoldHistory.db"_s;
    std::function<void()> undo = [] {};
    const auto undoAtEnd = qScopeGuard([&] { undo(); });
    if (fault != u"read-only"_s) {
        QVERIFY(TestMounts::mountSmallDisk(folder, 256 * 1024));
        undo = [folder] { TestMounts::unmount(folder); };
    }
    if (earlier > 0 && fault == u"read-only"_s) {
        QuoteRecord record(path);
        for (const RecordedTick &t : ticksFrom(0, earlier))
            record.add(t);
    }
    if (fault == u"read-only"_s) {
        undo = [folder] { TestMounts::unmount(folder); };
        QVERIFY(TestMounts::makeReadOnly(folder));
    } else if (fault == u"full"_s) {
        QVERIFY(TestMounts::fill(folder));
    }

    QuoteRecord record(path);
    QSignalSpy problems(&record, &QuoteRecord::problem);
    if (fault == u"fills"_s) {
        for (const RecordedTick &t : ticksFrom(0, earlier))
            record.add(t);
        QTRY_COMPARE(askFile(path, "SELECT count(*) FROM ticks"), QString::number(earlier));
        QVERIFY(TestMounts::fill(folder));
    }
    for (int n = earlier; n < earlier + 50; ++n) {
        record.add(tick(n));
        QCOMPARE(record.ticks(tick(n).atMs, tick(n).atMs + 1), QList<RecordedTick> {tick(n)});
    }
    QTRY_COMPARE(problems.count(), 1);
    const QString message = problems.at(0).at(0).toString();
    QVERIFY2(message.startsWith(u"Unable to write to "_s + QDir::toNativeSeparators(path)),
             qPrintable(message));
    for (int n = earlier + 50; n < earlier + 100; ++n)
        record.add(tick(n));
    QCOMPARE(everything(record), ticksFrom(0, earlier + 100));
    QCoreApplication::processEvents();
    QCOMPARE(problems.count(), 1);
#endif
}

// Two programs writing one file at once, the first of them making it: each one's ticks are
// all there, and the file is whole.
void TestQuoteRecord::twoCopiesOnOneFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"GoldHistory.db"_s);
    QProcess first;
    QProcess second;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(writerPath(), {u"write"_s, path, u"0"_s, u"400"_s});
    second.start(writerPath(), {u"write"_s, path, u"100000"_s, u"400"_s});
    for (QProcess *writer : {&first, &second}) {
        QVERIFY(writer->waitForFinished(60000));
        QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer->exitCode(), 0);
    }
    QCOMPARE(askFile(path, "PRAGMA integrity_check"), u"ok"_s);
    Opened opened(path);
    QCOMPARE(opened.problems.count(), 0);
    QCOMPARE(opened.all, ticksFrom(0, 400) + ticksFrom(100000, 400));
}

QTEST_GUILESS_MAIN(TestQuoteRecord)
#include "tst_quoterecord.moc"
