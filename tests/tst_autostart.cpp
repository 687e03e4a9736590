// Start at login. On an X desktop through the XDG autostart folder: the entry written, read
// back, turned off by the desktop, removed, and what a folder that cannot be written does. On
// Windows through the user's Run key: the value as written, read back, values written by hand,
// removed; whatever the key held before a test is put back after it.
#include "platform/system/autostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

#ifdef Q_OS_WIN
namespace {

constexpr wchar_t RunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t ValueName[] = L"GoldTicker";

// The Run key's value as the system keeps it: its type and text.
struct RunValue
{
    DWORD type = REG_NONE;
    QString text;
    bool operator==(const RunValue &) const = default;
};

// The value read straight from the registry; none when there is no such value.
std::optional<RunValue> readRunValue()
{
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, RunKey, ValueName, RRF_RT_ANY | RRF_NOEXPAND, &type,
                     nullptr, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, RunKey, ValueName, RRF_RT_ANY | RRF_NOEXPAND, &type,
                     data.data(), &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    // RegGetValueW ends a string with a null, counted in the size.
    data.resize(size / sizeof(wchar_t));
    while (!data.empty() && data.back() == L'\0')
        data.pop_back();
    return RunValue {type, QString::fromStdWString(data)};
}

bool writeRunValue(const RunValue &value)
{
    const std::wstring data = value.text.toStdWString();
    return RegSetKeyValueW(HKEY_CURRENT_USER, RunKey, ValueName, value.type, data.c_str(),
                           DWORD((data.size() + 1) * sizeof(wchar_t)))
        == ERROR_SUCCESS;
}

bool removeRunValue()
{
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, RunKey, ValueName);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// The value's text, for a test that expects a string value of the system's own kind.
QString runValueText()
{
    const std::optional<RunValue> value = readRunValue();
    if (!value)
        return u"(no value)"_s;
    return value->type == REG_SZ ? value->text : u"(type %1) "_s.arg(value->type) + value->text;
}

} // namespace
#endif

class TestAutostart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
#ifdef Q_OS_WIN
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void valuesWrittenByHand_data();
    void valuesWrittenByHand();
    void disableRemovesTheValue();

private:
    std::optional<RunValue> m_before; ///< what the Run key held before the test
#else
    void roundTrip_data();
    void roundTrip();
    void entryIsADesktopEntry();
    void disableRemovesTheEntry();
    void entriesWrittenElsewhere_data();
    void entriesWrittenElsewhere();
    void unwritableFolderFails();

private:
    QString entryPath() const
    {
        return m_config->filePath(u"autostart/goldticker.desktop"_s);
    }
    std::unique_ptr<QTemporaryDir> m_config;
#endif
};

#ifdef Q_OS_WIN

// Each test starts without the value; the user's own comes back afterwards.
void TestAutostart::init()
{
    m_before = readRunValue();
    QVERIFY(removeRunValue());
}

void TestAutostart::cleanup()
{
    QVERIFY(removeRunValue());
    if (m_before)
        QVERIFY(writeRunValue(*m_before));
    QVERIFY(readRunValue() == m_before);
}

void TestAutostart::roundTrip_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("value"); // as the registry holds it
    QTest::newRow("plain") << u"C:/ticker/goldticker.exe"_s << u"\"C:\\ticker\\goldticker.exe\""_s;
    QTest::newRow("blanks in a folder") << u"C:/Program Files/Gold Ticker/goldticker.exe"_s
                                        << u"\"C:\\Program Files\\Gold Ticker\\goldticker.exe\""_s;
    QTest::newRow("Chinese folder") << u"D:/交易员/黄金 行情/goldticker.exe"_s
                                    << u"\"D:\\交易员\\黄金 行情\\goldticker.exe\""_s;
    QTest::newRow("shell characters")
        << u"C:/R&D (x86) 100%/goldticker.exe"_s << u"\"C:\\R&D (x86) 100%\\goldticker.exe\""_s;
    QTest::newRow("network share") << u"//server/share/ticker/goldticker.exe"_s
                                   << u"\"\\\\server\\share\\ticker\\goldticker.exe\""_s;
}

