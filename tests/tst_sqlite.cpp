// SQLite as the program links it, Debian's on either system (tools/windows/deps.sh builds it for
// Windows from the same source package): its version and the options that change what SQL does,
// and a database in write-ahead logging in a folder named like the users' own folders.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

class TestSqlite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void version();
    void compileOption_data();
    void compileOption();
    void walInUserFolder();
};

namespace {

// Closes the connection at the end of its scope.
struct Connection
{
    sqlite3 *handle = nullptr;
    ~Connection() { sqlite3_close_v2(handle); }
};

// Runs the statements; returns each result row's columns joined by '|', or one line
// "error: ..." that a comparison shows in full.
QStringList run(sqlite3 *db, const char *sql)
{
    QStringList rows;
    char *error = nullptr;
    const auto collect = [](void *out, int columns, char **values, char **) {
        QStringList cells;
        for (int i = 0; i < columns; ++i)
            cells << (values[i] ? QString::fromUtf8(values[i]) : u"NULL"_s);
        static_cast<QStringList *>(out)->append(cells.join(u'|'));
        return 0;
    };
    if (sqlite3_exec(db, sql, collect, &rows, &error) != SQLITE_OK) {
        rows = {u"error: "_s + QString::fromUtf8(error)};
        sqlite3_free(error);
    }
    return rows;
}

} // namespace

void TestSqlite::version()
{
    // Debian 12's, and the library the header came with.
    QCOMPARE(QByteArray(sqlite3_libversion()), QByteArray("3.40.1"));
    QCOMPARE(QByteArray(sqlite3_libversion()), QByteArray(SQLITE_VERSION));
    QCOMPARE(QByteArray(sqlite3_sourceid()), QByteArray(SQLITE_SOURCE_ID));
    QCOMPARE(sqlite3_threadsafe(), 1);
}

void TestSqlite::compileOption_data()
{
    QTest::addColumn<QByteArray>("option");

    // Connections shared between threads are serialised.
    QTest::newRow("threadsafe") << "THREADSAFE=1"_ba;
    // Pruned quotes are overwritten, not left in free pages.
    QTest::newRow("secure delete") << "SECURE_DELETE"_ba;
    QTest::newRow("URI file names") << "USE_URI"_ba;
    QTest::newRow("DELETE ... LIMIT") << "ENABLE_UPDATE_DELETE_LIMIT"_ba;
    QTest::newRow("LIKE and blobs") << "LIKE_DOESNT_MATCH_BLOBS"_ba;
    QTest::newRow("variables") << "MAX_VARIABLE_NUMBER=250000"_ba;
    QTest::newRow("temporary store") << "TEMP_STORE=1"_ba;
    QTest::newRow("math functions") << "ENABLE_MATH_FUNCTIONS"_ba;
    // Set by one of Debian's patches, not by a compiler option: its source, patched.
    QTest::newRow("Debian's page size patch") << "MAX_DEFAULT_PAGE_SIZE=32768"_ba;
}

void TestSqlite::compileOption()
{
    QFETCH(QByteArray, option);
    QVERIFY2(sqlite3_compileoption_used(option.constData()), option.constData());
}

void TestSqlite::walInUserFolder()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString folder = temp.filePath(u"金价 用户"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/GoldHistory.db"_s;
    // UTF-8 on every system; on Windows SQLite hands it to the wide file functions.
    const QByteArray name = QDir::toNativeSeparators(path).toUtf8();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

    {
        Connection writer;
        QCOMPARE(sqlite3_open_v2(name.constData(), &writer.handle, flags, nullptr), SQLITE_OK);
        QCOMPARE(run(writer.handle, "PRAGMA journal_mode=WAL"), QStringList {u"wal"_s});
        QCOMPARE(run(writer.handle,
                     "CREATE TABLE quote(time INTEGER PRIMARY KEY, market TEXT, price REAL);"
                     "BEGIN;"
                     "INSERT INTO quote VALUES(1, '人民币', 456.78);"
                     "INSERT INTO quote VALUES(2, 'USD', 2034.5);"
                     "COMMIT"),
                 QStringList());
        // The database and its log under the folder's real name, not one mangled through a
        // code page.
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(QFileInfo::exists(path + u"-wal"_s));

        // A reader is not held up by a write under way, and sees what was committed before it.
        Connection reader;
        QCOMPARE(sqlite3_open_v2(name.constData(), &reader.handle, SQLITE_OPEN_READONLY, nullptr),
                 SQLITE_OK);
        QCOMPARE(
            run(writer.handle, "BEGIN IMMEDIATE; INSERT INTO quote VALUES(3, '人民币', 457.1)"),
            QStringList());
        QCOMPARE(run(reader.handle, "SELECT count(*) FROM quote"), QStringList {u"2"_s});
        QCOMPARE(run(writer.handle, "COMMIT"), QStringList());
        QCOMPARE(run(reader.handle, "SELECT count(*) FROM quote"), QStringList {u"3"_s});
    }
    // The last connection's close folded the log into the database.
    QVERIFY(!QFileInfo::exists(path + u"-wal"_s));

    // Opened again: still in write-ahead logging, every row as written.
    Connection again;
    QCOMPARE(sqlite3_open_v2(name.constData(), &again.handle, flags, nullptr), SQLITE_OK);
    QCOMPARE(run(again.handle, "PRAGMA journal_mode"), QStringList {u"wal"_s});
    const QStringList rows {u"1|人民币|456.78"_s, u"2|USD|2034.5"_s, u"3|人民币|457.1"_s};
    QCOMPARE(run(again.handle, "SELECT time, market, price FROM quote ORDER BY time"), rows);
}

QTEST_GUILESS_MAIN(TestSqlite)
#include "tst_sqlite.moc"
