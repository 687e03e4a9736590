// The settings file: reading and editing its text, and SettingsFile on real files.
#include "platform/system/failure.h"
#include "platform/system/profiletext.h"
#include "platform/system/system.h"
#include "settings/settingsfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

// The system's ANSI code page, as the settings-file functions use it.
static const TextEncoding::CodePage ansi {&System::fromAnsi, &System::toAnsi};

namespace {

QByteArray utf16(const QString &text, bool littleEndian)
{
    // The mark comes first in the byte order of the text, as the reader tells the encoding by it.
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        // Each 16-bit unit is split by hand, so the result does not depend on the machine's own
        // byte order. 金 is 0x91D1 and becomes D1 91 in little endian and 91 D1 in big endian.
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        if (littleEndian)
            bytes.append(low).append(high);
        else
            bytes.append(high).append(low);
    }
    return bytes;
}

QByteArray utf16le(const QString &text)
{
    return utf16(text, true);
}
QByteArray utf16be(const QString &text)
{
    return utf16(text, false);
}
QByteArray utf8WithMark(const QString &text)
{
    return "\xEF\xBB\xBF" + text.toUtf8();
}

// A file that cannot be opened gives the same empty array as an empty one, so compare with bytes
// that are expected to be there.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held. A short write counts as a failure, so a test does not go on with
// half a file.
bool store(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const QString section = u"ShowForm"_s;
const QString key = u"Show"_s;

} // namespace

// The tests work on two levels. The read and write tables give whole files as bytes to
// ProfileText, which returns a value or an edited copy, so they touch no disk. The others use
// SettingsFile on a path in a temporary folder of their own and check the bytes, the time or the
// kind of what lies there. manyMegabytes() starts this program a second time, and main() sends
// that run to settingsChild().
class TestProfile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_data();
    void read();
    void write_data();
    void write();

    void firstWriteCreatesTheFile();
    void writeKeepsEverythingElse();
    void unchangedValueLeavesTheFileAlone();
    void writeBoolRewritesOtherSpellings_data();
    void writeBoolRewritesOtherSpellings();
    void folderPath();
    void missingFolder();
    void noRegularFile_data();
    void noRegularFile();
    void longLines();
    void manyMegabytes_data();
    void manyMegabytes();
};

