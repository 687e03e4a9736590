#include "ticker/settingsform.h"

#include "settings/keytext.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <optional>

using Key = Settings::Key;

namespace {

constexpr char kSetting[] = "setting";
constexpr char kEnabledBy[] = "settingEnabledBy";
constexpr char kFormat[] = "settingFormat";

std::optional<Key> keyNamed(const QVariant &name)
{
    if (!name.isValid())
        return std::nullopt;
    bool ok = false;
    const int value
        = QMetaEnum::fromType<Key>().keyToValue(name.toString().toLatin1().constData(), &ok);
    Q_ASSERT_X(ok, "SettingsForm", "a widget names a setting that does not exist");
    return ok ? std::optional(Key(value)) : std::nullopt;
}

} // namespace

void SettingsForm::mark(QObject *widget, const char *property, Key key)
{
    widget->setProperty(property,
                        QString::fromLatin1(QMetaEnum::fromType<Key>().valueToKey(int(key))));
}

QLabel *SettingsForm::valueLabel(QLabel *label, Key key, const QString &format)
{
    mark(label, kSetting, key);
    label->setProperty(kFormat, format);
    return label;
}

SettingsForm::SettingsForm(QWidget *page, Settings &settings, Mode mode)
    : QObject(page)
    , m_settings(settings)
    , m_mode(mode)
{
    const QList<QWidget *> children = page->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (qobject_cast<QLabel *>(child))
            continue;
        if (const std::optional<Key> key = keyNamed(child->property(kSetting))) {
            Q_ASSERT_X(!partOf(*key), "SettingsForm", "two widgets show one setting");
            m_parts.push_back({*key, child, {}, {}, {}});
        }
    }
    std::sort(m_parts.begin(), m_parts.end(),
              [](const Part &a, const Part &b) { return a.key < b.key; });
    for (QWidget *child : children) {
        auto *label = qobject_cast<QLabel *>(child);
        if (const std::optional<Key> key = keyNamed(child->property(kSetting)); key && label) {
            if (Part *part = partOf(*key))
                part->labels << label;
        }
        if (const std::optional<Key> key = keyNamed(child->property(kEnabledBy))) {
            if (Part *part = partOf(*key))
                part->dependents << child;
        }
    }

    // The parts stay where they are from here on: each handler finds its own by its key.
    for (Part &part : m_parts) {
        const Key key = part.key;
        const auto edited = [this, key] { this->edited(*partOf(key)); };
        const auto [min, max] = Settings::bounds(key);
        if (auto *box = qobject_cast<QCheckBox *>(part.widget)) {
            connect(box, &QCheckBox::toggled, this, edited);
        } else if (auto *combo = qobject_cast<QComboBox *>(part.widget)) {
            connect(combo, &QComboBox::currentIndexChanged, this, edited);
        } else if (auto *slider = qobject_cast<QAbstractSlider *>(part.widget)) {
            slider->setRange(min, max);
            connect(slider, &QAbstractSlider::valueChanged, this, edited);
        } else if (auto *spin = qobject_cast<QSpinBox *>(part.widget)) {
            spin->setRange(min, max);
            connect(spin, &QSpinBox::valueChanged, this, edited);
        } else if (auto *line = qobject_cast<QLineEdit *>(part.widget)) {
            if (max > 0 && max < INT_MAX)
                line->setMaxLength(max);
            connect(line, &QLineEdit::textChanged, this, edited);
        } else if (auto *keys = qobject_cast<QKeySequenceEdit *>(part.widget)) {
            // Once typed: as the typing begins the edit empties itself, which chooses nothing.
            connect(keys, &QKeySequenceEdit::editingFinished, this, edited);
        } else {
            Q_ASSERT_X(false, "SettingsForm", "a widget of a kind that shows no setting");
        }
        showValue(key);
    }
    // What changes elsewhere meanwhile (the tray's click-through), and what a revert puts back.
    if (m_mode == Mode::Preview)
        connect(&m_settings, &Settings::changed, this, &SettingsForm::showValue);
}

SettingsForm::~SettingsForm() = default;

SettingsForm::Part *SettingsForm::partOf(Key key)
{
    const auto found = std::find_if(m_parts.begin(), m_parts.end(),
                                    [key](const Part &part) { return part.key == key; });
    return found == m_parts.end() ? nullptr : &*found;
}

void SettingsForm::setTaker(Key key, Taker take)
{
    Q_ASSERT(m_mode == Mode::Preview);
    if (Part *part = partOf(key))
        part->take = std::move(take);
}

