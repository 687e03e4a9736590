/*
 * Qt Test tables pin down how an HTTP reply becomes text: reading the status line, collecting the
 * header block, judging success, choosing how the body is delimited and decoding it by its
 * charset. A data-driven slot fetches its inputs and expected results by the column names its
 * _data partner declares, so the two must agree on names and types. The later tests check the
 * GB18030 decoder against ICU and against a small local GBK table, then the charset lookups that
 * decide which converter runs or whether one is needed. The tests share no changing state, just
 * the constant gbBytes, so they can run in any order or singly.
 */
#include "platform/system/gb18030.h"
#include "platform/system/system.h"
#include "platform/system/textencoding.h"
#include "ticker/core/feedresponse.h"

#include <QStringDecoder>
#include <QTest>

#include <array>

using namespace Qt::StringLiterals;

// Qt Test calls the private slots by name: a slot ending in _data fills the table, and the slot
// without that ending then runs once per row. Renaming one of a pair without the other leaves
// QFETCH with no data. gb18030FourByteRanges has no table and runs once.
class TestFeedResponse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statusCode_data();
    void statusCode();
    void judge_data();
    void judge();
    void headReader_data();
    void headReader();
    void framing_data();
    void framing();
    void charset_data();
    void charset();
    void gb18030FourByteRanges();
    void gb18030Decode_data();
    void gb18030Decode();
    void windowsCodePage_data();
    void windowsCodePage();
    void asciiCharsetsKeepAscii_data();
    void asciiCharsetsKeepAscii();
};

// GB2312 bytes of "本币金1234".
static const QByteArray gbBytes = QByteArray::fromHex("b1beb1d2bdf0") + "1234";

// The value -1 can stand for "unreadable" because a signed number is itself rejected, so no status
// line can yield it as a real code.
void TestFeedResponse::statusCode_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("code"); // -1: unreadable

    QTest::newRow("ordinary") << QByteArray("HTTP/1.1 200 OK") << 200;
    QTest::newRow("no reason phrase") << QByteArray("HTTP/1.1 404") << 404;
    QTest::newRow("line end kept") << QByteArray("HTTP/1.0 204 No Content\r\n") << 204;
    QTest::newRow("any protocol word") << QByteArray("ICY 200 OK") << 200;
    // The code is expected directly after the first space. Here a second space stands there, so
    // the line is unreadable rather than 200.
    QTest::newRow("number after the first space only") << QByteArray("HTTP/1.1  200 OK") << -1;
    QTest::newRow("no space") << QByteArray("HTTP/1.1") << -1;
    QTest::newRow("letters") << QByteArray("HTTP/1.1 abc") << -1;
    QTest::newRow("digits run into letters") << QByteArray("HTTP/1.1 200OK") << -1;
    QTest::newRow("sign") << QByteArray("HTTP/1.1 -200") << -1;
    // This number does not fit a 32-bit int; the expected result is no value, not a wrapped or
    // cut-off code.
    QTest::newRow("too many digits") << QByteArray("HTTP/1.1 2000000000000") << -1;
    QTest::newRow("empty line") << QByteArray() << -1;
}

void TestFeedResponse::statusCode()
{
    QFETCH(QByteArray, line);
    QFETCH(int, code);
    QCOMPARE(FeedResponse::statusCode(line).value_or(-1), code);
}