// One table of every case, read as a whole: longer than a function should be.
void TestProfile::read_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << "[ShowForm]\r\nShow=1\r\n"_ba << true << u"1"_s;
    QTest::newRow("empty file") << QByteArray() << false << QString();
    QTest::newRow("other letter cases") << "[sHOWfORM]\r\nSHOW=1\r\n"_ba << true << u"1"_s;
    // Tabs, spaces and the vertical tab all count as blanks, around the brackets as well as inside
    // them.
    QTest::newRow("blanks around names and value")
        << " \t[ ShowForm\t]  \r\n\t Show \t=  1 \x0B\r\n"_ba << true << u"1"_s;
    QTest::newRow("0x1A is a blank") << "[ShowForm]\r\nShow=1\x1A"_ba << true << u"1"_s;
    QTest::newRow("inner blanks stay") << "[ShowForm]\r\nShow= 1  2 \r\n"_ba << true << u"1  2"_s;
    QTest::newRow("empty value") << "[ShowForm]\r\nShow=\r\n"_ba << true << QString();
    // The first = parts name and value; later ones belong to the value.
    QTest::newRow("value holds =") << "[ShowForm]\r\nShow=a=b\r\n"_ba << true << u"a=b"_s;
    QTest::newRow("no comments inside a value")
        << "[ShowForm]\r\nShow=1 ; note\r\n"_ba << true << u"1 ; note"_s;

    QTest::newRow("double quotes removed") << "[ShowForm]\r\nShow=\"1\"\r\n"_ba << true << u"1"_s;
    QTest::newRow("single quotes removed") << "[ShowForm]\r\nShow='1'\r\n"_ba << true << u"1"_s;
    QTest::newRow("quotes keep inner blanks")
        << "[ShowForm]\r\nShow=  \" 1 \"  \r\n"_ba << true << u" 1 "_s;
    // Taking off the outer pair leaves a value that is itself in quotes, and it stays so.
    QTest::newRow("only one pair removed")
        << "[ShowForm]\r\nShow=\"\"1\"\"\r\n"_ba << true << u"\"1\""_s;
    QTest::newRow("empty quotes") << "[ShowForm]\r\nShow=\"\"\r\n"_ba << true << QString();
    // A single character cannot be both ends of a pair.
    QTest::newRow("lone quote stays") << "[ShowForm]\r\nShow=\"\r\n"_ba << true << u"\""_s;
    QTest::newRow("unmatched quote stays") << "[ShowForm]\r\nShow=\"1\r\n"_ba << true << u"\"1"_s;
    // Both ends must be the same kind of quote.
    QTest::newRow("mixed quotes stay") << "[ShowForm]\r\nShow=\"1'\r\n"_ba << true << u"\"1'"_s;

    QTest::newRow("; and # lines are no keys")
        << "[ShowForm]\r\n;Show=0\r\n#Show=0\r\nShow=1\r\n"_ba << true << u"1"_s;
    QTest::newRow("key in another section")
        << "[Other]\r\nShow=0\r\n[ShowForm]\r\nShow=1\r\n"_ba << true << u"1"_s;
    QTest::newRow("key only in another section")
        << "[ShowForm]\r\nA=1\r\n[Other]\r\nShow=1\r\n"_ba << false << QString();
    // The second section is not searched although the first one lacks the key; sections with the
    // same name are not merged.
    QTest::newRow("first section of the name wins")
        << "[ShowForm]\r\nA=1\r\n[showform]\r\nShow=1\r\n"_ba << false << QString();
    QTest::newRow("first key wins") << "[ShowForm]\r\nShow=1\r\nshow=0\r\n"_ba << true << u"1"_s;
    QTest::newRow("keys before any section belong to none")
        << "Show=1\r\n[ShowForm]\r\nA=1\r\n"_ba << false << QString();
    QTest::newRow("key line without =") << "[ShowForm]\r\nShow\r\n"_ba << false << QString();
    // The search ends at the first line with the key's name. That line has no value, so the result
    // is "not found" even though a later line has one.
    QTest::newRow("key line without = is still the first key")
        << "[ShowForm]\r\nShow\r\nShow=1\r\n"_ba << false << QString();

    QTest::newRow("header text after ] ignored")
        << "[ShowForm] ; remark\r\nShow=1\r\n"_ba << true << u"1"_s;
    // The name here is "ShowForm]x", which is another section.
    QTest::newRow("header name runs to the last ]")
        << "[ShowForm]x]\r\nShow=1\r\n"_ba << false << QString();
    QTest::newRow("[ without ] opens no section")
        << "[ShowForm\r\nShow=1\r\n"_ba << false << QString();
    // A [ line without its ] is an ordinary line, so Show still belongs to ShowForm.
    QTest::newRow("[ without ] does not end the section")
        << "[ShowForm]\r\n[Other\r\nShow=1\r\n"_ba << true << u"1"_s;

    QTest::newRow("LF line ends") << "[Other]\nA=1\n[ShowForm]\nShow=1\n"_ba << true << u"1"_s;
    QTest::newRow("CR line ends") << "[Other]\rA=1\r[ShowForm]\rShow=1\r"_ba << true << u"1"_s;
    // LF, CR and CR LF may follow each other in one file; the empty lines between them are passed
    // over.
    QTest::newRow("mixed line ends") << "[ShowForm]\n\r\r\nShow=1\r"_ba << true << u"1"_s;
    QTest::newRow("no final line end") << "[ShowForm]\r\nShow=1"_ba << true << u"1"_s;

    const QString text = u"[设置]\r\n[ShowForm]\r\nShow=金价\r\n"_s;
    QTest::newRow("UTF-16 LE mark") << utf16le(text) << true << u"金价"_s;
    QTest::newRow("UTF-16 BE mark") << utf16be(text) << true << u"金价"_s;
    QTest::newRow("UTF-8 mark") << utf8WithMark(text) << true << u"金价"_s;
    // sliced(2) takes off the two bytes of the mark. The rest is then read in the ANSI code page,
    // where a zero byte stands between the letters and the name no longer matches.
    QTest::newRow("UTF-16 without mark is not UTF-16")
        << utf16le(u"[ShowForm]\r\nShow=1\r\n"_s).sliced(2) << false << QString();
}

