/*
 * Tests the path from a decoded feed body to two gold quotes: capital letters become trend arrows,
 * the text is split into fields, and the first two fields become the renminbi and the US-dollar
 * quote with the number each begins with. The steps are first tested alone and then together
 * through parseQuotes(). The expected values keep three cases apart: a missing field, an empty
 * field and a field without a number.
 */
#include "ticker/core/feedtext.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Each test slot is paired by name with its _data slot and runs once for each row of that table.
class TestFeedText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trendArrows_data();
    void trendArrows();
    void splitFields_data();
    void splitFields();
    void parseQuotes_data();
    void parseQuotes();
    void quoteValue_data();
    void quoteValue();
};

// The replacement goes letter by letter, without regard to words: U, D and R change wherever they
// stand, so "USD" becomes "↑S↓". Lower-case letters stay as they are.
void TestFeedText::trendArrows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("each capital letter") << u"1R 2U 3D"_s << u"1→ 2↑ 3↓"_s;
    QTest::newRow("lower case unchanged") << u"rud"_s << u"rud"_s;
    QTest::newRow("every occurrence") << u"UUDDRR"_s << u"↑↑↓↓→→"_s;
    QTest::newRow("letters anywhere, blanks and bars kept") << u"DUR|a b\r\n"_s << u"↓↑→|a b\r\n"_s;
    QTest::newRow("other capitals unchanged") << u"USD"_s << u"↑S↓"_s;
}

void TestFeedText::trendArrows()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(FeedText::withTrendArrows(text), expected);
}

// A bar or a run of characters up to U+0020 separates fields, and blanks next to a bar add no
// further field. Two bars in a row enclose an empty field. Quotes count at the start of a field
// alone, where they protect bars and blanks.
void TestFeedText::splitFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("two fields then CR LF")
        << u"1234.5U|280.2D\r\n"_s << QStringList {u"1234.5U"_s, u"280.2D"_s};
    QTest::newRow("line break separates")
        << u"1234.5U\r\n280.2D"_s << QStringList {u"1234.5U"_s, u"280.2D"_s};
    QTest::newRow("space separates like a bar")
        << u"12 34|5"_s << QStringList {u"12"_s, u"34"_s, u"5"_s};
    QTest::newRow("three fields") << u"a|b|c"_s << QStringList {u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("empty middle field") << u"a||b"_s << QStringList {u"a"_s, QString(), u"b"_s};
    QTest::newRow("leading bar") << u"|a"_s << QStringList {QString(), u"a"_s};
    // A bar as the very last character adds an empty field, but the same bar followed by a line
    // end, in the next row, does not. A body that ends in CR LF thus yields one field for "a|".
    QTest::newRow("bar as very last character") << u"a|"_s << QStringList {u"a"_s, QString()};
    QTest::newRow("bar followed by blanks only") << u"a|\r\n"_s << QStringList {u"a"_s};
    QTest::newRow("blank before bar") << u"a |b"_s << QStringList {u"a"_s, u"b"_s};
    QTest::newRow("blanks around bar") << u"  a \t| \x01 b  "_s << QStringList {u"a"_s, u"b"_s};
    QTest::newRow("single field") << u"a"_s << QStringList {u"a"_s};
    QTest::newRow("empty text") << QString() << QStringList();
    QTest::newRow("blanks only") << u" \t\r\n\x1f"_s << QStringList();
    QTest::newRow("quoted field keeps bar") << u"\"x|y\"|z"_s << QStringList {u"x|y"_s, u"z"_s};
    QTest::newRow("quoted field keeps blanks") << u"\"a b\" c"_s << QStringList {u"a b"_s, u"c"_s};
    QTest::newRow("text after closing quote starts a field")
        << u"\"ab\"cd|e"_s << QStringList {u"ab"_s, u"cd"_s, u"e"_s};
    QTest::newRow("unclosed quote runs to the end") << u"\"x|y"_s << QStringList {u"x|y"_s};
    QTest::newRow("doubled quote stands for one")
        << u"\"a\"\"b\"|c"_s << QStringList {u"a\"b"_s, u"c"_s};
    QTest::newRow("empty quoted field") << u"\"\"|c"_s << QStringList {QString(), u"c"_s};
    QTest::newRow("quote inside a field is ordinary")
        << u"a\"b|c"_s << QStringList {u"a\"b"_s, u"c"_s};
    // The _s literal keeps its full length, so the NUL and the text after it do reach
    // splitFields(), which must stop there by itself.
    QTest::newRow("NUL ends the text") << u"a\0|b"_s << QStringList {u"a"_s};
    QTest::newRow("bar just before NUL is the last character")
        << u"a|\0b"_s << QStringList {u"a"_s, QString()};
    // U+00A0 is a space to Unicode but lies above U+0020, so it belongs to the field.
    QTest::newRow("characters above blank are field text")
        << u"本币金\u00a0&x|y"_s << QStringList {u"本币金\u00a0&x"_s, u"y"_s};
}

void TestFeedText::splitFields()
{
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    QCOMPARE(FeedText::splitFields(text), fields);
}

