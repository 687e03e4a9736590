// The notes file: decoding by its mark, line breaks, and encoding that reads back unchanged.
#include "portal/core/notescodec.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#include <clocale>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Writes each UTF-16 code unit as two bytes and adds no mark; the rows put the mark in front
// themselves. A character outside the basic plane is two units: the emoji U+1F600 is D83D DE00, so
// little-endian gives 3D D8 00 DE.
QByteArray utf16(const QString &text, bool littleEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        if (littleEndian)
            bytes.append(low).append(high);
        else
            bytes.append(high).append(low);
    }
    return bytes;
}

// The converter's name is a template argument, so each instantiation takes only the arguments that
// codePageNamed() hands on, with no name to pass at run time.
template<const char *Name> QString decodeWith(QByteArrayView bytes)
{
    // decode() returns a lazy object that still refers to the decoder; converting it to QString in
    // the same expression does the work while the temporary decoder is alive.
    return QString(QStringDecoder(Name).decode(bytes));
}

template<const char *Name> QByteArray encodeWith(QStringView text, bool *lossless)
{
    QStringEncoder encoder(Name);
    // The declared type matters: turning the lazy result into a QByteArray runs the encoder. With
    // auto, hasError() below would be asked before anything had been encoded.
    QByteArray bytes = encoder.encode(text);
    *lossless = !encoder.hasError();
    return bytes;
}

// Named arrays with static storage, because a string literal cannot itself be a template argument.
constexpr char gb2312[] = "GB2312";
constexpr char latin1[] = "ISO-8859-1";

// The code pages a row runs with: the system's (whatever it is) and two fixed ones.
NotesCodec::CodePage codePageNamed(const QString &name)
{
    if (name == u"GB2312")
        return {&decodeWith<gb2312>, &encodeWith<gb2312>};
    if (name == u"Latin-1")
        return {&decodeWith<latin1>, &encodeWith<latin1>};
    // Any name but the two above lands here, so a misspelt one in a row silently tests the
    // system's code page.
    return NotesCodec::ansiCodePage();
}

const QByteArray utf8Mark = "\xEF\xBB\xBF"_ba;

} // namespace

// Qt Test pairs each test slot with the slot of the same name ending in _data and runs it once per
// row. Rows name their code page as text, which codePageNamed() turns into the pair of converters.
class TestNotesCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decode_data();
    void decode();
    void encode_data();
    void encode();
    void normaliseLineBreaks_data();
    void normaliseLineBreaks();
    void systemCodePageIgnoresLocale_data();
    void systemCodePageIgnoresLocale();
};

