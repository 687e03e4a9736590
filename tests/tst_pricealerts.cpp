// The price alerts' rule: sequences of refreshes (numbers, failed refreshes, fields without a
// number, zeros) against armed levels, and the messages they give.
#include "ticker/core/pricealerts.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// "670": a number; "-": a field without one; "fail": a failed refresh (neither has a number).
std::optional<double> number(const QString &field)
{
    if (field == u"-"_s || field == u"fail"_s)
        return std::nullopt;
    return field.toDouble();
}

// Arms what "cnyAbove=670 usdBelow=1900" names.
void arm(PriceAlerts &alerts, const QString &levels)
{
    for (const QString &item : levels.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList kv = item.split(u'=');
        const QString &name = kv.at(0);
        // Anything not starting with cny counts as UsdGold and anything not ending in Above as
        // Below, with no check, so a row must spell the names exactly.
        const AlertQuote quote
            = name.startsWith(u"cny"_s) ? AlertQuote::CnyGold : AlertQuote::UsdGold;
        const AlertDirection direction
            = name.endsWith(u"Above"_s) ? AlertDirection::Above : AlertDirection::Below;
        alerts.setLevel(quote, direction, kv.at(1).toDouble());
    }
}

// Runs the refreshes ("cny usd" each, or "fail") and gives each one's message ("" for none).
QStringList run(PriceAlerts &alerts, const QStringList &refreshes)
{
    QStringList messages;
    for (const QString &refresh : refreshes) {
        const QStringList fields = refresh.split(u' ');
        // "fail" is a single field, which then stands for both quotes.
        const QString usd = fields.size() > 1 ? fields.at(1) : fields.at(0);
        // Adds one entry per refresh, empty or not, so the result lines up with the list of
        // refreshes.
        messages << PriceAlerts::message(alerts.check(number(fields.at(0)), number(usd)));
    }
    return messages;
}

} // namespace

class TestPriceAlerts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sequences_data();
    void sequences();
    void oneTimeAlertDisarmsItself();
    void armingNotesTheLastPrice_data();
    void armingNotesTheLastPrice();
    void sameLevelAgainKeepsItsSide();
};

