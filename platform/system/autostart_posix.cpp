// Start at login through the XDG autostart folder: a desktop entry for this executable.
#include "platform/system/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace Autostart {
namespace {

// Far more than any entry of ours; a larger file is not one.
constexpr qint64 MaxEntrySize = 64 * 1024;

QString folder()
{
    // $XDG_CONFIG_HOME, or ~/.config where it is not set.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u"/autostart"_s;
}

QString entryPath()
{
    return folder() + u"/goldticker.desktop"_s;
}

// The Exec key's program as one quoted argument: the quoting of the desktop entry format (\",
// \`, \$, \\ inside double quotes), then its escapes for a string value (\\ for a backslash);
// "%" is doubled, since it introduces field codes.
QString execValue(const QString &executable)
{
    QString quoted;
    for (const QChar c : executable) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'%', u"%%"_s);
    quoted.replace(u'\\', u"\\\\"_s);
    quoted.replace(u'\n', u"\\n"_s);
    quoted.replace(u'\r', u"\\r"_s);
    quoted.replace(u'\t', u"\\t"_s);
    return u'"' + quoted + u'"';
}

// The program an Exec value names: its first argument, unquoted and unescaped.
QString programOf(QStringView exec)
{
    QString value;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        // The string escapes first.
        if (exec[i] == u'\\' && i + 1 < exec.size()) {
            const QChar next = exec[++i];
            switch (next.unicode()) {
            case u's':
                value += u' ';
                break;
            case u'n':
                value += u'\n';
                break;
            case u'r':
                value += u'\r';
                break;
            case u't':
                value += u'\t';
                break;
            default:
                value += next;
            }
            continue;
        }
        value += exec[i];
    }
    value.replace(u"%%"_s, u"%"_s);
    if (!value.startsWith(u'"'))
        return value.section(u' ', 0, 0, QString::SectionSkipEmpty);
    QString program;
    for (qsizetype i = 1; i < value.size(); ++i) {
        if (value[i] == u'"')
            return program;
        if (value[i] == u'\\' && i + 1 < value.size())
            ++i;
        program += value[i];
    }
    return {}; // no closing quote
}

} // namespace

QString location()
{
    return entryPath();
}

QString program()
{
    QFile file(entryPath());
    if (!QFileInfo(file).isFile() || file.size() > MaxEntrySize || !file.open(QIODevice::ReadOnly))
        return {};
    QString exec;
    bool inEntry = false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(u'['))
            inEntry = line == u"[Desktop Entry]";
        else if (!inEntry)
            continue;
        // An entry the user turned off in the desktop's settings starts nothing.
        else if (line == u"Hidden=true" || line == u"X-GNOME-Autostart-enabled=false")
            return {};
        else if (line.startsWith(u"Exec="))
            exec = line.sliced(5);
    }
    return programOf(exec);
}

QString enable(const QString &executable)
{
    const QString path = entryPath();
    const QString failed = u"Unable to write to %1"_s.arg(path);
    if (!QDir().mkpath(folder()))
        return failed;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed;
    const QString entry = u"[Desktop Entry]\n"
                          u"Type=Application\n"
                          u"Name=Gold Ticker\n"
                          u"Name[zh_CN]=黄金行情\n"
                          u"Exec="_s
        + execValue(executable) + u"\nTerminal=false\n"_s;
    file.write(entry.toUtf8());
    return file.commit() ? QString() : failed;
}

QString disable()
{
    QFile file(entryPath());
    if (!file.exists() || file.remove())
        return {};
    return u"Unable to remove %1"_s.arg(file.fileName());
}

} // namespace Autostart
