// The rule that binds a settings page's widgets to the settings they name, over every kind of
// setting and widget: what the file holds shown, a change previewed at once, a cancel putting
// it back, the defaults, every value written by OK, changes made elsewhere shown; the bounds
// from the declarations, the value beside a slider, a part enabled by a flag; a page that
// keeps nothing before its OK; a value that the page takes on its own behalf.
#include "tests/parts.h"
#include "tests/testfiles.h"
#include "ticker/settingsform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using Key = Settings::Key;

namespace {

// A page with one widget of each kind, each bound to a real setting.
std::unique_ptr<QWidget> testPage()
{
    auto page = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(page.get());
    const auto add = [column]<typename W>(W *widget, Key key, const QString &name) {
        SettingsForm::bound(widget, key)->setObjectName(name);
        column->addWidget(widget);
        return widget;
    };
    add(new QCheckBox(u"flag"_s), Key::LowKey, u"flag"_s);
    add(new QSlider(Qt::Horizontal), Key::StripSize, u"slider"_s);
    auto *value = SettingsForm::valueLabel(new QLabel, Key::StripSize, u"%1 %"_s);
    value->setObjectName(u"sliderValue"_s);
    column->addWidget(value);
    add(new QSpinBox, Key::Opacity, u"spin"_s);
    auto *themes = add(new QComboBox, Key::Theme, u"choice"_s);
    for (const QString &theme : Settings::choices(Key::Theme))
        themes->addItem(theme, theme);
    auto *rise = add(new QComboBox, Key::RiseRed, u"flagChoice"_s);
    rise->addItem(u"红涨绿跌"_s, true);
    rise->addItem(u"绿涨红跌"_s, false);
    SettingsForm::enabledBy(add(new QLineEdit, Key::CnyLabel, u"text"_s), Key::LowKey);
    add(new QKeySequenceEdit, Key::BossKey, u"keys"_s);
    return page;
}

// What the widget shows, in the setting's terms.
QVariant shownIn(const QWidget *widget)
{
    if (const auto *box = qobject_cast<const QCheckBox *>(widget))
        return box->isChecked();
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->currentData();
    if (const auto *slider = qobject_cast<const QSlider *>(widget))
        return slider->value();
    if (const auto *spin = qobject_cast<const QSpinBox *>(widget))
        return spin->value();
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return line->text();
    if (const auto *edit = qobject_cast<const QKeySequenceEdit *>(widget))
        return edit->keySequence().toString(QKeySequence::PortableText);
    return {};
}

// \a value put into \a widget as a user does: picked, dragged to, typed.
void enter(QWidget *widget, const QVariant &value)
{
    if (auto *box = qobject_cast<QCheckBox *>(widget)) {
        if (box->isChecked() != value.toBool())
            box->click();
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        combo->setCurrentIndex(combo->findData(value));
    } else if (auto *slider = qobject_cast<QSlider *>(widget)) {
        slider->setValue(value.toInt());
    } else if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
        spin->setValue(value.toInt());
    } else if (auto *line = qobject_cast<QLineEdit *>(widget)) {
        line->selectAll();
        QTest::keyClicks(line, value.toString());
    } else if (auto *edit = qobject_cast<QKeySequenceEdit *>(widget)) {
        const QKeyCombination key
            = QKeySequence::fromString(value.toString(), QKeySequence::PortableText)[0];
        QTest::keyClick(edit, key.key(), key.keyboardModifiers());
    }
}

} // namespace

class TestSettingsForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void previewCancelDefaults_data();
    void previewCancelDefaults();
    void boundsAndPartsThatFollow();
    void pageWritingOnOkKeepsNothingBefore();
    void valueTakenByThePage();

private:
    QString ini() const { return m_folder->filePath(u"GoldCfg.ini"_s); }
    /// The settings as \a file has them, and the test page bound to them in \a mode, shown.
    void open(const QByteArray &file, SettingsForm::Mode mode);

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<QWidget> m_page;
    SettingsForm *m_form = nullptr;
};

void TestSettingsForm::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void TestSettingsForm::cleanup()
{
    m_page.reset();
    m_form = nullptr;
    m_settings.reset();
    m_folder.reset();
}