// The rows fix the order of the rules. A Location header makes a redirect of 200, 304 and even
// 404, but not of 201. Without Location, 300 to 399 is still a redirect except for 304, which
// reports its number. 299, 300 and 399 guard the edges of the ranges, and 204 alone is expected to
// set emptyBody.
void TestFeedResponse::judge_data()
{
    QTest::addColumn<int>("status"); // -1: unreadable
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("emptyBody");
    QTest::addColumn<QString>("error");

    QTest::newRow("200") << 200 << QByteArray() << true << false << QString();
    QTest::newRow("299") << 299 << QByteArray() << true << false << QString();
    QTest::newRow("204 has no body") << 204 << QByteArray() << true << true << QString();
    QTest::newRow("201 with Location succeeds")
        << 201 << QByteArray("/x") << true << false << QString();
    QTest::newRow("200 with Location")
        << 200 << QByteArray("/x") << false << false << u"redirect"_s;
    QTest::newRow("404 with Location")
        << 404 << QByteArray("/x") << false << false << u"redirect"_s;
    QTest::newRow("300") << 300 << QByteArray() << false << false << u"redirect"_s;
    QTest::newRow("302") << 302 << QByteArray("/x") << false << false << u"redirect"_s;
    QTest::newRow("399") << 399 << QByteArray() << false << false << u"redirect"_s;
    QTest::newRow("304") << 304 << QByteArray() << false << false << u"HTTP 304"_s;
    QTest::newRow("304 with Location")
        << 304 << QByteArray("/x") << false << false << u"redirect"_s;
    QTest::newRow("101") << 101 << QByteArray() << false << false << u"HTTP 101"_s;
    QTest::newRow("199") << 199 << QByteArray() << false << false << u"HTTP 199"_s;
    QTest::newRow("401") << 401 << QByteArray() << false << false << u"HTTP 401"_s;
    QTest::newRow("407") << 407 << QByteArray() << false << false << u"HTTP 407"_s;
    QTest::newRow("500") << 500 << QByteArray() << false << false << u"HTTP 500"_s;
    QTest::newRow("999") << 999 << QByteArray() << false << false << u"HTTP 999"_s;
    // A readable status of 0 is reported by number. It must not be confused with the unreadable
    // case below, which has its own message.
    QTest::newRow("0") << 0 << QByteArray() << false << false << u"HTTP 0"_s;
    QTest::newRow("unreadable") << -1 << QByteArray() << false << false << u"bad status line"_s;
}

void TestFeedResponse::judge()
{
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    // The table holds a plain int, so a negative status is turned into an empty optional here, the
    // form in which judge() receives an unreadable status line.
    const FeedResponse::Verdict verdict
        = FeedResponse::judge(status < 0 ? std::nullopt : std::optional<int>(status), location);
    QTEST(verdict.ok, "ok");
    QTEST(verdict.emptyBody, "emptyBody");
    // The failure is compared through its English text. Successful rows expect that text to be
    // empty.
    QTEST(englishText(verdict.failure), "error");
}

// A block ends at its blank line, whether that is CR LF or a bare LF. The rows settle which block
// decides, which of several equal headers wins, and that nothing after the deciding block changes
// the result.
void TestFeedResponse::headReader_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<int>("completeAfter"); // index of the line that ends the deciding block
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("contentType");

    QTest::newRow("one block") << QByteArrayList {"HTTP/1.1 200 OK\r\n",
                                                  "Content-Type: text/plain\r\n", "\r\n"}
                               << 2 << 200 << QByteArray() << QByteArray("text/plain");
    // The blank line at index 2 ends the 100 block without completing the head, and the Location
    // collected there must be dropped. The result comes from the second block, completed at index
    // 4.
    QTest::newRow("100 Continue passed over")
        << QByteArrayList {"HTTP/1.1 100 Continue\r\n", "Location: /a\r\n", "\r\n",
                           "HTTP/1.1 200 OK\r\n", "\r\n"}
        << 4 << 200 << QByteArray() << QByteArray();
    // Just 100 is passed over. A 103 block is final, so the reader is complete at index 1 and the
    // 200 that follows is not looked at.
    QTest::newRow("other informational status decides")
        << QByteArrayList {"HTTP/1.1 103 Early Hints\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "\r\n"}
        << 1 << 103 << QByteArray() << QByteArray();
    QTest::newRow("LF line ends, names in any case, values trimmed")
        << QByteArrayList {"HTTP/1.1 302 Found\n", "LOCATION:   /b  \n", "\n"} << 2 << 302
        << QByteArray("/b") << QByteArray();
    QTest::newRow("first of repeated headers")
        << QByteArrayList {"HTTP/1.1 200 OK\r\n", "content-type: a\r\n", "Content-Type: b\r\n",
                           "\r\n"}
        << 3 << 200 << QByteArray() << QByteArray("a");
    // The first Location counts even though its value is empty. Testing the stored value for
    // emptiness, instead of remembering that the header was seen, would let /c through.
    QTest::newRow("empty Location stays empty")
        << QByteArrayList {"HTTP/1.1 200 OK\r\n", "Location: \r\n", "Location: /c\r\n", "\r\n"} << 3
        << 200 << QByteArray() << QByteArray();
    QTest::newRow("line without colon ignored")
        << QByteArrayList {"HTTP/1.1 200 OK\r\n", "junk\r\n", "\r\n"} << 2 << 200 << QByteArray()
        << QByteArray();
    QTest::newRow("trailers after the block ignored")
        << QByteArrayList {"HTTP/1.1 200 OK\r\n", "\r\n", "Location: /late\r\n", "\r\n"} << 1 << 200
        << QByteArray() << QByteArray();
    QTest::newRow("unreadable status line")
        << QByteArrayList {"garbage\r\n", "\r\n"} << 1 << -1 << QByteArray() << QByteArray();
}

