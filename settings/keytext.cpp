/*
 * Turns the text of a key combination into a QKeyCombination and back. Both directions read the
 * same two tables, so a name added to one of them is both understood and written. Parsing takes
 * every part before the last as a modifier and the last as the key; normalising is parsing
 * followed by formatting.
 */
#include "settings/keytext.h"

#include <QList>

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace KeyText {

namespace {

struct Named
{
    QStringView name;
    Qt::Key key;
};

// The order here is the order in which format() writes the modifiers, whatever order the text had
// them in.
constexpr std::array<std::pair<QStringView, Qt::KeyboardModifier>, 4> kModifiers {{
    {u"Ctrl", Qt::ControlModifier},
    {u"Alt", Qt::AltModifier},
    {u"Shift", Qt::ShiftModifier},
    {u"Meta", Qt::MetaModifier},
}};

constexpr std::array<Named, 7> kNamedKeys {{
    {u"Space", Qt::Key_Space},
    {u"Ins", Qt::Key_Insert},
    {u"Del", Qt::Key_Delete},
    {u"Home", Qt::Key_Home},
    {u"End", Qt::Key_End},
    {u"PgUp", Qt::Key_PageUp},
    {u"PgDown", Qt::Key_PageDown},
}};

std::optional<Qt::Key> keyNamed(QStringView name)
{
    if (name.size() == 1) {
        const char16_t c = QChar::toUpper(name.front().unicode());
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            return Qt::Key(c); // Qt's letter and digit keys are their upper-case characters
    }
    if (name.size() >= 2 && name.front().toUpper() == u'F') {
        bool ok = false;
        const int n = name.mid(1).toInt(&ok, 10);
        // toInt() alone would also take "F05" or "F 5", so the first character after the F must be
        // a digit from 1 to 9. "F12" gives 12, hence Key_F1 + 11.
        if (ok && n >= 1 && n <= 24 && name.mid(1).front().isDigit() && name.mid(1).front() != u'0')
            return Qt::Key(Qt::Key_F1 + n - 1);
    }
    for (const Named &named : kNamedKeys) {
        if (name.compare(named.name, Qt::CaseInsensitive) == 0)
            return named.key;
    }
    return std::nullopt;
}

QString keyName(Qt::Key key)
{
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return QString(QChar(char16_t(key)));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return u"F"_s + QString::number(key - Qt::Key_F1 + 1);
    for (const Named &named : kNamedKeys) {
        if (named.key == key)
            return named.name.toString();
    }
    return {};
}

bool acceptable(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

std::optional<QKeyCombination> parse(QStringView text)
{
    const QList<QStringView> parts = text.split(u'+');
    Qt::KeyboardModifiers modifiers;
    // Stops before the last part, which is the key. "Ctrl+" leaves that part empty, and keyNamed()
    // finds no key for it.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QStringView part = parts[i].trimmed();
        bool known = false;
        for (const auto &[name, modifier] : kModifiers) {
            // A modifier already collected does not match again, so "Ctrl+Ctrl+G" is refused.
            if (part.compare(name, Qt::CaseInsensitive) == 0 && !(modifiers & modifier)) {
                modifiers |= modifier;
                known = true;
            }
        }
        if (!known)
            return std::nullopt; // an unknown or repeated modifier
    }
    const std::optional<Qt::Key> key = keyNamed(parts.last().trimmed());
    if (!key || !acceptable(modifiers))
        return std::nullopt;
    return QKeyCombination(modifiers, *key);
}

QString format(QKeyCombination key)
{
    const QString name = keyName(key.key());
    // A key outside the tables and ranges, such as Tab, has no name here and gives an empty text.
    if (name.isEmpty() || !acceptable(key.keyboardModifiers()))
        return {};
    QString text;
    for (const auto &[modifierName, modifier] : kModifiers) {
        if (key.keyboardModifiers() & modifier)
            text += modifierName + u'+';
    }
    return text + name;
}

std::optional<QString> normalised(QStringView text)
{
    const std::optional<QKeyCombination> key = parse(text);
    // "alt+CTRL+f5" comes back as "Ctrl+Alt+F5".
    return key ? std::optional(format(*key)) : std::nullopt;
}

} // namespace KeyText