void TestSettingsForm::open(const QByteArray &file, SettingsForm::Mode mode)
{
    m_page.reset();
    if (!file.isEmpty())
        QVERIFY(writeAll(ini(), file));
    m_settings = std::make_unique<Settings>(ini());
    m_settings->load();
    m_page = testPage();
    m_form = new SettingsForm(m_page.get(), *m_settings, mode);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

void TestSettingsForm::previewCancelDefaults_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<Key>("key");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QVariant>("fromFile"); ///< as the widget shows it
    QTest::addColumn<QVariant>("typed");
    QTest::addColumn<QVariant>("kept"); ///< as the settings then hold it
    QTest::addColumn<QVariant>("shownAfter"); ///< as the widget then shows it

    QTest::newRow("flag: a check box")
        << u"flag"_s << Key::LowKey << "[Look]\r\nLowKey=1\r\n"_ba << QVariant(true)
        << QVariant(false) << QVariant(false) << QVariant(false);
    QTest::newRow("bounded number: a slider")
        << u"slider"_s << Key::StripSize << "[Look]\r\nSize=180\r\n"_ba << QVariant(180)
        << QVariant(150) << QVariant(150) << QVariant(150);
    QTest::newRow("bounded number out of its bounds in the file: a spin box")
        << u"spin"_s << Key::Opacity << "[Look]\r\nOpacity=5\r\n"_ba << QVariant(30) << QVariant(75)
        << QVariant(75) << QVariant(75);
    QTest::newRow("choice: the file's words as the items' data")
        << u"choice"_s << Key::Theme << "[Look]\r\nTheme=dark\r\n"_ba << QVariant(u"Dark"_s)
        << QVariant(u"Light"_s) << QVariant(u"Light"_s) << QVariant(u"Light"_s);
    QTest::newRow("flag: a combo of true and false")
        << u"flagChoice"_s << Key::RiseRed << "[Look]\r\nRiseRed=0\r\n"_ba << QVariant(false)
        << QVariant(true) << QVariant(true) << QVariant(true);
    QTest::newRow("text: trimmed in the settings, the blank typed last kept in the field")
        << u"text"_s << Key::CnyLabel << "[Look]\r\nLowKey=1\r\nCnyLabel=A\r\n"_ba
        << QVariant(u"A"_s) << QVariant(u"AU "_s) << QVariant(u"AU"_s) << QVariant(u"AU "_s);
    QTest::newRow("key combination")
        << u"keys"_s << Key::BossKey << "[Keys]\r\nBossKey=ctrl+alt+g\r\n"_ba
        << QVariant(u"Ctrl+Alt+G"_s) << QVariant(u"Ctrl+Alt+F5"_s) << QVariant(u"Ctrl+Alt+F5"_s)
        << QVariant(u"Ctrl+Alt+F5"_s);
}

// A change is in the settings at once and in the file only after OK; a cancel puts back what
// the file had, after the defaults too; OK writes every value; a change made elsewhere shows.
void TestSettingsForm::previewCancelDefaults()
{
    QFETCH(QString, widget);
    QFETCH(Key, key);
    QFETCH(QByteArray, file);
    QFETCH(QVariant, fromFile);
    QFETCH(QVariant, typed);
    QFETCH(QVariant, kept);
    QFETCH(QVariant, shownAfter);
    open(file, SettingsForm::Mode::Preview);
    QVERIFY(m_form->keys().contains(key));
    auto *part = ::part<QWidget>(m_page.get(), widget);
    QCOMPARE(shownIn(part), fromFile);
    QVERIFY(!m_settings->isPreviewing()); // shown, not changed

    QSignalSpy changed(m_settings.get(), &Settings::changed);
    enter(part, typed);
    QTRY_COMPARE(m_settings->value(key), kept); // a key combination once let go of
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().value<Key>(), key);
    QCOMPARE(shownIn(part), shownAfter);
    QCOMPARE(readAll(ini()), file);

    m_form->revert();
    QCOMPARE(shownIn(part), fromFile);
    QVERIFY(!m_settings->isPreviewing());

    m_form->restoreDefaults();
    const QVariant defaultValue = Settings::defaultValue(key);
    QCOMPARE(m_settings->value(key), defaultValue);
    QCOMPARE(shownIn(part), defaultValue);
    QCOMPARE(readAll(ini()), file);
    m_form->revert();
    QCOMPARE(shownIn(part), fromFile);

    // OK writes every value the page shows, changed or not.
    enter(part, typed);
    QTRY_COMPARE(m_settings->value(key), kept);
    m_form->commit();
    QVERIFY(!m_settings->isPreviewing());
    Settings again(ini());
    again.load();
    QCOMPARE(again.value(key), kept);
    for (const Key other : m_form->keys())
        QCOMPARE(again.value(other), m_settings->value(other));
    QCOMPARE(readAll(ini()).count('='), m_form->keys().size()); // each once, nothing more

    // Set elsewhere, and shown as set.
    m_settings->set(key, fromFile);
    QCOMPARE(shownIn(part), fromFile);
    QVERIFY(!m_settings->isPreviewing());
}