void TestProfile::read()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, found);
    QFETCH(QString, value);

    const std::optional<QString> result = ProfileText::read(file, section, key, ansi);
    // An empty value and a missing one differ here alone: both have an empty text in the table,
    // but the first is found.
    QCOMPARE(result.has_value(), found);
    if (found)
        QCOMPARE(*result, value);
}

// One table of every case, read as a whole: longer than a function should be.
void TestProfile::write_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("value");
    // Null and empty differ in this column. Every written result holds at least the key's line, so
    // null is free to mean that nothing is to be written.
    QTest::addColumn<QByteArray>("expected"); // a null array: the file is left alone

    QTest::newRow("empty file") << QByteArray() << u"1"_s << "[ShowForm]\r\nShow=1\r\n"_ba;
    QTest::newRow("missing section appended")
        << "[Other]\r\nA=1\r\n"_ba << u"0"_s << "[Other]\r\nA=1\r\n[ShowForm]\r\nShow=0\r\n"_ba;
    // The open last line gets its line end first, or the header would be glued to A=1.
    QTest::newRow("missing section after a last line without line end")
        << "[Other]\r\nA=1"_ba << u"1"_s << "[Other]\r\nA=1\r\n[ShowForm]\r\nShow=1\r\n"_ba;
    QTest::newRow("missing section after blank lines")
        << "; c\r\n\r\n"_ba << u"1"_s << "; c\r\n\r\n[ShowForm]\r\nShow=1\r\n"_ba;
    // Added lines end in CR LF even in a file that uses LF; the lines already there keep theirs.
    QTest::newRow("missing section in an LF file")
        << "[Other]\nA=1\n"_ba << u"1"_s << "[Other]\nA=1\n[ShowForm]\r\nShow=1\r\n"_ba;
    QTest::newRow("key before any section does not count")
        << "Show=1\r\n"_ba << u"1"_s << "Show=1\r\n[ShowForm]\r\nShow=1\r\n"_ba;

    QTest::newRow("missing key after the section's lines and comments")
        << "[ShowForm]\r\nA=1\r\n; note\r\n#x\r\n[Next]\r\nB=2\r\n"_ba << u"1"_s
        << "[ShowForm]\r\nA=1\r\n; note\r\n#x\r\nShow=1\r\n[Next]\r\nB=2\r\n"_ba;
    // The new line follows the last line that is not blank, so the gap before the next header
    // keeps its size.
    QTest::newRow("missing key before the blank lines that part sections")
        << "[ShowForm]\r\nA=1\r\n\r\n\r\n[Next]\r\n"_ba << u"1"_s
        << "[ShowForm]\r\nA=1\r\nShow=1\r\n\r\n\r\n[Next]\r\n"_ba;
    // With nothing but blank lines in the section, the key goes right behind the header.
    QTest::newRow("missing key in an empty section")
        << "[ShowForm]\n\n[Next]\n"_ba << u"1"_s << "[ShowForm]\nShow=1\r\n\n[Next]\n"_ba;
    QTest::newRow("missing key after a header without line end")
        << "[ShowForm]"_ba << u"1"_s << "[ShowForm]\r\nShow=1\r\n"_ba;
    QTest::newRow("missing key after a last line without line end")
        << "[ShowForm]\r\nA=1"_ba << u"1"_s << "[ShowForm]\r\nA=1\r\nShow=1\r\n"_ba;
    // Writing picks the same section as reading. In the second one the key would not be found
    // again.
    QTest::newRow("missing key goes into the first section of the name")
        << "[ShowForm]\r\nA=1\r\n[showform]\r\nShow=0\r\n"_ba << u"1"_s
        << "[ShowForm]\r\nA=1\r\nShow=1\r\n[showform]\r\nShow=0\r\n"_ba;
    QTest::newRow("missing key after a [ line without ]")
        << "[ShowForm]\r\n[Broken\r\n[Next]\r\n"_ba << u"1"_s
        << "[ShowForm]\r\n[Broken\r\nShow=1\r\n[Next]\r\n"_ba;

    // The whole line is written anew, which drops its indent and the blanks around the =. Its
    // neighbours keep theirs, as "B = x " shows.
    QTest::newRow("key replaced where it stands, all else kept")
        << "; top\r\n[Other]\r\nShow=0\r\n\r\n[ShowForm] x\r\n  Show  =  0  \r\nB = x \r\n"_ba
        << u"1"_s << "; top\r\n[Other]\r\nShow=0\r\n\r\n[ShowForm] x\r\nShow=1\r\nB = x \r\n"_ba;
    // The name is taken from the file's line and not from the caller.
    QTest::newRow("key keeps its spelling")
        << "[showform]\r\nSHOW=0\r\n"_ba << u"1"_s << "[showform]\r\nSHOW=1\r\n"_ba;
    QTest::newRow("LF kept on the replaced line")
        << "[ShowForm]\nShow=0\nA=1"_ba << u"1"_s << "[ShowForm]\nShow=1\nA=1"_ba;
    QTest::newRow("CR kept on the replaced line")
        << "[ShowForm]\rShow=0\r"_ba << u"1"_s << "[ShowForm]\rShow=1\r"_ba;
    // A replaced line keeps the end it had, even when that is none.
    QTest::newRow("last line without line end replaced")
        << "[ShowForm]\r\nShow=0"_ba << u"1"_s << "[ShowForm]\r\nShow=1"_ba;
    QTest::newRow("only the first key replaced")
        << "[ShowForm]\r\nShow=0\r\nShow=0\r\n"_ba << u"1"_s
        << "[ShowForm]\r\nShow=1\r\nShow=0\r\n"_ba;
    QTest::newRow("key line without = gets a value")
        << "[ShowForm]\r\nShow\r\n"_ba << u"0"_s << "[ShowForm]\r\nShow=0\r\n"_ba;
    // The value in the file is "1 ; note", which is not the text 1. The line is therefore
    // rewritten and the note goes with it.
    QTest::newRow("value with a note replaced")
        << "[ShowForm]\r\nShow=1 ; note\r\n"_ba << u"1"_s << "[ShowForm]\r\nShow=1\r\n"_ba;
    // The comparison uses the text with its quotes, although reading takes them off.
    QTest::newRow("quoted value is not the same text")
        << "[ShowForm]\r\nShow=\"1\"\r\n"_ba << u"1"_s << "[ShowForm]\r\nShow=1\r\n"_ba;
    // Lines that are not edited are copied as bytes. Decoding and encoding them again would lose
    // these three.
    QTest::newRow("bytes the code page cannot decode stay")
        << "[Other]\r\nA=\xFF\x80\xFE\r\n[ShowForm]\r\nShow=0\r\n"_ba << u"1"_s
        << "[Other]\r\nA=\xFF\x80\xFE\r\n[ShowForm]\r\nShow=1\r\n"_ba;

    QTest::newRow("same value: untouched")
        << "[ShowForm]\r\nShow=1\r\n"_ba << u"1"_s << QByteArray();
    // Blanks around the value do not count as a difference, so the line keeps its odd spacing.
    QTest::newRow("same value among blanks: untouched")
        << "[SHOWFORM]\n  show = 0 \n"_ba << u"0"_s << QByteArray();

    // The result stays in the encoding of the file, mark included.
    QTest::newRow("UTF-16 LE key replaced")
        << utf16le(u"; 注释\r\n[ShowForm]\r\nShow=0\r\n"_s) << u"1"_s
        << utf16le(u"; 注释\r\n[ShowForm]\r\nShow=1\r\n"_s);
    QTest::newRow("UTF-16 BE key added") << utf16be(u"[ShowForm]\r\nA=金\r\n"_s) << u"1"_s
                                         << utf16be(u"[ShowForm]\r\nA=金\r\nShow=1\r\n"_s);
    QTest::newRow("UTF-8 mark section added")
        << utf8WithMark(u"[其他]\nA=金"_s) << u"0"_s
        << utf8WithMark(u"[其他]\nA=金\r\n[ShowForm]\r\nShow=0\r\n"_s);
    // The mark alone counts as an empty file whose encoding is known, so the new section is
    // written in it.
    QTest::newRow("UTF-16 LE mark alone")
        << utf16le(QString()) << u"1"_s << utf16le(u"[ShowForm]\r\nShow=1\r\n"_s);
    QTest::newRow("UTF-8 mark alone")
        << utf8WithMark(QString()) << u"1"_s << utf8WithMark(u"[ShowForm]\r\nShow=1\r\n"_s);
}

