#include "app/core/settings.h"

#include "app/core/settingsfile.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kShowForm = u"ShowForm"_s;
const QString kShow = u"Show"_s;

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
    m_portalStaysClosed = file().readBool(kShowForm, kShow, false);
}

void Settings::saveForExit()
{
    file().writeBool(kShowForm, kShow, m_portalStaysClosed);
    m_file.reset();
}

void Settings::setPortalStaysClosed(bool staysClosed)
{
    if (staysClosed == m_portalStaysClosed)
        return;
    m_portalStaysClosed = staysClosed;
    Q_EMIT changed();
}
