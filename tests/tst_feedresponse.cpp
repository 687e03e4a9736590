#include "ticker/core/feedresponse.h"

#include <QStringDecoder>
#include <QTest>

using namespace Qt::StringLiterals;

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
    void asciiCharsetsKeepAscii_data();
    void asciiCharsetsKeepAscii();
};

// GB2312 bytes of "本币金1234".
static const QByteArray gbBytes = QByteArray::fromHex("b1beb1d2bdf0") + "1234";

void TestFeedResponse::statusCode_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("code"); // -1: unreadable

    QTest::newRow("ordinary") << QByteArray("HTTP/1.1 200 OK") << 200;
    QTest::newRow("no reason phrase") << QByteArray("HTTP/1.1 404") << 404;
    QTest::newRow("line end kept") << QByteArray("HTTP/1.0 204 No Content\r\n") << 204;
    QTest::newRow("any protocol word") << QByteArray("ICY 200 OK") << 200;
    QTest::newRow("number after the first space only") << QByteArray("HTTP/1.1  200 OK") << -1;
    QTest::newRow("no space") << QByteArray("HTTP/1.1") << -1;
    QTest::newRow("letters") << QByteArray("HTTP/1.1 abc") << -1;
    QTest::newRow("digits run into letters") << QByteArray("HTTP/1.1 200OK") << -1;
    QTest::newRow("sign") << QByteArray("HTTP/1.1 -200") << -1;
    QTest::newRow("too many digits") << QByteArray("HTTP/1.1 2000000000000") << -1;
    QTest::newRow("empty line") << QByteArray() << -1;
}

void TestFeedResponse::statusCode()
{
    QFETCH(QByteArray, line);
    QFETCH(int, code);
    QCOMPARE(FeedResponse::statusCode(line).value_or(-1), code);
}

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
    QTest::newRow("0") << 0 << QByteArray() << false << false << u"HTTP 0"_s;
    QTest::newRow("unreadable") << -1 << QByteArray() << false << false << u"bad status line"_s;
}

void TestFeedResponse::judge()
{
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    const FeedResponse::Verdict verdict
        = FeedResponse::judge(status < 0 ? std::nullopt : std::optional<int>(status), location);
    QTEST(verdict.ok, "ok");
    QTEST(verdict.emptyBody, "emptyBody");
    QTEST(englishText(verdict.failure), "error");
}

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
    QTest::newRow("100 Continue passed over")
        << QByteArrayList {"HTTP/1.1 100 Continue\r\n", "Location: /a\r\n", "\r\n",
                           "HTTP/1.1 200 OK\r\n", "\r\n"}
        << 4 << 200 << QByteArray() << QByteArray();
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
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(reader.addLine(lines.at(i)), i >= completeAfter);
    QTEST(reader.head().status.value_or(-1), "status");
    QTEST(reader.head().location, "location");
    QTEST(reader.head().contentType, "contentType");
}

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
    QTest::newRow("invalid bytes are Latin-1")
        << QByteArray("text/plain; charset=GB2312") << QByteArray("\xb1\xbe\xff\xff")
        << QString::fromLatin1("\xb1\xbe\xff\xff");
    QTest::newRow("sequence cut off at the end is Latin-1")
        << QByteArray("text/plain; charset=UTF-8") << QByteArray("ab\xe4\xb8")
        << QString::fromLatin1("ab\xe4\xb8");
    QTest::newRow("UTF-8") << QByteArray("text/plain;charset=utf-8") << QByteArray("\xe9\x87\x91|x")
                           << u"金|x"_s;
    QTest::newRow("media type not examined")
        << QByteArray("image/png; charset=Big5") << QByteArray("\xaa\xf7") << u"金"_s;
    QTest::newRow("Latin-1 keeps every byte")
        << QByteArray() << QByteArray("a\0\x80\xff", 4) << QString::fromLatin1("a\0\x80\xff", 4);
}

void TestFeedResponse::charset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QTEST(FeedResponse::decodeBody(body, contentType), "text");
}

// Bodies of ASCII bytes skip the converter for these charsets: each must really read them so.
void TestFeedResponse::asciiCharsetsKeepAscii_data()
{
    QTest::addColumn<QByteArray>("charset");
    for (const char *name : {"us-ascii", "UTF-8", "iso-8859-1", "iso-8859-5", "iso-8859-15",
                             "windows-1251", "windows-1252", "windows-1258", "GB2312", "gbk",
                             "GB18030", "Big5", "EUC-JP", "euc-kr", "koi8-r", "KOI8-U"})
        QTest::newRow(name) << QByteArray(name);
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
    for (int byte = 0; byte < 0x80; ++byte) {
        all.append(char(byte));
        QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
        QVERIFY(decoder.isValid());
        const QString one = decoder.decode(QByteArrayView(all).last(1));
        same = same && !decoder.hasError() && one == QString(QChar(byte));
    }
    QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(all);
    same = same && !decoder.hasError() && text == QString::fromLatin1(all);
    QCOMPARE(FeedResponse::keepsAscii(charset), same);
    // Whichever way it is decoded, the text is what the converter makes of it.
    const QByteArray feed = "1234.5U|280.2D\r\n+~{}ESC";
    QStringDecoder reference(charset.constData(), QStringDecoder::Flag::Stateless);
    const QString expected = reference.decode(feed);
    QCOMPARE(FeedResponse::decodeBody(feed, QByteArray("text/plain; charset=" + charset)),
             reference.hasError() ? QString::fromLatin1(feed) : expected);
}

QTEST_GUILESS_MAIN(TestFeedResponse)
#include "tst_feedresponse.moc"