void TestProfile::write()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);

    const std::optional<QByteArray> result = ProfileText::write(file, section, key, value, ansi);
    // No result means that the file already says so and need not be written.
    QCOMPARE(result.has_value(), !expected.isNull());
    if (result)
        QCOMPARE(*result, expected);
    // Whatever was done, the value now reads back.
    QCOMPARE(ProfileText::read(result ? *result : file, section, key, ansi), value);
}

void TestProfile::firstWriteCreatesTheFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"GoldCfg.ini"_s);

    SettingsFile ini(path);
    // Reading a missing file gives the default and must not create the file.
    QCOMPARE(ini.readString(section, key, u"none"_s), u"none"_s);
    QVERIFY(!ini.readBool(section, key, false));
    QVERIFY(!QFile::exists(path));

    // The value equals the default used above and is still written, since a missing key is not the
    // same as a stored 0. The bytes are checked while the object lives, so a write is on the disk
    // when the call returns.
    ini.writeBool(section, key, false);
    QCOMPARE(contents(path), "[ShowForm]\r\nShow=0\r\n"_ba);
    ini.writeBool(section, key, true);
    QCOMPARE(contents(path), "[ShowForm]\r\nShow=1\r\n"_ba);
    QVERIFY(ini.readBool(section, key, false));
    // The listing shows that writing leaves no helper file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList {u"GoldCfg.ini"_s});
}