// The table writes "--.--" for a quote that was not set and an empty string for one set from an
// empty field. In "a||b" the second quote is set and empty, so the pair is complete; in "a|" with
// a line end it is missing.
void TestFeedText::parseQuotes_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("cnyGold");
    QTest::addColumn<QString>("usdGold");
    QTest::addColumn<bool>("complete");

    const QString old = u"--.--"_s;
    QTest::newRow("two fields with arrows")
        << u"1234.5U|280.2D\r\n"_s << u"1234.5↑"_s << u"280.2↓"_s << true;
    QTest::newRow("fields on two lines")
        << u"1234.5U\r\n280.2D"_s << u"1234.5↑"_s << u"280.2↓"_s << true;
    QTest::newRow("third field ignored") << u"a|b|c"_s << u"a"_s << u"b"_s << true;
    QTest::newRow("empty second field written") << u"a||b"_s << u"a"_s << QString() << true;
    QTest::newRow("empty first field written") << u"|a"_s << QString() << u"a"_s << true;
    QTest::newRow("trailing bar gives empty US-dollar gold")
        << u"a|"_s << u"a"_s << QString() << true;
    QTest::newRow("one field gives renminbi gold alone") << u"a|\r\n"_s << u"a"_s << old << false;
    QTest::newRow("NUL leaves one field") << u"a\0|b"_s << u"a"_s << old << false;
    QTest::newRow("no fields writes nothing") << u" \r\n"_s << old << old << false;
    // The bar count stays the same, but the first field arrives with its arrows in place and the
    // lower-case one unchanged.
    QTest::newRow("arrows before splitting") << u"USD|usd"_s << u"↑S↓"_s << u"usd"_s << true;
    QTest::newRow("ampersand kept as sent") << u"1&2|&&"_s << u"1&2"_s << u"&&"_s << true;
    QTest::newRow("quoted field with arrows") << u"\"U D\"|R"_s << u"↑ ↓"_s << u"→"_s << true;
}

// A missing quote leaves what the strip showed ("--.--" here).
void TestFeedText::parseQuotes()
{
    QFETCH(QString, body);
    const Quotes quotes = FeedText::parseQuotes(body);
    QTEST(quotes.complete(), "complete");
    QTEST(quotes.cnyGold ? quotes.cnyGold->text : u"--.--"_s, "cnyGold");
    QTEST(quotes.usdGold ? quotes.usdGold->text : u"--.--"_s, "usdGold");
    // Each quote carries the number its text begins with.
    for (const std::optional<Quote> &quote : {quotes.cnyGold, quotes.usdGold}) {
        if (quote)
            QCOMPARE(quote->value, FeedText::quoteValue(quote->text));
    }
}

// A number must begin with an ASCII digit and may have one decimal point. Reading stops at the
// first character that does not fit, so "1,240.50" gives 1 and "1.2.3" gives 1.2. A sign, blank or
// point in front means no number.
void TestFeedText::quoteValue_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("hasNumber");
    QTest::addColumn<double>("value");

    QTest::newRow("two decimals, rising") << u"1240.50↑"_s << true << 1240.5;
    QTest::newRow("falling") << u"2860.37↓"_s << true << 2860.37;
    QTest::newRow("unchanged, whole number") << u"1234→"_s << true << 1234.0;
    QTest::newRow("digits alone") << u"2860"_s << true << 2860.0;
    QTest::newRow("point without decimals") << u"1240."_s << true << 1240.0;
    QTest::newRow("leading zeros") << u"007.50"_s << true << 7.5;
    QTest::newRow("zero") << u"0.00↑"_s << true << 0.0;
    QTest::newRow("text after the arrow ignored") << u"1240.5↑涨0.3"_s << true << 1240.5;
    QTest::newRow("second point ends the number") << u"1.2.3"_s << true << 1.2;
    QTest::newRow("comma ends the number") << u"1,240.50"_s << true << 1.0;
    QTest::newRow("exponent not read") << u"1e5"_s << true << 1.0;
    // A one with 300 zeros is 1e300, still below the double limit of about 1.8e308. The rows with
    // 400 nines exceed it and must give no value instead of infinity.
    QTest::newRow("three hundred digits, still finite")
        << (u"1"_s + QString(300, u'0')) << true << 1e300;
    QTest::newRow("many decimals") << (u"1."_s + QString(400, u'5')) << true << 1.5555555555555556;

    QTest::newRow("minus sign") << u"-12.5↓"_s << false << 0.0;
    QTest::newRow("plus sign") << u"+12.5↑"_s << false << 0.0;
    QTest::newRow("leading point") << u".5"_s << false << 0.0;
    QTest::newRow("placeholder of a strip without quotes") << u"--.--"_s << false << 0.0;
    QTest::newRow("arrow alone") << u"↑"_s << false << 0.0;
    QTest::newRow("letters") << u"USD"_s << false << 0.0;
    QTest::newRow("leading blank") << u" 12"_s << false << 0.0;
    // QChar::isDigit() accepts these digits and the Arabic-Indic ones below, so a check built on
    // it would not meet these rows.
    QTest::newRow("full-width digits") << u"１２３"_s << false << 0.0;
    QTest::newRow("Arabic-Indic digits") << u"١٢٣"_s << false << 0.0;
    QTest::newRow("four hundred digits overflow") << QString(400, u'9') << false << 0.0;
    QTest::newRow("overflow with decimals") << (QString(400, u'9') + u".5↑"_s) << false << 0.0;
    QTest::newRow("empty") << QString() << false << 0.0;
}

void TestFeedText::quoteValue()
{
    QFETCH(QString, field);
    QFETCH(bool, hasNumber);
    QFETCH(double, value);
    const std::optional<double> number = FeedText::quoteValue(field);
    QCOMPARE(number.has_value(), hasNumber);
    // The 0.0 in rows without a number is a filler and is not compared. QCOMPARE on doubles allows
    // a small relative difference, so the long-decimal row need not match to the last bit.
    if (hasNumber)
        QCOMPARE(*number, value);
}

// No GUI is needed for plain text functions, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestFeedText)
#include "tst_feedtext.moc"