void TestFeedResponse::headReader()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(int, completeAfter);
    FeedResponse::HeadReader reader;
    // The return value is checked after each line: false up to the line before completeAfter, true
    // from there on. Lines fed after completion must therefore keep returning true, as the
    // trailers row shows.
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(reader.addLine(lines.at(i)), i >= completeAfter);
    QTEST(reader.head().status.value_or(-1), "status");
    QTEST(reader.head().location, "location");
    QTEST(reader.head().contentType, "contentType");
}

// Chunked coding outranks a length, and a length is used when it is a whole number that is not
// negative and fits 64 bits. Everything else falls back to reading until the connection closes,
// with length 0.
void TestFeedResponse::framing_data()
{
    QTest::addColumn<QByteArray>("transferEncoding");
    QTest::addColumn<QByteArray>("contentLength"); // "-": no header
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("length");

    using F = FeedResponse::Framing;
    QTest::newRow("chunked") << QByteArray("chunked") << QByteArray("-") << int(F::Chunked)
                             << qint64(0);
    QTest::newRow("chunked in any case, in a list, over a length")
        << QByteArray("gzip, ChUnKeD") << QByteArray("5") << int(F::Chunked) << qint64(0);
    QTest::newRow("length") << QByteArray() << QByteArray("12") << int(F::Length) << qint64(12);
    // A length of 0 is a real length: the body is empty and known to be so. The kind column keeps
    // it apart from UntilClose, which also carries 0.
    QTest::newRow("zero length") << QByteArray() << QByteArray("0") << int(F::Length) << qint64(0);
    QTest::newRow("other coding uses length")
        << QByteArray("gzip") << QByteArray("3") << int(F::Length) << qint64(3);
    QTest::newRow("no length") << QByteArray() << QByteArray("-") << int(F::UntilClose)
                               << qint64(0);
    QTest::newRow("empty length") << QByteArray() << QByteArray() << int(F::UntilClose)
                                  << qint64(0);
    QTest::newRow("negative length")
        << QByteArray() << QByteArray("-5") << int(F::UntilClose) << qint64(0);
    QTest::newRow("length not a number")
        << QByteArray() << QByteArray("12abc") << int(F::UntilClose) << qint64(0);
    // The largest signed 64-bit value is 9223372036854775807, so this twenty-digit number
    // overflows and counts as no usable length.
    QTest::newRow("length beyond 64 bits")
        << QByteArray() << QByteArray("99999999999999999999") << int(F::UntilClose) << qint64(0);
}

void TestFeedResponse::framing()
{
    QFETCH(QByteArray, transferEncoding);
    QFETCH(QByteArray, contentLength);
    FeedResponse::Head head;
    head.status = 200;
    head.transferEncoding = transferEncoding;
    // The "-" marker separates a header that is absent from one that is present but empty. Both
    // end in UntilClose, but they reach framing() with a different hasContentLength.
    head.hasContentLength = contentLength != "-";
    if (head.hasContentLength)
        head.contentLength = contentLength;
    const FeedResponse::Framing framing = FeedResponse::framing(head);
    QTEST(int(framing.kind), "kind");
    QTEST(framing.length, "length");
}