void TestProfile::writeKeepsEverythingElse()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"GoldCfg.ini"_s);
    // The edited line is the last one of the head, so everything after it can be compared
    // unchanged.
    const QByteArray head = "; settings\n[Window]\nLeft = 10\n\n[ShowForm]\n  show = 0 ; old\n"_ba;
    const QByteArray tail = "Other=\"x\"\n\n[Tail]\nShow=1"_ba;
    QVERIFY(store(path, head + tail));

    {
        SettingsFile ini(path);
        // There are no comments behind a value, so the note is part of what is read.
        QCOMPARE(ini.readString(section, key, QString()), u"0 ; old"_s);
        ini.writeBool(section, key, true);
        QVERIFY(ini.readBool(section, key, false));
    }
    // Only the last line differs from the head: indent, blanks and note are gone, while the small
    // letters and the LF stay.
    const QByteArray newHead = "; settings\n[Window]\nLeft = 10\n\n[ShowForm]\nshow=1\n"_ba;
    QCOMPARE(contents(path), newHead + tail);
    QCOMPARE(SettingsFile(path).readString(u"window"_s, u"LEFT"_s, QString()), u"10"_s);
}

void TestProfile::unchangedValueLeavesTheFileAlone()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"GoldCfg.ini"_s);
    const QByteArray bytes = "[ShowForm]\nShow = 1 \n"_ba;
    QVERIFY(store(path, bytes));
    // A time long past, so that any write would show. It has whole seconds, which a file system
    // with coarse times can still store.
    const QDateTime old = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    {
        // The time is set through an open file, and the block closes it before the settings object
        // comes to it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }

    SettingsFile ini(path);
    ini.writeBool(section, key, true);
    QCOMPARE(contents(path), bytes);
    // Same bytes are not enough: writing them again would move the time.
    QCOMPARE(QFileInfo(path).lastModified().toUTC(), old);

    ini.writeBool(section, key, false);
    QCOMPARE(contents(path), "[ShowForm]\nShow=0\n"_ba);
    QVERIFY(QFileInfo(path).lastModified().toUTC() != old);
}

// The comparison is by text, not by meaning. 01 and true may stand for the same flag, but the line
// is still brought to the plain 1.
void TestProfile::writeBoolRewritesOtherSpellings_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("value");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("true -> 0") << "Show=true"_ba << false << "Show=0"_ba;
    QTest::newRow("01 -> 1") << "Show=01"_ba << true << "Show=1"_ba;
    QTest::newRow("0x1 -> 1") << "Show=0x1"_ba << true << "Show=1"_ba;
    QTest::newRow("-1 -> 1") << "Show=-1"_ba << true << "Show=1"_ba;
    QTest::newRow("empty -> 0") << "Show="_ba << false << "Show=0"_ba;
}