// The value is the executable's path quoted, in the system's separators, as a string the system
// starts at login; it reads back as the path it was written from.
void TestAutostart::roundTrip()
{
    QFETCH(QString, executable);
    QFETCH(QString, value);
    QCOMPARE(Autostart::program(), QString());
    QCOMPARE(Autostart::enable(executable), QString());
    QCOMPARE(runValueText(), value);
    QCOMPARE(Autostart::program(), executable);
    QCOMPARE(Autostart::location(),
             u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\GoldTicker"_s);
    // Written again for a moved program, the value names the new place only.
    QCOMPARE(Autostart::enable(u"E:/moved/goldticker.exe"_s), QString());
    QCOMPARE(runValueText(), u"\"E:\\moved\\goldticker.exe\""_s);
    QCOMPARE(Autostart::program(), u"E:/moved/goldticker.exe"_s);
}

void TestAutostart::valuesWrittenByHand_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("program");
    QTest::newRow("bare path") << u"C:\\ticker\\goldticker.exe"_s << u"C:/ticker/goldticker.exe"_s;
    QTest::newRow("bare path with an argument")
        << u"C:\\ticker\\goldticker.exe /min"_s << u"C:/ticker/goldticker.exe"_s;
    QTest::newRow("quoted with arguments")
        << u"\"C:\\Program Files\\Gold Ticker\\goldticker.exe\" --tray \"x y\""_s
        << u"C:/Program Files/Gold Ticker/goldticker.exe"_s;
    QTest::newRow("quoted, Chinese, with an argument")
        << u"\"D:\\交易员\\行情\\goldticker.exe\" /min"_s << u"D:/交易员/行情/goldticker.exe"_s;
    QTest::newRow("forward slashes")
        << u"\"C:/ticker/goldticker.exe\""_s << u"C:/ticker/goldticker.exe"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestAutostart::valuesWrittenByHand()
{
    QFETCH(QString, value);
    QFETCH(QString, program);
    QVERIFY(writeRunValue({REG_SZ, value}));
    QCOMPARE(Autostart::program(), program);
}

void TestAutostart::disableRemovesTheValue()
{
    QCOMPARE(Autostart::disable(), QString()); // nothing to remove is no failure
    QCOMPARE(Autostart::enable(u"C:/ticker/goldticker.exe"_s), QString());
    QCOMPARE(runValueText(), u"\"C:\\ticker\\goldticker.exe\""_s);
    QCOMPARE(Autostart::disable(), QString());
    QCOMPARE(runValueText(), u"(no value)"_s);
    QCOMPARE(Autostart::program(), QString());
    QCOMPARE(Autostart::disable(), QString());
}

#else

void TestAutostart::init()
{
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
}

void TestAutostart::roundTrip_data()
{
    QTest::addColumn<QString>("executable");
    QTest::newRow("plain") << u"/home/trader/ticker/goldticker"_s;
    QTest::newRow("a blank in a folder") << u"/home/trader/my ticker/goldticker"_s;
    QTest::newRow("quotes and a backslash") << u"/tmp/a \"b\" c\\d/goldticker"_s;
    QTest::newRow("shell characters") << u"/tmp/$HOME `x` 50%/goldticker"_s;
    QTest::newRow("a line break and a tab") << u"/tmp/line\nbreak\ttab/goldticker"_s;
    QTest::newRow("Chinese") << u"/home/交易员/行情/goldticker"_s;
}

// Whatever the path holds, the entry names exactly that executable.
void TestAutostart::roundTrip()
{
    QFETCH(QString, executable);
    QCOMPARE(Autostart::program(), QString());
    QCOMPARE(Autostart::enable(executable), QString());
    QCOMPARE(Autostart::program(), executable);
    QCOMPARE(Autostart::location(), entryPath());
    // Written again for a moved program, the entry names the new place only.
    QCOMPARE(Autostart::enable(u"/opt/moved/goldticker"_s), QString());
    QCOMPARE(Autostart::program(), u"/opt/moved/goldticker"_s);
}

void TestAutostart::entryIsADesktopEntry()
{
    QCOMPARE(Autostart::enable(u"/opt/my ticker/goldticker"_s), QString());
    QFile file(entryPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.startsWith(u"[Desktop Entry]\n"_s), qPrintable(text));
    QVERIFY(text.contains(u"\nType=Application\n"_s));
    QVERIFY(text.contains(u"\nExec=\"/opt/my ticker/goldticker\"\n"_s));
}

void TestAutostart::disableRemovesTheEntry()
{
    QCOMPARE(Autostart::disable(), QString()); // nothing to remove is no failure
    QCOMPARE(Autostart::enable(u"/opt/goldticker"_s), QString());
    QVERIFY(QFile::exists(entryPath()));
    QCOMPARE(Autostart::disable(), QString());
    QVERIFY(!QFile::exists(entryPath()));
    QCOMPARE(Autostart::program(), QString());
}

void TestAutostart::entriesWrittenElsewhere_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("program");
    QTest::newRow("unquoted with an argument")
        << QByteArray("[Desktop Entry]\nType=Application\nExec=/opt/goldticker --x\n")
        << u"/opt/goldticker"_s;
    QTest::newRow("turned off by the desktop (Hidden)")
        << QByteArray("[Desktop Entry]\nExec=/opt/goldticker\nHidden=true\n") << QString();
    QTest::newRow("turned off by the desktop (GNOME)")
        << QByteArray("[Desktop Entry]\nExec=/opt/goldticker\nX-GNOME-Autostart-enabled=false\n")
        << QString();
    QTest::newRow("Exec of another group ignored")
        << QByteArray("[Desktop Entry]\nExec=/opt/a\n[Desktop Action x]\nExec=/opt/b\n")
        << u"/opt/a"_s;
    QTest::newRow("an unclosed quote")
        << QByteArray("[Desktop Entry]\nExec=\"/opt/a\n") << QString();
    QTest::newRow("no Exec") << QByteArray("[Desktop Entry]\nType=Application\n") << QString();
}

void TestAutostart::entriesWrittenElsewhere()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, program);
    QVERIFY(QDir().mkpath(m_config->filePath(u"autostart"_s)));
    QFile file(entryPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(entry);
    file.close();
    QCOMPARE(Autostart::program(), program);
}

void TestAutostart::unwritableFolderFails()
{
    // The autostart folder's place is taken by a file: no entry can be written there.
    QFile blocker(m_config->filePath(u"autostart"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QCOMPARE(Autostart::enable(u"/opt/goldticker"_s), u"Unable to write to %1"_s.arg(entryPath()));
    QCOMPARE(Autostart::program(), QString());
}

#endif

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