void TestFeedResponse::charset_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    // Read as Latin-1, the ten bytes give ten characters; read as GB2312 they give seven, three
    // Chinese characters and four digits. The fallback rows can thus not pass by accident.
    const QString latin1 = QString::fromLatin1(gbBytes);
    QTest::newRow("GB2312") << QByteArray("text/plain; charset=GB2312") << gbBytes
                            << u"本币金1234"_s;
    QTest::newRow("name in lower case, quoted, blanks")
        << QByteArray("text/html ;  CHARSET = \"gb2312\"") << gbBytes << u"本币金1234"_s;
    QTest::newRow("no charset is Latin-1") << QByteArray("text/plain") << gbBytes << latin1;
    QTest::newRow("no Content-Type is Latin-1") << QByteArray() << gbBytes << latin1;
    QTest::newRow("unknown name is Latin-1")
        << QByteArray("text/plain; charset=bogus") << gbBytes << latin1;
    QTest::newRow("empty name is Latin-1")
        << QByteArray("text/plain; charset=") << gbBytes << latin1;
    // One bad byte sends the whole body to Latin-1. The first two bytes are a valid GB2312 pair,
    // yet they too are expected as two Latin-1 characters, so no mixed result appears.
    QTest::newRow("invalid bytes are Latin-1")
        << QByteArray("text/plain; charset=GB2312") << QByteArray("\xb1\xbe\xff\xff")
        << QString::fromLatin1("\xb1\xbe\xff\xff");
    // The byte E4 opens a three-byte UTF-8 sequence of which two bytes are present. A decoder that
    // silently waits for more input would lose them; here they must count as an error.
    QTest::newRow("sequence cut off at the end is Latin-1")
        << QByteArray("text/plain; charset=UTF-8") << QByteArray("ab\xe4\xb8")
        << QString::fromLatin1("ab\xe4\xb8");
    QTest::newRow("UTF-8") << QByteArray("text/plain;charset=utf-8") << QByteArray("\xe9\x87\x91|x")
                           << u"金|x"_s;
    QTest::newRow("media type not examined")
        << QByteArray("image/png; charset=Big5") << QByteArray("\xaa\xf7") << u"金"_s;
    QTest::newRow("GBK beyond GB2312")
        << QByteArray("text/plain; charset=GBK") << QByteArray("\x81\x40|\xbd\xf0") << u"丂|金"_s;
    QTest::newRow("GB18030 four-byte sequence")
        << QByteArray("text/plain; charset=GB18030") << QByteArray("\x95\x32\x82\x36\xbd\xf0")
        << u"\U00020000金"_s;
    QTest::newRow("Big5 two characters")
        << QByteArray("text/plain; charset=big5") << QByteArray("\xb6\xc0\xaa\xf7") << u"黃金"_s;
    // Byte 80 tells the two charsets apart: it is the control character U+0080 in ISO-8859-1 but
    // the euro sign in windows-1252 in the next row.
    QTest::newRow("Latin-1 by name") << QByteArray("text/plain; charset=ISO-8859-1")
                                     << QByteArray("\xa3\xe9|\x80") << u"£é|\u0080"_s;
    QTest::newRow("windows-1252") << QByteArray("text/plain; charset=windows-1252")
                                  << QByteArray("\x80") << u"€"_s;
    // The explicit size of 4 is needed because the data contains a NUL, at which a plain C string
    // would end.
    QTest::newRow("Latin-1 keeps every byte")
        << QByteArray() << QByteArray("a\0\x80\xff", 4) << QString::fromLatin1("a\0\x80\xff", 4);
}

void TestFeedResponse::charset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QTEST(FeedResponse::decodeBody(body, contentType), "text");
}