QList<Key> SettingsForm::keys() const
{
    QList<Key> all;
    for (const Part &part : m_parts)
        all << part.key;
    return all;
}

QList<std::pair<Key, QVariant>> SettingsForm::values() const
{
    QList<std::pair<Key, QVariant>> all;
    for (const Part &part : m_parts) {
        const QVariant value = shown(part);
        all.append({part.key, value.isValid() ? value : m_settings.value(part.key)});
    }
    return all;
}

QVariant SettingsForm::shown(const Part &part)
{
    if (const auto *box = qobject_cast<const QCheckBox *>(part.widget))
        return box->isChecked();
    if (const auto *combo = qobject_cast<const QComboBox *>(part.widget))
        return combo->currentData();
    if (const auto *slider = qobject_cast<const QAbstractSlider *>(part.widget))
        return slider->value();
    if (const auto *spin = qobject_cast<const QSpinBox *>(part.widget))
        return spin->value();
    // Trimmed in the settings: a blank typed last stays in the field.
    if (const auto *line = qobject_cast<const QLineEdit *>(part.widget))
        return line->text().trimmed();
    if (const auto *edit = qobject_cast<const QKeySequenceEdit *>(part.widget)) {
        const QKeySequence typed = edit->keySequence();
        if (typed.isEmpty())
            return QString();
        // The edit keeps what came before: the key combination typed last counts; the
        // keypad's digits count as digits.
        const QKeyCombination last = typed[typed.count() - 1];
        const QString text = KeyText::format(
            QKeyCombination(last.keyboardModifiers() & ~Qt::KeypadModifier, last.key()));
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    return {};
}

void SettingsForm::show(const Part &part, const QVariant &value)
{
    if (auto *box = qobject_cast<QCheckBox *>(part.widget)) {
        box->setChecked(value.toBool());
    } else if (auto *combo = qobject_cast<QComboBox *>(part.widget)) {
        combo->setCurrentIndex(combo->findData(value));
    } else if (auto *slider = qobject_cast<QAbstractSlider *>(part.widget)) {
        slider->setValue(value.isValid() ? value.toInt()
                                         : Settings::defaultValue(part.key).toInt());
    } else if (auto *spin = qobject_cast<QSpinBox *>(part.widget)) {
        spin->setValue(value.isValid() ? value.toInt() : Settings::defaultValue(part.key).toInt());
    } else if (auto *line = qobject_cast<QLineEdit *>(part.widget)) {
        if (line->text().trimmed() != value.toString())
            line->setText(value.toString());
    } else if (auto *edit = qobject_cast<QKeySequenceEdit *>(part.widget)) {
        edit->setKeySequence(
            QKeySequence::fromString(value.toString(), QKeySequence::PortableText));
    }
}

void SettingsForm::showValue(Key key)
{
    const Part *part = partOf(key);
    if (!part)
        return;
    {
        const QSignalBlocker block(part->widget);
        show(*part, m_settings.value(key));
    }
    follow(*part);
}

void SettingsForm::follow(const Part &part)
{
    const QVariant value = shown(part);
    for (QLabel *label : part.labels)
        label->setText(label->property(kFormat).toString().arg(value.toString()));
    for (QWidget *dependent : part.dependents)
        dependent->setEnabled(value.toBool());
}

void SettingsForm::edited(Part &part)
{
    follow(part);
    if (m_mode == Mode::OnAccept)
        return;
    const QVariant wanted = shown(part);
    if (part.take)
        part.take(wanted);
    else if (wanted.isValid())
        m_settings.preview(part.key, wanted);
    // What is kept shows: the new value, or the one from before.
    showValue(part.key);
}

void SettingsForm::change(Key key, const QVariant &value)
{
    Part *part = partOf(key);
    if (!part)
        return;
    if (m_mode == Mode::OnAccept) {
        show(*part, value); // the widget tells the rest, as the user's change
        follow(*part);
        return;
    }
    if (part->take)
        part->take(value);
    else
        m_settings.preview(key, value);
    showValue(key);
}

void SettingsForm::restoreDefaults()
{
    for (const Part &part : m_parts)
        change(part.key, Settings::defaultValue(part.key));
}

void SettingsForm::commit()
{
    Q_ASSERT(m_mode == Mode::Preview);
    // Every value shown is written, whether or not it changed.
    for (const Part &part : m_parts)
        m_settings.preview(part.key, m_settings.value(part.key));
    m_settings.commitPreview();
}

void SettingsForm::revert()
{
    Q_ASSERT(m_mode == Mode::Preview);
    m_settings.revertPreview();
}