void TestProfile::writeBoolRewritesOtherSpellings()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, value);
    QFETCH(QByteArray, written);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"GoldCfg.ini"_s);
    // The line is put between fixed bytes, so the comparison at the end covers the whole file.
    QVERIFY(store(path, "[ShowForm]\r\n" + line + "\r\n"));

    SettingsFile(path).writeBool(section, key, value);
    QCOMPARE(contents(path), "[ShowForm]\r\n" + written + "\r\n");
}

void TestProfile::folderPath()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"GoldCfg.ini"_s);
    QVERIFY(QDir().mkdir(path));

    SettingsFile ini(path);
    // A path that cannot be read as a file acts like a missing file: the caller's default comes
    // back, whichever it is.
    QCOMPARE(ini.readString(section, key, QString()), QString());
    QCOMPARE(ini.readString(section, key, u"default"_s), u"default"_s);
    QVERIFY(ini.readBool(section, key, true));
    QVERIFY(!ini.readBool(section, key, false));

    try {
        // Reading falls back to a default, but writing has to report, or the setting would be lost
        // in silence.
        ini.writeBool(section, key, true);
        QFAIL("writing into a folder's path must fail");
    } catch (const Failure &failure) {
        QCOMPARE(failure.message, u"Unable to write to "_s + path);
    }
    // The failed write has neither replaced the folder nor left anything inside it.
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(QDir(path).isEmpty());
}

void TestProfile::missingFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"missing/GoldCfg.ini"_s);

    SettingsFile ini(path);
    QVERIFY(!ini.readBool(section, key, false));
    // Writing creates a file but not the folder it belongs in.
    QVERIFY_THROWS_EXCEPTION(Failure, ini.writeBool(section, key, false));
    QVERIFY(!QFileInfo::exists(dir.filePath(u"missing"_s)));
}

// Opening the pipe for reading would wait for a writer, and the two devices deliver bytes without
// end. Without a look at the kind of file first, the read would hang.
void TestProfile::noRegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a pipe with no writer") << u"fifo"_s;
    QTest::newRow("a link to an endless device") << u"zero"_s;
    QTest::newRow("a link to a device that never ends a read") << u"urandom"_s;
}

void TestProfile::noRegularFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"GoldCfg.ini"_s);
    if (kind == u"fifo"_s)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(u"/dev/"_s + kind, path));

    // Read as missing, at once: neither waiting for a writer nor reading without end.
    SettingsFile ini(path);
    QCOMPARE(ini.readString(section, key, u"default"_s), u"default"_s);
    QVERIFY(!ini.readBool(section, key, false));
    // Written as a failure, leaving it as it was.
    QVERIFY_THROWS_EXCEPTION(Failure, ini.writeBool(section, key, true));
    // A failed write must not put a regular file in the place of the pipe or the link.
    const QFileInfo info(path);
    QVERIFY(kind == u"fifo"_s ? !info.isSymLink() && !info.isFile() && !info.isDir()
                              : info.isSymLink() && info.symLinkTarget() == u"/dev/"_s + kind);
}

void TestProfile::longLines()
{
    // A line is looked at in its first characters; the rest of it is passed over or kept.
    const QByteArray longValue(ProfileText::MaxLineLook + 100, '7');
    // Three times the look, so that passing over the rest of a line takes more than one further
    // step of that size.
    const QByteArray longComment = "; " + QByteArray(3 * ProfileText::MaxLineLook, 'c') + "\r\n";
    const QByteArray file
        = longComment + "[ShowForm]\r\n" + longComment + "Show=" + longValue + "\r\n" + longComment;
    const std::optional<QString> read = ProfileText::read(file, section, key, ansi);
    QVERIFY(read);
    // The value alone is 100 characters longer than the look, and "Show=" uses five of it as well.
    QVERIFY(read->size() < longValue.size()); // cut where the look ends
    QVERIFY(read->startsWith(u"7777"_s));
    const std::optional<QByteArray> written = ProfileText::write(file, section, key, u"1"_s, ansi);
    QVERIFY(written);
    // The long line is replaced up to its real end. Had the edit stopped where the look ends, the
    // rest of the sevens would stand behind the 1.
    QCOMPARE(*written, longComment + "[ShowForm]\r\n" + longComment + "Show=1\r\n" + longComment);

    // The value reads back as at most the settings object's buffer holds.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"GoldCfg.ini"_s);
    QVERIFY(store(path, "[ShowForm]\r\nShow=" + QByteArray(5000, '1') + "\r\n"));
    // Compared for equality: a value that is too long is cut at the limit, not dropped.
    QCOMPARE(SettingsFile(path).readString(section, key, QString()).size(),
             System::MaxProfileValueLength);
}

