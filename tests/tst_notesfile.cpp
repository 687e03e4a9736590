// The notes file's rules without a window: what a start-up read finds, and when a save may
// write over the file and when the file is kept aside first.
#include "platform/system/failure.h"
#include "platform/system/system.h"
#include "portal/core/notescodec.h"
#include "portal/core/notesfile.h"
#include "tests/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <new>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(NotesFile::Found)

namespace {

// A code page whose decoding runs out of memory, as a very large file can make it.
QString decodeOutOfMemory(QByteArrayView)
{
    throw std::bad_alloc();
}

} // namespace

class TestNotesFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void loadAndSave_data();
    void loadAndSave();
    void loadThatDidNotFinishKeepsTheFile();
    void fileNeverReadIsKept();
    void keptAsideUnderAFreeName();
    void largeFileNotRead();
    void pipeIsNoNotesFile();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestNotesFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestNotesFile::loadAndSave_data()
{
    QTest::addColumn<QByteArray>("file"); // a null array: no file at all
    QTest::addColumn<NotesFile::Found>("found");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keptAside");

    QTest::newRow("no file: the panel keeps its text, the save writes")
        << QByteArray() << NotesFile::Found::Nothing << QString() << false;
    QTest::newRow("the whole text: written over")
        << QByteArray("plan\nstop") << NotesFile::Found::Text << u"plan\r\nstop"_s << false;
    QTest::newRow("an empty file: written over")
        << QByteArray("") << NotesFile::Found::Text << QString() << false;
    QTest::newRow("bytes that do not decode: kept aside")
        << QByteArray("\xEF\xBB\xBF"
                      "keep \xFF this")
        << NotesFile::Found::Undecodable << u"keep \uFFFD this"_s << true;
}

void TestNotesFile::loadAndSave()
{
    QFETCH(QByteArray, file);
    QFETCH(NotesFile::Found, found);
    QFETCH(QString, text);
    QFETCH(bool, keptAside);

    const QString notes = path(u"tarvo.txt"_s);
    if (!file.isNull())
        QVERIFY(writeAll(notes, file));
    NotesFile notesFile(notes);
    const NotesFile::Loaded loaded = notesFile.load();
    QCOMPARE(loaded.found, found);
    QCOMPARE(loaded.text, text);
    QCOMPARE(loaded.message.isEmpty(), found != NotesFile::Found::Undecodable);

    const QString keptAs = notesFile.save(u"typed"_s);
    QCOMPARE(readAll(notes), QByteArray("typed"));
    QCOMPARE(keptAs.isEmpty(), !keptAside);
    if (keptAside) {
        QCOMPARE(keptAs, path(u"tarvo.unread.txt"_s));
        QCOMPARE(readAll(keptAs), file);
    }
    // The next save writes over what the first one wrote.
    QVERIFY(notesFile.save(u"again"_s).isEmpty());
    QCOMPARE(readAll(notes), QByteArray("again"));
}

void TestNotesFile::loadThatDidNotFinishKeepsTheFile()
{
    const QString notes = path(u"tarvo.txt"_s);
    QVERIFY(writeAll(notes, "years of notes"));
    NotesFile notesFile(notes);
    const TextEncoding::CodePage failing {&decodeOutOfMemory, &System::toAnsi};
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, notesFile.load(failing));

    // The panel never got the file's text: saving it must not cost the file.
    QCOMPARE(notesFile.save(u"designed text"_s), path(u"tarvo.unread.txt"_s));
    QCOMPARE(readAll(path(u"tarvo.unread.txt"_s)), QByteArray("years of notes"));
    QCOMPARE(readAll(notes), QByteArray("designed text"));
}

void TestNotesFile::fileNeverReadIsKept()
{
    // The window's creation failed before the notes were read; the file is still there.
    const QString notes = path(u"tarvo.txt"_s);
    QVERIFY(writeAll(notes, "years of notes"));
    NotesFile notesFile(notes);
    QCOMPARE(notesFile.save(u"designed text"_s), path(u"tarvo.unread.txt"_s));
    QCOMPARE(readAll(path(u"tarvo.unread.txt"_s)), QByteArray("years of notes"));

    // Without a file to lose, the save simply writes.
    QVERIFY(QFile::remove(notes));
    NotesFile fresh(notes);
    QVERIFY(fresh.save(u"first notes"_s).isEmpty());
    QCOMPARE(readAll(notes), QByteArray("first notes"));
}

void TestNotesFile::keptAsideUnderAFreeName()
{
    QVERIFY(writeAll(path(u"tarvo.unread.txt"_s), "older"));
    QVERIFY(writeAll(path(u"tarvo.unread-2.txt"_s), "old"));
    QVERIFY(writeAll(path(u"tarvo.txt"_s), "\xEF\xBB\xBF\xFF"));
    NotesFile notesFile(path(u"tarvo.txt"_s));
    QCOMPARE(notesFile.load().found, NotesFile::Found::Undecodable);
    QCOMPARE(notesFile.save(u"new"_s), path(u"tarvo.unread-3.txt"_s));
    QCOMPARE(readAll(path(u"tarvo.unread.txt"_s)), QByteArray("older"));
    QCOMPARE(readAll(path(u"tarvo.unread-2.txt"_s)), QByteArray("old"));
    QCOMPARE(readAll(path(u"tarvo.unread-3.txt"_s)), QByteArray("\xEF\xBB\xBF\xFF"));
}

void TestNotesFile::largeFileNotRead()
{
    // Four gigabytes that take no disk: reading them would take minutes and all memory.
    const QString notes = path(u"tarvo.txt"_s);
    {
        QFile file(notes);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64(4) * 1024 * 1024 * 1024));
    }
    NotesFile notesFile(notes);
    const NotesFile::Loaded loaded = notesFile.load();
    QCOMPARE(loaded.found, NotesFile::Found::Unreadable);
    QCOMPARE(loaded.message,
             u"Cannot open file \"%1\". %2"_s.arg(
                 notes, System::errorText(System::fileTooLargeErrorCode())));

    // Set aside whole by its name, not copied.
    QCOMPARE(notesFile.save(u"designed text"_s), path(u"tarvo.unread.txt"_s));
    QCOMPARE(QFileInfo(path(u"tarvo.unread.txt"_s)).size(), qint64(4) * 1024 * 1024 * 1024);
    QCOMPARE(readAll(notes), QByteArray("designed text"));

    // Exactly the largest size is still read.
    QVERIFY(writeAll(notes, QByteArray(NotesFile::MaxSize, 'n')));
    NotesFile largest(notes);
    QCOMPARE(largest.load().text.size(), NotesFile::MaxSize);
}

void TestNotesFile::pipeIsNoNotesFile()
{
#ifdef Q_OS_WIN
    QSKIP("named pipes of the file system are POSIX's");
#else
    // Opening a pipe for reading would wait for a writer for ever.
    const QString notes = path(u"tarvo.txt"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(notes).constData(), 0600), 0);
    NotesFile notesFile(notes);
    QCOMPARE(notesFile.load().found, NotesFile::Found::Nothing);
#endif
}

QTEST_GUILESS_MAIN(TestNotesFile)
#include "tst_notesfile.moc"
