#include "app/core/settings.h"

#include "app/core/settingsfile.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kShowForm = u"ShowForm"_s;
const QString kShow = u"Show"_s;
const QString kStrip = u"Strip"_s;
const QString kLeft = u"Left"_s;
const QString kTop = u"Top"_s;
const QString kEdges = u"Edges"_s;

// A whole decimal number, blanks around it allowed; nothing for anything else.
std::optional<int> decimal(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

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

void Settings::load()
{
    SettingsFile &settings = file();
    m_portalStaysClosed = settings.readBool(kShowForm, kShow, false);
    const std::optional<int> left = decimal(settings.readString(kStrip, kLeft, QString()));
    const std::optional<int> top = decimal(settings.readString(kStrip, kTop, QString()));
    m_stripPlace.reset();
    if (left && top)
        m_stripPlace = StripPlace {{*left, *top}, settings.readString(kStrip, kEdges, QString())};
}

void Settings::saveForExit()
{
    SettingsFile &settings = file();
    settings.writeBool(kShowForm, kShow, m_portalStaysClosed);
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