void TestPriceAlerts::sequences_data()
{
    QTest::addColumn<QString>("levels");
    QTest::addColumn<bool>("repeating");
    QTest::addColumn<QStringList>("refreshes");
    QTest::addColumn<QStringList>("messages");
    // Levels and prices appear with two decimals, so a quote of 1899.2 must end the message as
    // 1899.20.
    const QString up = u"本币金 高于 670.00，现价 "_s;
    const QString down = u"美元金 低于 1900.00，现价 "_s;

    QTest::newRow("rising through the level fires")
        << u"cnyAbove=670"_s << false << QStringList {u"669.5 2000"_s, u"670.25 2000"_s}
        << QStringList {u""_s, up + u"670.25"_s};
    QTest::newRow("reaching the level exactly fires")
        << u"cnyAbove=670"_s << false << QStringList {u"669.99 2000"_s, u"670.00 2000"_s}
        << QStringList {u""_s, up + u"670.00"_s};
    QTest::newRow("falling through a level below fires")
        << u"usdBelow=1900"_s << false << QStringList {u"669 1900.5"_s, u"669 1899.2"_s}
        << QStringList {u""_s, down + u"1899.20"_s};
    // 671 is noted as past the level, so 672 is no crossing. 669 brings the price back to the
    // short side, and 670.5 then fires.
    QTest::newRow("first quote past the level only notes the side")
        << u"cnyAbove=670"_s << false
        << QStringList {u"671 2000"_s, u"672 2000"_s, u"669 2000"_s, u"670.5 2000"_s}
        << QStringList {u""_s, u""_s, u""_s, up + u"670.50"_s};
    QTest::newRow("first quote short of the level does not fire")
        << u"cnyAbove=670"_s << false << QStringList {u"600 2000"_s, u"650 2000"_s}
        << QStringList {u""_s, u""_s};
    // The failed refreshes leave the side as 669 set it, so 671 still counts as a crossing.
    QTest::newRow("a crossing during an outage fires on the first good quote")
        << u"cnyAbove=670"_s << false
        << QStringList {u"669 2000"_s, u"fail"_s, u"fail"_s, u"671 2000"_s}
        << QStringList {u""_s, u""_s, u""_s, up + u"671.00"_s};
    QTest::newRow("a field without a number keeps the side")
        << u"cnyAbove=670"_s << false << QStringList {u"669 2000"_s, u"- 2000"_s, u"671 2000"_s}
        << QStringList {u""_s, u""_s, up + u"671.00"_s};
    // The failure leaves no side behind, which makes 671 the first quote. It sets the side to
    // past, and 672 stays silent.
    QTest::newRow("a failed first refresh notes nothing")
        << u"cnyAbove=670"_s << false << QStringList {u"fail"_s, u"671 2000"_s, u"672 2000"_s}
        << QStringList {u""_s, u""_s, u""_s};
    // Zero is below 1900 as a number, so it has to be left out before the comparison.
    QTest::newRow("zero never fires nor changes the side")
        << u"usdBelow=1900"_s << false
        << QStringList {u"669 2000"_s, u"669 0"_s, u"669 0.00"_s, u"669 1950"_s}
        << QStringList {u""_s, u""_s, u""_s, u""_s};
    // 1800 sets the side to past. If the zero cleared that side or moved it, 1850 could fire.
    QTest::newRow("zero after a price below does not count as coming from above")
        << u"usdBelow=1900"_s << false << QStringList {u"669 1800"_s, u"669 0"_s, u"669 1850"_s}
        << QStringList {u""_s, u""_s, u""_s};
    QTest::newRow("one-time alert fires once")
        << u"cnyAbove=670"_s << false
        << QStringList {u"669 2000"_s, u"671 2000"_s, u"660 2000"_s, u"675 2000"_s}
        << QStringList {u""_s, up + u"671.00"_s, u""_s, u""_s};
    // 669.5 and 669.34 are both back under the level but inside the band that ends at 669.33, so
    // the later rises stay silent.
    QTest::newRow("repeating: hovering at the level fires once")
        << u"cnyAbove=670"_s << true
        << QStringList {u"669 2000"_s,   u"670.1 2000"_s,  u"669.5 2000"_s,
                        u"670.2 2000"_s, u"669.34 2000"_s, u"670.3 2000"_s}
        << QStringList {u""_s, up + u"670.10"_s, u""_s, u""_s, u""_s, u""_s};
    // 669.33 lies exactly on the edge of the band, and the edge is enough.
    QTest::newRow("repeating: back past the band fires again")
        << u"cnyAbove=670"_s << true
        << QStringList {u"669 2000"_s, u"670.1 2000"_s, u"669.33 2000"_s, u"670.2 2000"_s}
        << QStringList {u""_s, up + u"670.10"_s, u""_s, up + u"670.20"_s};
    // The band for 1900 is 1.9 wide. 1901.8 is still inside it, so the second 1899 is silent;
    // 1901.9 reaches its edge, and 1900 then fires by touching the level.
    QTest::newRow("repeating below: the band lies above the level")
        << u"usdBelow=1900"_s << true
        << QStringList {u"669 1901"_s, u"669 1899"_s,   u"669 1901.8"_s,
                        u"669 1899"_s, u"669 1901.9"_s, u"669 1900"_s}
        << QStringList {u""_s, down + u"1899.00"_s, u""_s, u""_s, u""_s, down + u"1900.00"_s};
    // The band counts only after an alert has fired. Nothing fired at 670.2, so 669.9 is far
    // enough back; after the message at 670.1 the same 669.9 is not.
    QTest::newRow("started past the level: back under it, the next crossing fires")
        << u"cnyAbove=670"_s << true
        << QStringList {u"670.2 2000"_s, u"669.9 2000"_s, u"670.1 2000"_s, u"669.9 2000"_s,
                        u"670.2 2000"_s}
        << QStringList {u""_s, u""_s, up + u"670.10"_s, u""_s, u""_s};
    QTest::newRow("repeating: the band holds across a failed refresh")
        << u"cnyAbove=670"_s << true
        << QStringList {u"669 2000"_s, u"670.5 2000"_s, u"fail"_s, u"669.5 2000"_s, u"670.5 2000"_s}
        << QStringList {u""_s, up + u"670.50"_s, u""_s, u""_s, u""_s};
    // The lines are joined by a line feed with none at the end, the CnyGold one first.
    QTest::newRow("several alerts in one refresh make one message")
        << u"cnyAbove=670 usdBelow=1900"_s << false << QStringList {u"669 1901"_s, u"671 1899"_s}
        << QStringList {u""_s, up + u"671.00\n"_s + down + u"1899.00"_s};
    // 590 is as short of 670 as 650 was, so the alert above stays silent.
    QTest::newRow("a jump past both levels of a quote fires the one it crossed")
        << u"cnyAbove=670 cnyBelow=600"_s << false << QStringList {u"650 2000"_s, u"590 2000"_s}
        << QStringList {u""_s, u"本币金 低于 600.00，现价 590.00"_s};
}