void TestNotesCodec::decode_data()
{
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // False as soon as any byte had to be replaced; changed line breaks alone leave it true.
    QTest::addColumn<bool>("faithful");

    const QString notes = u"金价 1.5%\r\n笔记 😀\r\n"_s;
    QTest::newRow("UTF-16 LE mark")
        << u"system"_s << "\xFF\xFE" + utf16(notes, true) << notes << true;
    QTest::newRow("UTF-16 BE mark")
        << u"system"_s << "\xFE\xFF" + utf16(notes, false) << notes << true;
    QTest::newRow("UTF-8 mark") << u"system"_s << utf8Mark + notes.toUtf8() << notes << true;
    QTest::newRow("UTF-16 LE mark with LF breaks")
        << u"system"_s << "\xFF\xFE" + utf16(u"a\nb\n"_s, true) << u"a\r\nb\r\n"_s << true;
    QTest::newRow("UTF-8 mark with CR breaks")
        << u"system"_s << utf8Mark + "a\rb\r"_ba << u"a\r\nb\r\n"_s << true;
    // Only the first EF BB BF is taken off; the second decodes to U+FEFF and stays in the text.
    QTest::newRow("a second mark is text")
        << u"system"_s << utf8Mark + utf8Mark + "a"_ba << u"\uFEFFa"_s << true;

    QTest::newRow("empty file") << u"system"_s << QByteArray() << QString() << true;
    QTest::newRow("UTF-16 LE mark alone") << u"system"_s << "\xFF\xFE"_ba << QString() << true;
    QTest::newRow("UTF-16 BE mark alone") << u"system"_s << "\xFE\xFF"_ba << QString() << true;
    QTest::newRow("UTF-8 mark alone") << u"system"_s << utf8Mark << QString() << true;

    QTest::newRow("ASCII without mark")
        << u"system"_s << "Buy 1g\r\nsell\r\n"_ba << u"Buy 1g\r\nsell\r\n"_s << true;
    QTest::newRow("LF-only breaks")
        << u"system"_s << "a\nb\n\nc"_ba << u"a\r\nb\r\n\r\nc"_s << true;
    QTest::newRow("CR-only breaks")
        << u"system"_s << "a\rb\r\rc"_ba << u"a\r\nb\r\n\r\nc"_s << true;
    // The _ba suffix keeps the zero bytes, so this is four bytes, 61 00 62 00, and four characters
    // come out: nothing guesses at UTF-16.
    QTest::newRow("UTF-16 without mark is read as the code page")
        << u"system"_s << "a\0b\0"_ba << u"a\0b\0"_s << true;

    // The literal is split because a hex escape takes every hex digit after it: "\xFFb" would be
    // one escape, not FF and the letter b.
    QTest::newRow("UTF-8 mark, invalid byte") << u"system"_s
                                              << utf8Mark
            + "a\xFF"
              "b"_ba << u"a\uFFFDb"_s << false;
    // E9 87 begins a three-byte sequence whose last byte is missing; each of the two bytes gives
    // its own U+FFFD.
    QTest::newRow("UTF-8 mark, cut sequence at the end")
        << u"system"_s << utf8Mark + "a\xE9\x87"_ba << u"a\uFFFD\uFFFD"_s << false;
    QTest::newRow("UTF-8 mark, encoded surrogate")
        << u"system"_s << utf8Mark + "\xED\xA0\x80"_ba << u"\uFFFD\uFFFD\uFFFD"_s << false;
    // Three bytes follow the mark: 61 00 is "a", and the single 62 left over becomes U+FFFD.
    QTest::newRow("UTF-16 LE, odd byte count") << u"system"_s
                                               << "\xFF\xFE"
                                                  "a\0b"_ba
                                               << u"a\uFFFD"_s << false;
    // 3D D8 is the unit D83D, a high surrogate with "y" after it instead of a low one. Only that
    // unit is replaced; "y" survives.
    QTest::newRow("UTF-16 LE, lone high surrogate")
        << u"system"_s << "\xFF\xFE" + utf16(u"x"_s, true) + "\x3D\xD8" + utf16(u"y"_s, true)
        << u"x\uFFFDy"_s << false;
    // The _ba suffix is needed here: as a plain C string the literal would end at its zero byte
    // and lose half of the unit DE00.
    QTest::newRow("UTF-16 BE, lone low surrogate at the end")
        << u"system"_s << "\xFE\xFF" + utf16(u"x"_s, false) + "\xDE\x00"_ba << u"x\uFFFD"_s
        << false;

    QTest::newRow("GB2312 text") << u"GB2312"_s << "\xBD\xF0\xBC\xDB\nA"_ba << u"金价\r\nA"_s
                                 << true;
    // This converter puts U+001A, not U+FFFD, for each bad byte, so looking for U+FFFD in the text
    // would not be enough to tell that it is unfaithful.
    QTest::newRow("GB2312 invalid bytes")
        << u"GB2312"_s << "\xBD\xF0\xFF\xFF"_ba << u"金\u001A\u001A"_s << false;
    QTest::newRow("Latin-1 bytes are all valid")
        << u"Latin-1"_s << "\xE9t\xE9"_ba << u"été"_s << true;
}

void TestNotesCodec::decode()
{
    QFETCH(QString, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, faithful);
    // Asked for each row, so the rows with other code pages still run where this converter is
    // absent.
    if (codePage == u"GB2312" && !QStringDecoder(gb2312).isValid())
        QSKIP("no GB2312 converter of Qt's to stand in (a Qt without ICU); tst_exit checks the "
              "system's code page 936");

    const NotesCodec::Decoded decoded = NotesCodec::decode(bytes, codePageNamed(codePage));
    QCOMPARE(decoded.text, text);
    QCOMPARE(decoded.faithful, faithful);
}

void TestNotesCodec::encode_data()
{
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes"); // a null array: UTF-8 with its mark

    // An empty array but not a null one, so the row expects 0 bytes and not a lone UTF-8 mark.
    QTest::newRow("empty text, 0 bytes") << u"system"_s << QString() << ""_ba;
    QTest::newRow("ASCII, no mark")
        << u"system"_s << u"Line 1\r\nLine 2\r\n"_s << "Line 1\r\nLine 2\r\n"_ba;
    QTest::newRow("no line end added") << u"system"_s << u"last"_s << "last"_ba;
    // In UTF-8 a leading U+FEFF is EF BB BF, which loading would strip as the mark. With a real
    // mark in front, only that one is stripped and the character survives.
    QTest::newRow("leading U+FEFF would be taken for a mark")
        << u"system"_s << u"\uFEFFa"_s << QByteArray();
    QTest::newRow("lone CR and LF are written as they stand")
        << u"system"_s << u"a\nb\r"_s << "a\nb\r"_ba;

    QTest::newRow("GB2312 text in GB2312")
        << u"GB2312"_s << u"金价\r\n"_s << "\xBD\xF0\xBC\xDB\r\n"_ba;
    // One character that does not fit moves the whole text to UTF-8, including those that would
    // fit.
    QTest::newRow("euro sign GB2312 cannot hold") << u"GB2312"_s << u"金 €\r\n"_s << QByteArray();
    QTest::newRow("emoji GB2312 cannot hold") << u"GB2312"_s << u"😀"_s << QByteArray();
    QTest::newRow("Latin-1 text in Latin-1") << u"Latin-1"_s << u"été"_s << "\xE9t\xE9"_ba;
    QTest::newRow("Chinese Latin-1 cannot hold") << u"Latin-1"_s << u"金价"_s << QByteArray();
    // The bytes would be FF FE 61 62, read back as a mark and the single character U+6261.
    QTest::newRow("Latin-1 bytes FF FE would read as UTF-16 LE")
        << u"Latin-1"_s << u"ÿþab"_s << QByteArray();
    QTest::newRow("Latin-1 bytes FE FF would read as UTF-16 BE")
        << u"Latin-1"_s << u"þÿab"_s << QByteArray();
    QTest::newRow("Latin-1 bytes EF BB BF would read as UTF-8")
        << u"Latin-1"_s << u"ï»¿ab"_s << QByteArray();
    QTest::newRow("Latin-1 FF FE inside the text is fine")
        << u"Latin-1"_s << u"aÿþ"_s << "a\xFF\xFE"_ba;
}