void TestProfile::manyMegabytes_data()
{
    QTest::addColumn<QByteArray>("filler"); // repeated to make the file large
    // Two bytes a line make this the row with the most lines: 12 blocks of 524,288, about 6.3
    // million. Under 256 MB that leaves some 42 bytes for each, with the program itself not yet
    // counted.
    QTest::newRow("blank lines") << QByteArray("\r\n");
    QTest::newRow("comment lines") << QByteArray("; a note about the window position\r\n");
    QTest::newRow("one endless line") << QByteArray("x");
}

// A settings file of many megabytes is read and written in time that grows with it and in
// memory that does not: a child process does both under a limit on its memory far below what
// holding the file's lines would take.
void TestProfile::manyMegabytes()
{
#if defined(GOLD_SANITIZE)
    QSKIP("the address sanitizer reserves more address space than the limit allows");
#else
    QFETCH(QByteArray, filler);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"GoldCfg.ini"_s);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Other]\r\n");
        // About one megabyte at a time: the 36 bytes of the comment line go in 29,127 times. qMax
        // keeps at least one copy for a filler longer than the block.
        const QByteArray block = filler.repeated(qMax<qsizetype>(1, 1024 * 1024 / filler.size()));
        for (int i = 0; i < 12; ++i)
            QVERIFY(file.write(block) == block.size());
        // The line end in front closes the endless line; without it the header would not stand at
        // the start of a line.
        file.write("\r\n[ShowForm]\r\nShow=1\r\n");
    }
    // The result is what the child printed, or "<crashed>" when it was killed or took longer than
    // two minutes. That text matches none of the expected answers.
    const auto runChild = [&](const QString &what) {
        QProcess child;
        // Errors of the child go to the test's own output, so they neither disappear nor mix with
        // the answer.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Runs in the child before the program is loaded, so the limit holds for the child and not
        // for the test itself.
        child.setChildProcessModifier([] {
            const rlimit limit {256 * 1024 * 1024, 256 * 1024 * 1024};
            ::setrlimit(RLIMIT_AS, &limit);
        });
        // The same program again, with two arguments that main() recognises.
        child.start(QCoreApplication::applicationFilePath(), {what, path});
        if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit)
            return QByteArray("<crashed>");
        return child.readAllStandardOutput();
    };
    // The order matters: the second read checks what the write left behind, again under the limit.
    QCOMPARE(runChild(u"--read"_s), QByteArray("1"));
    QCOMPARE(runChild(u"--write"_s), QByteArray("done"));
    QCOMPARE(runChild(u"--read"_s), QByteArray("0"));
    // Looks at the end alone; this read is made by the test itself, which has no limit.
    QVERIFY(contents(path).endsWith("\r\n[ShowForm]\r\nShow=0\r\n"));
#endif
}

// The child process of manyMegabytes(): reads or writes the flag and prints what it got.
static int settingsChild(const QString &what, const QString &path)
{
    // A Failure is not caught here. It ends the process abnormally, and the parent sees that as a
    // crash.
    SettingsFile ini(path);
    if (what == u"--read"_s) {
        // "none" tells a key that was not found from one with the value 1 or 0.
        std::printf("%s", qPrintable(ini.readString(section, key, u"none"_s)));
        return 0;
    }
    ini.writeBool(section, key, false);
    // Printed after the write has returned, so the parent gets this word only from a write that
    // went through.
    std::printf("done");
    return 0;
}

// Written out instead of using a Qt Test macro, because --read and --write have to be caught
// before Qt Test parses the arguments.
int main(int argc, char *argv[])
{
    // Made before anything else, as applicationFilePath() needs it when the child is started.
    QCoreApplication app(argc, argv);
    // Exactly two arguments with a known first one mark the child; any other call runs the tests.
    if (argc == 3 && (qstrcmp(argv[1], "--read") == 0 || qstrcmp(argv[1], "--write") == 0))
        return settingsChild(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    TestProfile test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_profile.moc"