void TestPriceAlerts::sequences()
{
    QFETCH(QString, levels);
    QFETCH(bool, repeating);
    QFETCH(QStringList, refreshes);
    QFETCH(QStringList, messages);
    PriceAlerts alerts;
    // Set before the refreshes, as it decides what an alert does once it has fired.
    alerts.setRepeating(repeating);
    arm(alerts, levels);
    QCOMPARE(run(alerts, refreshes), messages);
}

void TestPriceAlerts::oneTimeAlertDisarmsItself()
{
    PriceAlerts alerts;
    arm(alerts, u"cnyAbove=670 cnyBelow=600"_s);
    // 650 sets both sides and 680 crosses 670 alone. The level at 600 has not fired and so stays
    // armed.
    run(alerts, {u"650 2000"_s, u"680 2000"_s});
    QVERIFY(!alerts.level(AlertQuote::CnyGold, AlertDirection::Above));
    QCOMPARE(alerts.level(AlertQuote::CnyGold, AlertDirection::Below), std::optional(600.0));
    alerts.setRepeating(true);
    arm(alerts, u"usdAbove=2100"_s);
    // 2000 to 2200 crosses 2100, and in repeating mode the level is still there afterwards.
    run(alerts, {u"680 2000"_s, u"680 2200"_s});
    QCOMPARE(alerts.level(AlertQuote::UsdGold, AlertDirection::Above), std::optional(2100.0));
}

void TestPriceAlerts::armingNotesTheLastPrice_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("message");
    QTest::newRow("armed short of the price's level: the next crossing fires")
        << u"669 2000"_s << u"670.25 2000"_s << u"本币金 高于 670.00，现价 670.25"_s;
    QTest::newRow("armed with the price already past: no message")
        << u"671 2000"_s << u"672 2000"_s << u""_s;
    QTest::newRow("armed before any quote: the first quote only notes the side")
        << u"fail"_s << u"671 2000"_s << u""_s;
}

void TestPriceAlerts::armingNotesTheLastPrice()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, message);
    PriceAlerts alerts;
    // No level is armed yet, but the refresh still leaves its price behind for the arming that
    // follows.
    run(alerts, {before});
    // The side comes from that last price: 669 is short of 670, so 670.25 fires, while 671 is
    // already past it and 672 does not. After a failed refresh there is no price to take a side
    // from.
    arm(alerts, u"cnyAbove=670"_s);
    QCOMPARE(run(alerts, {after}), QStringList {message});
}

void TestPriceAlerts::sameLevelAgainKeepsItsSide()
{
    PriceAlerts alerts;
    arm(alerts, u"cnyAbove=670"_s);
    run(alerts, {u"669 2000"_s, u"669.5 2000"_s});
    // The dialog accepted again with the price now past: the level is the same, so the side
    // noted before holds and the crossing still fires.
    run(alerts, {u"fail"_s});
    arm(alerts, u"cnyAbove=670"_s);
    QCOMPARE(run(alerts, {u"671 2000"_s}), QStringList {u"本币金 高于 670.00，现价 671.00"_s});
    // A new level is armed afresh from the last price.
    arm(alerts, u"cnyAbove=670.5"_s);
    // The last price, 671, is already past 670.5, so the new level starts on the far side and 672
    // is no crossing.
    QCOMPARE(run(alerts, {u"672 2000"_s}), QStringList {u""_s});
}

// Runs without a display, since the rule needs no window.
QTEST_GUILESS_MAIN(TestPriceAlerts)
#include "tst_pricealerts.moc"
