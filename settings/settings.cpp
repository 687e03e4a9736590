#include "settings/settings.h"

#include "settings/settingsfile.h"

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

namespace {

enum class Type { Flag, Number, Text };

enum class Saved {
    AtExit, ///< by the exit command
    AtExitOnceSet, ///< by the exit command, once the program has set the value in this run
    AtOnce, ///< as soon as it is set
};

struct Declaration
{
    QStringView section;
    QStringView name;
    Type type;
    Saved saved;
    QVariant defaultValue; ///< invalid: none (a number then has none until the file holds one)
    int min = INT_MIN; ///< a number's bounds
    int max = INT_MAX;
};

using Key = Settings::Key;

// The one place each value is declared, in the order of Settings::Key.
const Declaration &declaration(Key key)
{
    static const Declaration declarations[Settings::keyCount] = {
        /* PortalStaysClosed */ {u"ShowForm", u"Show", Type::Flag, Saved::AtExit, false},
        /* StripLeft */ {u"Strip", u"Left", Type::Number, Saved::AtExitOnceSet, {}},
        /* StripTop */ {u"Strip", u"Top", Type::Number, Saved::AtExitOnceSet, {}},
        /* StripEdges */ {u"Strip", u"Edges", Type::Text, Saved::AtExitOnceSet, u""_s},
        /* CnyAbove */ {u"Alert", u"CnyAbove", Type::Text, Saved::AtOnce, u""_s},
        /* CnyBelow */ {u"Alert", u"CnyBelow", Type::Text, Saved::AtOnce, u""_s},
        /* UsdAbove */ {u"Alert", u"UsdAbove", Type::Text, Saved::AtOnce, u""_s},
        /* UsdBelow */ {u"Alert", u"UsdBelow", Type::Text, Saved::AtOnce, u""_s},
        /* AlertRepeat */ {u"Alert", u"Repeat", Type::Flag, Saved::AtOnce, false},
        /* ProxyMode */ {u"Proxy", u"Mode", Type::Text, Saved::AtOnce, u""_s},
        /* ProxyType */ {u"Proxy", u"Type", Type::Text, Saved::AtOnce, u""_s},
        /* ProxyHost */ {u"Proxy", u"Host", Type::Text, Saved::AtOnce, u""_s},
        /* ProxyPort */ {u"Proxy", u"Port", Type::Text, Saved::AtOnce, u""_s},
        /* ProxyUser */ {u"Proxy", u"User", Type::Text, Saved::AtOnce, u""_s},
        /* ProxyPasswordProtected */
        {u"Proxy", u"PasswordProtected", Type::Text, Saved::AtOnce, u""_s},
    };
    return declarations[std::size_t(key)];
}

// A whole decimal number, blanks around it allowed; nothing for anything else.
std::optional<int> decimal(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

// \a value as \a d's type, a number within its bounds.
QVariant normalised(const Declaration &d, const QVariant &value)
{
    switch (d.type) {
    case Type::Flag:
        return value.toBool();
    case Type::Number:
        if (!value.isValid())
            return d.defaultValue;
        return std::clamp(value.toInt(), d.min, d.max);
    case Type::Text:
        return value.toString();
    }
    return {};
}

} // namespace

Settings::Settings(QString fileName, QObject *parent)
    : QObject(parent)
    , m_fileName(std::move(fileName))
{
    for (int k = 0; k < keyCount; ++k)
        m_values[k] = declaration(Key(k)).defaultValue;
}

Settings::~Settings() = default;

SettingsFile &Settings::file()
{
    // After a release (or a failed exit command), the next read or write opens it anew.
    if (!m_file)
        m_file = std::make_unique<SettingsFile>(m_fileName);
    return *m_file;
}

std::optional<int> Settings::number(Key key) const
{
    const QVariant &v = value(key);
    return v.typeId() == QMetaType::Int ? std::optional(v.toInt()) : std::nullopt;
}

void Settings::load()
{
    SettingsFile &settings = file();
    for (int k = 0; k < keyCount; ++k) {
        const Declaration &d = declaration(Key(k));
        const QString section = d.section.toString();
        const QString name = d.name.toString();
        QVariant read;
        switch (d.type) {
        case Type::Flag:
            read = settings.readBool(section, name, d.defaultValue.toBool());
            break;
        case Type::Number:
            if (const std::optional<int> n = decimal(settings.readString(section, name, {})))
                read = *n;
            break;
        case Type::Text:
            read = settings.readString(section, name, d.defaultValue.toString());
            break;
        }
        m_values[k] = normalised(d, read);
    }
    m_setThisRun.reset();
}

void Settings::write(Key key)
{
    const Declaration &d = declaration(key);
    const QVariant &v = value(key);
    const QString section = d.section.toString();
    const QString name = d.name.toString();
    switch (d.type) {
    case Type::Flag:
        file().writeBool(section, name, v.toBool());
        break;
    case Type::Number:
        if (v.isValid())
            file().writeString(section, name, QString::number(v.toInt()));
        break;
    case Type::Text:
        file().writeString(section, name, v.toString());
        break;
    }
}

void Settings::saveForExit()
{
    for (int k = 0; k < keyCount; ++k) {
        const Saved saved = declaration(Key(k)).saved;
        if (saved == Saved::AtExit || (saved == Saved::AtExitOnceSet && m_setThisRun[k]))
            write(Key(k));
    }
    m_file.reset();
}

void Settings::set(Key key, const QVariant &value)
{
    set({{key, value}});
}

void Settings::set(const QList<std::pair<Key, QVariant>> &values)
{
    QList<Key> changedKeys;
    for (const auto &[key, value] : values) {
        const QVariant v = normalised(declaration(key), value);
        m_setThisRun.set(std::size_t(key));
        if (v == m_values[std::size_t(key)])
            continue;
        m_values[std::size_t(key)] = v;
        changedKeys << key;
    }
    for (const Key key : std::as_const(changedKeys))
        Q_EMIT changed(key);
    for (const Key key : std::as_const(changedKeys)) {
        if (declaration(key).saved == Saved::AtOnce)
            write(key); // what the user set is not lost in a crash
    }
}
