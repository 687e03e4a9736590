// Start at login through the user's "Run" key: a value naming the executable, quoted.
#include "platform/system/autostart.h"

#include <QDir>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

using namespace Qt::StringLiterals;

namespace Autostart {
namespace {

// Keeps one string value under the current user's registry hive, with no copy held in memory:
// enable() stores the quoted path, program() reads it back and unpacks it, and disable() deletes
// it.
constexpr wchar_t RunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t ValueName[] = L"GoldTicker";

} // namespace

QString location()
{
    return u"HKEY_CURRENT_USER\\%1\\%2"_s.arg(QString::fromWCharArray(RunKey),
                                              QString::fromWCharArray(ValueName));
}

QString program()
{
    wchar_t data[2048];
    DWORD size = sizeof(data);
    // The call ends the text with a null, which the conversion below relies on. A value over 4096
    // bytes fails here and reads as no entry.
    if (RegGetValueW(HKEY_CURRENT_USER, RunKey, ValueName, RRF_RT_REG_SZ, nullptr, data, &size)
        != ERROR_SUCCESS)
        return {};
    const QString command = QString::fromWCharArray(data);
    // "C:\path\goldticker.exe", or a bare path written by hand.
    if (command.startsWith(u'"'))
        return QDir::fromNativeSeparators(command.section(u'"', 1, 1));
    return QDir::fromNativeSeparators(command.section(u' ', 0, 0));
}

QString enable(const QString &executable)
{
    // The quotes keep a path with spaces in one piece; program() undoes both them and the
    // backslashes.
    const std::wstring command
        = QString(u'"' + QDir::toNativeSeparators(executable) + u'"').toStdWString();
    // The size is in bytes and counts the null: 12 characters with quotes give 26.
    const LSTATUS status
        = RegSetKeyValueW(HKEY_CURRENT_USER, RunKey, ValueName, REG_SZ, command.c_str(),
                          DWORD((command.size() + 1) * sizeof(wchar_t)));
    return status == ERROR_SUCCESS ? QString() : u"Unable to write to %1"_s.arg(location());
}

QString disable()
{
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, RunKey, ValueName);
    // A value already absent counts as success, so repeated calls succeed.
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND)
        return {};
    return u"Unable to remove %1"_s.arg(location());
}

} // namespace Autostart