void TestNotesCodec::encode()
{
    QFETCH(QString, codePage);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    if (codePage == u"GB2312" && !QStringDecoder(gb2312).isValid())
        QSKIP("no GB2312 converter of Qt's to stand in (a Qt without ICU); tst_exit checks the "
              "system's code page 936");

    const QByteArray encoded = NotesCodec::encode(text, codePageNamed(codePage));
    // isNull(), not isEmpty(): the empty text's row expects an array that is empty yet not null.
    QCOMPARE(encoded, bytes.isNull() ? utf8Mark + text.toUtf8() : bytes);

    // Saved notes load back as they were typed.
    const NotesCodec::Decoded decoded = NotesCodec::decode(encoded, codePageNamed(codePage));
    QVERIFY(decoded.faithful);
    // encode() leaves lone CR and LF alone while decode() turns them into CR LF, so the round trip
    // equals the normalised text: "a\nb\r" returns as "a\r\nb\r\n".
    QCOMPARE(decoded.text, NotesCodec::normaliseLineBreaks(text));
}

void TestNotesCodec::normaliseLineBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no breaks") << u"abc"_s << u"abc"_s;
    QTest::newRow("CR LF stays") << u"a\r\nb\r\n"_s << u"a\r\nb\r\n"_s;
    QTest::newRow("LF CR is two breaks") << u"a\n\rb"_s << u"a\r\n\r\nb"_s;
    // The first CR has no LF of its own and counts as a break; the CR LF after it is the second.
    QTest::newRow("CR CR LF") << u"\r\r\n"_s << u"\r\n\r\n"_s;
    QTest::newRow("breaks at both ends") << u"\nx\r"_s << u"\r\nx\r\n"_s;
}

void TestNotesCodec::normaliseLineBreaks()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(NotesCodec::normaliseLineBreaks(text), expected);
}

void TestNotesCodec::systemCodePageIgnoresLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("C") << QByteArray("C");
    QTest::newRow("POSIX") << QByteArray("POSIX");
    QTest::newRow("C.UTF-8") << QByteArray("C.UTF-8");
}

// Notes written under one locale read back under any other: off Windows the system's 8-bit
// code page is UTF-8 whatever the locale says.
void TestNotesCodec::systemCodePageIgnoresLocale()
{
    QFETCH(QByteArray, locale);
#ifdef Q_OS_WIN
    QSKIP("Windows writes notes in its ANSI code page; tst_exit checks it");
#endif
    // Copied into a string, since a later setlocale() may overwrite the buffer that the returned
    // pointer refers to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // For a locale the system lacks, setlocale() returns null and changes nothing, so leaving the
    // test here needs no restoring.
    QVERIFY(std::setlocale(LC_ALL, locale.constData()));
    const QString notes = u"止损 820\r\n目标 900\r\n"_s;
    const QByteArray bytes = NotesCodec::encode(notes);
    // Decodes independently made UTF-8 rather than the bytes from encode(), so matching mistakes
    // in the two directions cannot cancel out.
    const NotesCodec::Decoded decoded = NotesCodec::decode(notes.toUtf8());
    // Restored before the comparisons: a failing QCOMPARE returns at once and would leave the
    // process in the row's locale for the tests that follow.
    std::setlocale(LC_ALL, before.c_str());
    QCOMPARE(bytes, notes.toUtf8()); // no mark: it fits the code page
    QCOMPARE(decoded.text, notes);
    QVERIFY(decoded.faithful);
}

QTEST_GUILESS_MAIN(TestNotesCodec)
#include "tst_notescodec.moc"
