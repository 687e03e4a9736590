/*
 * Keeps the portal switch, the strip's place and the price alerts in memory and exchanges them
 * with a settings file opened on first use. load() fills the values silently, while each setter
 * ignores an equal value, stores a new one and emits changed(). Alert edits go to the file within
 * setAlerts(); the other values wait for saveForExit(), which then releases the file.
 */
#include "app/core/settings.h"

#include "app/core/settingsfile.h"

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kShowForm = u"ShowForm"_s;
const QString kShow = u"Show"_s;
const QString kStrip = u"Strip"_s;
const QString kLeft = u"Left"_s;
const QString kTop = u"Top"_s;
const QString kEdges = u"Edges"_s;
const QString kAlert = u"Alert"_s;
const QString kRepeat = u"Repeat"_s;

// A whole decimal number, blanks around it allowed; nothing for anything else.
std::optional<int> decimal(const QString &text)
{
    bool ok = false;
    // toInt() clears ok for empty text, for "12.5" and for numbers beyond int, while " 12 " gives
    // 12 after trimming.
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

// The level keys of "[Alert]" and where AlertSettings holds each.
struct AlertKey
{
    QString key;
    QString AlertSettings::*level;
};
// load() and setAlerts() both walk this table, so a level without a row here would be neither read
// nor written.
const AlertKey kAlertKeys[] = {
    {u"CnyAbove"_s, &AlertSettings::cnyAbove},
    {u"CnyBelow"_s, &AlertSettings::cnyBelow},
    {u"UsdAbove"_s, &AlertSettings::usdAbove},
    {u"UsdBelow"_s, &AlertSettings::usdBelow},
};

} // namespace

Settings::Settings(QString fileName, QObject *parent)
    : QObject(parent)
    , m_fileName(std::move(fileName))
{
}

Settings::~Settings() = default;

SettingsFile &Settings::file()
{
    // After a release (or a failed exit command), the next read or write opens it anew.
    if (!m_file)
        m_file = std::make_unique<SettingsFile>(m_fileName);
    return *m_file;
}

std::optional<double> parseAlertLevel(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

void Settings::load()
{
    SettingsFile &settings = file();
    m_portalStaysClosed = settings.readBool(kShowForm, kShow, false);
    const std::optional<int> left = decimal(settings.readString(kStrip, kLeft, QString()));
    const std::optional<int> top = decimal(settings.readString(kStrip, kTop, QString()));
    // Cleared first, so that loading again from a file with only one valid coordinate does not
    // keep the earlier place.
    m_stripPlace.reset();
    if (left && top)
        m_stripPlace = StripPlace {{*left, *top}, settings.readString(kStrip, kEdges, QString())};
    for (const AlertKey &k : kAlertKeys)
        m_alerts.*k.level = settings.readString(kAlert, k.key, QString());
    m_alerts.repeat = settings.readBool(kAlert, kRepeat, false);
}

void Settings::saveForExit()
{
    SettingsFile &settings = file();
    settings.writeBool(kShowForm, kShow, m_portalStaysClosed);
    // With no place known, the keys already in the file stay untouched.
    if (m_stripPlace) {
        settings.writeString(kStrip, kLeft, QString::number(m_stripPlace->topLeft.x()));
        settings.writeString(kStrip, kTop, QString::number(m_stripPlace->topLeft.y()));
        settings.writeString(kStrip, kEdges, m_stripPlace->edges);
    }
    m_file.reset();
}

void Settings::setStripPlace(const StripPlace &place)
{
    if (m_stripPlace == place)
        return;
    m_stripPlace = place;
    Q_EMIT changed();
}

void Settings::setPortalStaysClosed(bool staysClosed)
{
    if (staysClosed == m_portalStaysClosed)
        return;
    m_portalStaysClosed = staysClosed;
    Q_EMIT changed();
}

void Settings::setAlerts(const AlertSettings &alerts)
{
    if (alerts == m_alerts)
        return;
    // The old values are kept for the comparison below: if only usdAbove goes from empty to
    // "2400", one key is written. Listeners hear of the change before the writes, so a write that
    // throws cannot silence changed().
    const AlertSettings before = std::exchange(m_alerts, alerts);
    Q_EMIT changed();
    for (const AlertKey &k : kAlertKeys) {
        if (alerts.*k.level != before.*k.level)
            file().writeString(kAlert, k.key, alerts.*k.level);
    }
    if (alerts.repeat != before.repeat)
        file().writeBool(kAlert, kRepeat, alerts.repeat);
}