// The ranges are the declarations' own; the value beside the slider and the part a flag
// enables follow what the widgets show, in either mode.
void TestSettingsForm::boundsAndPartsThatFollow()
{
    for (const auto mode : {SettingsForm::Mode::Preview, SettingsForm::Mode::OnAccept}) {
        open({}, mode);
        auto *slider = part<QSlider>(m_page.get(), u"slider"_s);
        QCOMPARE(std::pair(slider->minimum(), slider->maximum()), Settings::bounds(Key::StripSize));
        auto *spin = part<QSpinBox>(m_page.get(), u"spin"_s);
        QCOMPARE(std::pair(spin->minimum(), spin->maximum()), Settings::bounds(Key::Opacity));
        auto *text = part<QLineEdit>(m_page.get(), u"text"_s);
        QCOMPARE(text->maxLength(), 4);

        auto *value = part<QLabel>(m_page.get(), u"sliderValue"_s);
        QCOMPARE(value->text(), u"100 %"_s);
        slider->setValue(175);
        QCOMPARE(value->text(), u"175 %"_s);
        QVERIFY(!text->isEnabled());
        part<QCheckBox>(m_page.get(), u"flag"_s)->click();
        QVERIFY(text->isEnabled());
        m_form->restoreDefaults();
        QCOMPARE(value->text(), u"100 %"_s);
        QVERIFY(!text->isEnabled());
    }
}

// A page that writes only on its OK: the settings see nothing of the user's changes and the
// widgets keep them whatever changes elsewhere; values() is what they show.
void TestSettingsForm::pageWritingOnOkKeepsNothingBefore()
{
    open("[Look]\r\nSize=120\r\nLowKey=1\r\nCnyLabel=A\r\n"_ba, SettingsForm::Mode::OnAccept);
    QSignalSpy changed(m_settings.get(), &Settings::changed);
    part<QSlider>(m_page.get(), u"slider"_s)->setValue(160);
    enter(part<QLineEdit>(m_page.get(), u"text"_s), u" AU "_s);
    enter(part<QComboBox>(m_page.get(), u"choice"_s), u"Dark"_s);
    QVERIFY(changed.isEmpty());
    QVERIFY(!m_settings->isPreviewing());
    m_settings->set(Key::StripSize, 110);
    QCOMPARE(part<QSlider>(m_page.get(), u"slider"_s)->value(), 160);

    const QList<std::pair<Key, QVariant>> values = m_form->values();
    QCOMPARE(values.size(), m_form->keys().size());
    const auto valueOf = [&values](Key key) {
        for (const auto &[k, v] : values) {
            if (k == key)
                return v;
        }
        return QVariant();
    };
    QCOMPARE(valueOf(Key::StripSize), QVariant(160));
    QCOMPARE(valueOf(Key::CnyLabel), QVariant(u"AU"_s));
    QCOMPARE(valueOf(Key::Theme), QVariant(u"Dark"_s));
    QCOMPARE(valueOf(Key::RiseRed), QVariant(true));
}

// A value the page takes on its own behalf (a key held across the desktop) goes through it,
// the defaults included; refused, the widget shows what is kept. A key no hotkey can be reaches
// it as no value.
void TestSettingsForm::valueTakenByThePage()
{
    open("[Keys]\r\nBossKey=Ctrl+Alt+G\r\n"_ba, SettingsForm::Mode::Preview);
    QList<QVariant> asked;
    m_form->setTaker(Key::BossKey, [this, &asked](const QVariant &wanted) {
        asked << wanted;
        if (wanted.isValid() && wanted.toString() != u"Ctrl+Alt+T"_s)
            m_settings->preview(Key::BossKey, wanted);
    });
    auto *edit = part<QKeySequenceEdit>(m_page.get(), u"keys"_s);
    enter(edit, u"Ctrl+Alt+T"_s);
    QTRY_COMPARE(asked.size(), 1);
    QCOMPARE(asked.first(), QVariant(u"Ctrl+Alt+T"_s));
    QCOMPARE(shownIn(edit), QVariant(u"Ctrl+Alt+G"_s));
    QCOMPARE(m_settings->text(Key::BossKey), u"Ctrl+Alt+G"_s);

    QTest::keyClick(edit, Qt::Key_H);
    QTRY_COMPARE(asked.size(), 2);
    QVERIFY(!asked.last().isValid());
    QCOMPARE(shownIn(edit), QVariant(u"Ctrl+Alt+G"_s));

    enter(edit, u"Meta+F9"_s);
    QTRY_COMPARE(m_settings->text(Key::BossKey), u"Meta+F9"_s);
    QCOMPARE(shownIn(edit), QVariant(u"Meta+F9"_s));

    m_form->restoreDefaults();
    QCOMPARE(asked.last(), QVariant(QString()));
    QCOMPARE(m_settings->text(Key::BossKey), QString());
    QCOMPARE(shownIn(edit), QVariant(QString()));
}

QTEST_MAIN(TestSettingsForm)
#include "tst_settingsform.moc"