// Every four-byte sequence of the Basic Multilingual Plane and the edges of the others, against
// ICU's converter.
void TestFeedResponse::gb18030FourByteRanges()
{
    if (!QStringDecoder("GB18030").isValid())
        QSKIP("no GB18030 converter of Qt's to compare with (a Qt without ICU)");
    int checked = 0;
    // Returns a bool instead of using the QVERIFY macros inside, since those would leave just the
    // lambda and not the test. The counter rises after a match alone.
    const auto check = [&checked](uchar b1, uchar b2, uchar b3, uchar b4) {
        const char bytes[] = {char(b1), char(b2), char(b3), char(b4)};
        // A fresh decoder per sequence keeps an error from one sequence out of the next, because
        // hasError() would otherwise stay set.
        QStringDecoder icu("GB18030", QStringDecoder::Flag::Stateless);
        const QString expected = icu.decode(QByteArrayView(bytes, 4));
        const char32_t got = Gb18030::fourByte(b1, b2, b3, b4);
        // Counting in UCS-4 makes a surrogate pair one character, so sequences beyond U+FFFF
        // compare correctly. Where ICU reports an error or does not give exactly one character,
        // fourByte() must return char32_t(-1).
        if (icu.hasError() || expected.toUcs4().size() != 1) {
            if (got != char32_t(-1))
                return false;
        } else if (got != expected.toUcs4().first()) {
            return false;
        }
        ++checked;
        return true;
    };
    for (int b1 = 0x81; b1 <= 0x84; ++b1)
        for (int b2 = 0x30; b2 <= 0x39; ++b2)
            for (int b3 = 0x81; b3 <= 0xFE; ++b3)
                for (int b4 = 0x30; b4 <= 0x39; ++b4)
                    QVERIFY2(check(uchar(b1), uchar(b2), uchar(b3), uchar(b4)),
                             qPrintable(QString::asprintf("%02X %02X %02X %02X", b1, b2, b3, b4)));
    // The linear index is (b1-90h)*12600 + (b2-30h)*1260 + (b3-81h)*10 + (b4-30h), added to
    // U+10000. For 95 32 82 36 that is 63000+2520+10+6 = 65536, hence U+20000. E3 32 9A 35 gives
    // 1048575, hence U+10FFFF, the last code point; the two sequences after it lie beyond Unicode.
    for (const auto &seq : {std::array<uchar, 4> {0x90, 0x30, 0x81, 0x30},
                            std::array<uchar, 4> {0x95, 0x32, 0x82, 0x36},
                            std::array<uchar, 4> {0xE3, 0x32, 0x9A, 0x35},
                            std::array<uchar, 4> {0xE3, 0x32, 0x9A, 0x36},
                            std::array<uchar, 4> {0xFE, 0x39, 0xFE, 0x39}})
        QVERIFY2(
            check(seq[0], seq[1], seq[2], seq[3]),
            qPrintable(QString::asprintf("%02X %02X %02X %02X", seq[0], seq[1], seq[2], seq[3])));
    // The third byte has 126 values, 81 to FE, so the loops make 50400 checks and the list adds 5.
    // The total shows that no part of the ranges was left out.
    QCOMPARE(checked, 4 * 10 * 126 * 10 + 5);
}

void TestFeedResponse::gb18030Decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QByteArray("1234.5U|") << true << u"1234.5U|"_s;
    QTest::newRow("two-byte") << QByteArray("\xbd\xf0\xbc\xdb") << true << u"金价"_s;
    // The four bytes 81 30 81 30 are the first four-byte code, U+0080. They split the input into
    // two runs, BD F0 before them and BC DB with the bar after them, and the results must be
    // joined in order.
    QTest::newRow("four-byte between two-byte")
        << QByteArray("\xbd\xf0\x81\x30\x81\x30\xbc\xdb|") << true << u"金\u0080价|"_s;
    QTest::newRow("supplementary") << QByteArray("a\x95\x32\x82\x36") << true << u"a\U00020000"_s;
    QTest::newRow("lone 80") << QByteArray("a\x80") << false << QString();
    QTest::newRow("lead byte at the end") << QByteArray("a\xbd") << false << QString();
    QTest::newRow("four-byte cut off") << QByteArray("\x81\x30\x81") << false << QString();
    QTest::newRow("four-byte beyond Unicode")
        << QByteArray("\xFE\x39\xFE\x39") << false << QString();
    QTest::newRow("bad two-byte run") << QByteArray("\xbd\x7f") << false << QString();
}

// The GBK part stands in with a small table, so the split into runs shows.
void TestFeedResponse::gb18030Decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // Mimics a converter that works on one run: it builds the text aside and writes to out on
    // success alone. It knows ASCII and two characters, so a four-byte sequence handed to it by
    // mistake makes it return false.
    const auto gbk = [](QByteArrayView run, QString *out) {
        QString result;
        for (qsizetype i = 0; i < run.size(); ++i) {
            if (uchar(run[i]) < 0x80) {
                result += QLatin1Char(run[i]);
            } else if (run.sliced(i).startsWith("\xbd\xf0")) {
                result += u'金';
                // Steps over the second byte of the pair; the loop's own increment then moves past
                // the first.
                ++i;
            } else if (run.sliced(i).startsWith("\xbc\xdb")) {
                result += u'价';
                ++i;
            } else {
                return false;
            }
        }
        *out = result;
        return true;
    };
    // The preset text shows whether a failed decode touches its output. On failure it must still
    // be there, even where valid bytes came before the bad one, as in "a" followed by BD.
    QString decoded = u"unchanged"_s;
    QTEST(Gb18030::decode(bytes, gbk, &decoded), "ok");
    QFETCH(bool, ok);
    QCOMPARE(decoded, ok ? text : u"unchanged"_s);
}

