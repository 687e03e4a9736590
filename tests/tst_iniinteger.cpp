// The settings flag: the value text read as a signed 32-bit integer, and ReadBool on real files.
#include "settings/settingsfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

using namespace Qt::StringLiterals;

// parseIniInteger is fed bare text; readBool goes through a file, which adds what the reader does
// with blanks and quotes before the text is parsed.
class TestIniInteger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseIniInteger_data();
    void parseIniInteger();
    void readBool_data();
    void readBool();
};

// Returned for text that is not a number; no row expects it as a value.
constexpr int notANumber = 4711;

void TestIniInteger::parseIniInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("decimal 2") << u"2"_s << 2;
    QTest::newRow("decimal -1") << u"-1"_s << -1;
    QTest::newRow("zero") << u"0"_s << 0;
    QTest::newRow("plus sign") << u"+1"_s << 1;
    QTest::newRow("leading spaces") << u"   -7"_s << -7;
    QTest::newRow("decimal leading zeros") << u"000000000000000012"_s << 12;
    QTest::newRow("largest int") << u"2147483647"_s << INT_MAX;
    QTest::newRow("smallest int") << u"-2147483648"_s << INT_MIN;
    // Out of range gives the default, neither the nearest int nor a wrapped one: 2147483648 must
    // not become INT_MIN.
    QTest::newRow("one above int range") << u"2147483648"_s << notANumber;
    QTest::newRow("one below int range") << u"-2147483649"_s << notANumber;
    // Too big for 64 bits as well, so a range check made after summing up the digits would come
    // too late.
    QTest::newRow("far beyond range does not wrap") << u"99999999999999999999"_s << notANumber;

    QTest::newRow("$ hex") << u"$1"_s << 1;
    QTest::newRow("0x hex") << u"0x1"_s << 1;
    QTest::newRow("0X hex") << u"0X1"_s << 1;
    QTest::newRow("x hex") << u"x1"_s << 1;
    QTest::newRow("X hex") << u"X1"_s << 1;
    QTest::newRow("0x zero") << u"0x0"_s << 0;
    QTest::newRow("hex digits of either case") << u"$aBcD"_s << 0xABCD;
    // Hex is a 32-bit pattern, not a magnitude: FFFFFFFF is -1, although the same amount in
    // decimal, 4294967295, lies above the int range.
    QTest::newRow("eight F digits are -1") << u"$FFFFFFFF"_s << -1;
    QTest::newRow("eight f digits after 0x are -1") << u"0xffffffff"_s << -1;
    QTest::newRow("hex high bit is the smallest int") << u"$80000000"_s << INT_MIN;
    QTest::newRow("nine significant hex digits") << u"$1FFFFFFFF"_s << notANumber;
    // Digits are counted after the leading zeros: 0FFFFFFFF keeps eight and is -1, while 1FFFFFFFF
    // above has nine and is refused.
    QTest::newRow("leading zeros are not significant") << u"$0FFFFFFFF"_s << -1;
    QTest::newRow("many leading zeros") << u"0x00000000000000001"_s << 1;
    QTest::newRow("0x after leading spaces") << u" 0x10"_s << 16;
    QTest::newRow("sign before 0x") << u"-0x1"_s << -1;
    QTest::newRow("minus negates hex: -$1") << u"-$1"_s << -1;
    QTest::newRow("plus before hex") << u"+$FF"_s << 255;
    QTest::newRow("minus negates the bit pattern: -$FFFFFFFF") << u"-$FFFFFFFF"_s << 1;
    // Modulo 2^32 the negative of 80000000 is 80000000 again. As a signed int the negation would
    // overflow, which C++ leaves undefined.
    QTest::newRow("minus on the high bit wraps") << u"-$80000000"_s << INT_MIN;

    QTest::newRow("empty") << QString() << notANumber;
    QTest::newRow("spaces only") << u"  "_s << notANumber;
    QTest::newRow("word true") << u"true"_s << notANumber;
    QTest::newRow("trailing letter") << u"1a"_s << notANumber;
    // Spaces are skipped in front but refused behind; the quoted rows of readBool_data rest on
    // this.
    QTest::newRow("trailing space") << u"1 "_s << notANumber;
    QTest::newRow("trailing space after hex") << u"0x1 "_s << notANumber;
    QTest::newRow("decimal point") << u"1.0"_s << notANumber;
    QTest::newRow("leading tab is no space") << u"\t1"_s << notANumber;
    QTest::newRow("space after sign") << u"- 1"_s << notANumber;
    QTest::newRow("two signs") << u"+-1"_s << notANumber;
    QTest::newRow("sign alone") << u"-"_s << notANumber;
    QTest::newRow("0x alone") << u"0x"_s << notANumber;
    QTest::newRow("0X alone") << u"0X"_s << notANumber;
    QTest::newRow("$ alone") << u"$"_s << notANumber;
    QTest::newRow("x alone") << u"x"_s << notANumber;
    QTest::newRow("not a hex digit") << u"$G"_s << notANumber;
    QTest::newRow("two prefixes") << u"0x$1"_s << notANumber;
    QTest::newRow("sign after prefix") << u"$-1"_s << notANumber;
    // U+FF11 is a digit to QChar::isDigit, yet it must be refused here.
    QTest::newRow("full-width digit") << u"\uFF11"_s << notANumber;
}

