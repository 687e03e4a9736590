// The program's settings as declared once each: what a file gives for every value, the change
// signal naming the value, which values are written at once and which by the exit command, and
// a write that fails.
#include "platform/system/failure.h"
#include "settings/settings.h"
#include "tests/testfiles.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Key = Settings::Key;

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void valuesRead_data();
    void valuesRead();
    void changedNamesTheValue();
    void writtenAsDeclared();
    void failedWriteKeepsTheNewValues();

private:
    QString ini() const { return m_folder->filePath(u"GoldCfg.ini"_s); }
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestSettings::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void TestSettings::valuesRead_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Key>("key");
    QTest::addColumn<QVariant>("expected");
    const QByteArray none;
    QTest::newRow("no file: the box unticked") << none << Key::PortalStaysClosed << QVariant(false);
    QTest::newRow("no file: no place") << none << Key::StripLeft << QVariant();
    QTest::newRow("no file: no edges") << none << Key::StripEdges << QVariant(u""_s);
    QTest::newRow("no file: no level") << none << Key::CnyAbove << QVariant(u""_s);
    QTest::newRow("no file: no repeat") << none << Key::AlertRepeat << QVariant(false);
    QTest::newRow("a flag in hexadecimal")
        << QByteArray("[ShowForm]\r\nShow=0x10\r\n") << Key::PortalStaysClosed << QVariant(true);
    QTest::newRow("a flag that is a word is its default")
        << QByteArray("[Alert]\r\nRepeat=yes\r\n") << Key::AlertRepeat << QVariant(false);
    QTest::newRow("a number with blanks")
        << QByteArray("[Strip]\r\nLeft= -40 \r\n") << Key::StripLeft << QVariant(-40);
    QTest::newRow("a number that is a word is none")
        << QByteArray("[Strip]\r\nTop=ten\r\n") << Key::StripTop << QVariant();
    QTest::newRow("a number past 32 bits is none")
        << QByteArray("[Strip]\r\nTop=4294967296\r\n") << Key::StripTop << QVariant();
    QTest::newRow("a level kept as written")
        << QByteArray("[Alert]\r\nUsdBelow=abc\r\n") << Key::UsdBelow << QVariant(u"abc"_s);
    QTest::newRow("keys in any letter case")
        << QByteArray("[alert]\r\ncnyabove=670\r\n") << Key::CnyAbove << QVariant(u"670"_s);
}

void TestSettings::valuesRead()
{
    QFETCH(QByteArray, file);
    QFETCH(Key, key);
    QFETCH(QVariant, expected);
    if (!file.isEmpty())
        QVERIFY(writeAll(ini(), file));
    Settings settings(ini());
    settings.load();
    QCOMPARE(settings.value(key), expected);
    QCOMPARE(settings.number(key).has_value(), expected.typeId() == QMetaType::Int);
}

void TestSettings::changedNamesTheValue()
{
    Settings settings(ini());
    settings.load();
    QSignalSpy changed(&settings, &Settings::changed);
    settings.set({{Key::StripLeft, 10}, {Key::StripTop, 20}, {Key::StripEdges, u""_s}});
    QCOMPARE(changed.size(), 2); // the edges were empty already
    QCOMPARE(changed[0].first().value<Key>(), Key::StripLeft);
    QCOMPARE(changed[1].first().value<Key>(), Key::StripTop);
    settings.set(Key::StripLeft, 10);
    QCOMPARE(changed.size(), 2);
    settings.set(Key::PortalStaysClosed, true);
    QCOMPARE(changed.size(), 3);
    QCOMPARE(changed[2].first().value<Key>(), Key::PortalStaysClosed);
    QVERIFY(settings.flag(Key::PortalStaysClosed));
}

// The alerts are written as soon as they are set; the box and the place only by the exit
// command, the place once the program has set it.
void TestSettings::writtenAsDeclared()
{
    QVERIFY(writeAll(ini(), "[Other]\r\nKept=1\r\n"));
    Settings settings(ini());
    settings.load();
    settings.set({{Key::CnyBelow, u"660"_s}, {Key::AlertRepeat, true}});
    settings.set(Key::PortalStaysClosed, true);
    QCOMPARE(readAll(ini()),
             QByteArray("[Other]\r\nKept=1\r\n[Alert]\r\nCnyBelow=660\r\nRepeat=1\r\n"));
    settings.saveForExit();
    QCOMPARE(readAll(ini()),
             QByteArray("[Other]\r\nKept=1\r\n[Alert]\r\nCnyBelow=660\r\nRepeat=1\r\n"
                        "[ShowForm]\r\nShow=1\r\n"));
    QVERIFY(!settings.isFileOpen());

    settings.set({{Key::StripLeft, 817}, {Key::StripTop, 1049}, {Key::StripEdges, u"B"_s}});
    settings.saveForExit();
    QVERIFY(readAll(ini()).endsWith("[Strip]\r\nLeft=817\r\nTop=1049\r\nEdges=B\r\n"));
}

void TestSettings::failedWriteKeepsTheNewValues()
{
    QVERIFY(QDir(m_folder->path()).mkdir(u"GoldCfg.ini"_s));
    Settings settings(ini());
    settings.load();
    QVERIFY_THROWS_EXCEPTION(Failure,
                             settings.set({{Key::CnyAbove, u"670"_s}, {Key::UsdAbove, u"1900"_s}}));
    QCOMPARE(settings.text(Key::CnyAbove), u"670"_s);
    QCOMPARE(settings.text(Key::UsdAbove), u"1900"_s);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