// The names a feed gives, as the Windows build finds their code pages.
void TestFeedResponse::windowsCodePage_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<int>("codePage");
    QTest::newRow("GB2312 read as its superset GBK") << QByteArray("GB2312") << 936;
    QTest::newRow("gbk in lower case") << QByteArray("gbk") << 936;
    QTest::newRow("GB18030") << QByteArray("gb18030") << 54936;
    QTest::newRow("Big5") << QByteArray("BIG5") << 950;
    QTest::newRow("UTF-8") << QByteArray("Utf-8") << 65001;
    QTest::newRow("windows-1252") << QByteArray("windows-1252") << 1252;
    QTest::newRow("ISO-8859-5") << QByteArray("iso-8859-5") << 28595;
    QTest::newRow("Latin-1 is Qt's own") << QByteArray("ISO-8859-1") << 0;
    QTest::newRow("unknown") << QByteArray("bogus") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("prefix of a name") << QByteArray("gb") << 0;
}

void TestFeedResponse::windowsCodePage()
{
    QFETCH(QByteArray, charset);
    QTEST(TextEncoding::windowsCodePage(charset), "codePage");
}

// Bodies of ASCII bytes skip the converter for these charsets: each must really read them so.
void TestFeedResponse::asciiCharsetsKeepAscii_data()
{
    QTest::addColumn<QByteArray>("charset");
    for (const char *name : {"us-ascii", "UTF-8", "iso-8859-1", "iso-8859-5", "iso-8859-15",
                             "windows-1251", "windows-1252", "windows-1258", "GB2312", "gbk",
                             "GB18030", "Big5", "EUC-JP", "euc-kr", "koi8-r", "KOI8-U"})
        QTest::newRow(name) << QByteArray(name);
    // The "not" in these row names is just a label. The table holds no expected result; the test
    // works it out from the converter itself.
    QTest::newRow("not UTF-16") << QByteArray("UTF-16");
    QTest::newRow("not UTF-7") << QByteArray("UTF-7");
    QTest::newRow("not HZ") << QByteArray("HZ-GB-2312");
    QTest::newRow("not ISO-2022-JP") << QByteArray("ISO-2022-JP");
}

void TestFeedResponse::asciiCharsetsKeepAscii()
{
    QFETCH(QByteArray, charset);
    // Every byte below 0x80 alone, and all of them in a row (which would show a shifting code).
    QByteArray all;
    bool same = true;
    QString text;
    // Decoding an empty body asks whether the system has this converter at all, without depending
    // on any input bytes.
    const bool known = System::decodeCharset(charset, {}, &text);
#ifndef Q_OS_WIN
    QVERIFY(known); // ICU knows every one of them
#endif
    // The plus sign opens a shifted section in UTF-7, and a tilde with a brace does so in HZ.
    // Skipping the converter for those charsets could therefore change this text.
    const QByteArray feed = "1234.5U|280.2D\r\n+~{}ESC";
    if (!known) { // a system without that converter reads the body byte by byte
        QCOMPARE(FeedResponse::decodeBody(feed, QByteArray("text/plain; charset=" + charset)),
                 QString::fromLatin1(feed));
        return;
    }
    for (int byte = 0; byte < 0x80; ++byte) {
        // The byte is appended first so that last(1) views just that byte, while all grows to the
        // full run of 128 bytes used after the loop.
        all.append(char(byte));
        same = same && System::decodeCharset(charset, QByteArrayView(all).last(1), &text)
            && text == QString(QChar(byte));
    }
    same = same && System::decodeCharset(charset, all, &text) && text == QString::fromLatin1(all);
    // Checked in both directions: keepsAscii() must be true where the converter leaves ASCII alone
    // and false where it does not. In UTF-16 a single byte is not a whole unit, so same becomes
    // false.
    QCOMPARE(FeedResponse::keepsAscii(charset), same);
    // Whichever way it is decoded, the text is what the converter makes of it.
    const QString expected
        = System::decodeCharset(charset, feed, &text) ? text : QString::fromLatin1(feed);
    QCOMPARE(FeedResponse::decodeBody(feed, QByteArray("text/plain; charset=" + charset)),
             expected);
}

// Runs on a QCoreApplication, so no display is needed. The moc include must follow because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFeedResponse)
#include "tst_feedresponse.moc"