void TestIniInteger::parseIniInteger()
{
    QFETCH(QString, text);
    QFETCH(int, expected);

    // The :: reaches the function under test; without it the name would mean this slot, which
    // takes no arguments.
    QCOMPARE(::parseIniInteger(text, notANumber), expected);
}

void TestIniInteger::readBool_data()
{
    QTest::addColumn<QByteArray>("file"); // a null array: no file at all
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");

    const auto show = [](const char *line) -> QByteArray {
        return "[ShowForm]\r\n" + QByteArray(line) + "\r\n";
    };

    QTest::newRow("1 is true") << show("Show=1") << false << true;
    QTest::newRow("0 is false") << show("Show=0") << false << false;
    QTest::newRow("-1 is true") << show("Show=-1") << false << true;
    // The parser refuses "1 ", as the table above shows, so the blanks must be gone before the
    // value reaches it.
    QTest::newRow("trailing blanks go with the line") << show("Show=1 \t") << false << true;
    QTest::newRow("blanks around 0x10") << show("Show = \t0x10\t") << false << true;
    // Quotes keep the space, so "1 " reaches the parser, is no number, and the default comes back.
    QTest::newRow("quotes keep a trailing space") << show("Show=\"1 \"") << false << false;
    QTest::newRow("quotes keep a leading space") << show("Show=\" 1\"") << false << true;
    QTest::newRow("true is not a number") << show("Show=true") << false << false;
    QTest::newRow("empty value") << show("Show=") << false << false;
    QTest::newRow("beyond int range") << show("Show=2147483648") << false << false;
    QTest::newRow("missing key") << show("Other=1") << false << false;
    QTest::newRow("missing file") << QByteArray() << false << false;
    QTest::newRow("missing file, default true") << QByteArray() << true << true;
    // Rows that expect false with a false default cannot tell a 0 that was read from the fallback;
    // a true default can: text gives true, 0 gives false.
    QTest::newRow("not a number, default true") << show("Show=true") << true << true;
    QTest::newRow("0 with default true") << show("Show=0") << true << false;
}

void TestIniInteger::readBool()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"GoldCfg.ini"_s);
    if (!file.isNull()) {
        // Lives in this block so that it is closed, and its buffer written, before SettingsFile
        // reads the path. Opened without the Text flag, it keeps the line ends as given.
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(file), file.size());
    }

    const SettingsFile ini(path);
    QCOMPARE(ini.readBool(u"ShowForm"_s, u"Show"_s, defaultValue), expected);
    // Reading must not create the file: it exists afterwards just when the row wrote one.
    QCOMPARE(QFile::exists(path), !file.isNull());
}

QTEST_GUILESS_MAIN(TestIniInteger)
#include "tst_iniinteger.moc"
