// The Windows implementation of the system services: the system's own calls for each.
#include "platform/system/system.h"

#include "platform/system/gb18030.h"
#include "platform/system/textencoding.h"

#include <cstdio>
#include <iterator>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
// SIO_TCP_INFO came with Windows 10 1703; older systems refuse the call, and the feed's byte
// cap then rests on its other limits.
#if !defined(NTDDI_VERSION) || NTDDI_VERSION < 0x0A000003
#undef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000003
#endif

// Sockets first: windows.h alone would bring the old socket declarations.
#include <winsock2.h>

#include <mstcpip.h>
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

namespace System {

namespace {

std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

// The platform identifier, read once at start-up.
DWORD platformId()
{
    static const DWORD id = [] {
        OSVERSIONINFOW info {};
        info.dwOSVersionInfoSize = sizeof(info);
#ifdef _MSC_VER
#pragma warning(suppress : 4996) // the SDK marks GetVersionExW deprecated
#endif
        return GetVersionExW(&info) ? info.dwPlatformId : 0;
    }();
    return id;
}

// Bad bytes, a sequence cut off at the end included, fail the call instead of becoming a
// default character.
bool decodeCodePage(UINT codePage, QByteArrayView bytes, QString *text)
{
    if (bytes.isEmpty()) {
        text->clear();
        return true;
    }
    const int size = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                         int(bytes.size()), nullptr, 0);
    if (size <= 0)
        return false;
    std::wstring wide(size_t(size), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()),
                        wide.data(), size);
    *text = QString::fromStdWString(wide);
    return true;
}

} // namespace

void startProgram(const QString &path)
{
    ShellExecuteW(nullptr, L"open", wide(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool runsAsRoot()
{
    return false; // the browser engine's sandbox starts for administrators too
}

bool readWholeFile(const QString &path, qint64 maxSize, QByteArray *bytes, int *error)
{
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = int(GetLastError());
        return false;
    }
    bytes->clear();
    *error = 0;
    LARGE_INTEGER size {};
    bool ok = true;
    // A device or a pipe is no notes file, and its reading might never end.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        *error = ERROR_INVALID_FUNCTION;
        ok = false;
    } else if (!GetFileSizeEx(file, &size) || size.QuadPart > maxSize) {
        *error = ERROR_FILE_TOO_LARGE;
        ok = false;
    }
    char buffer[65536];
    DWORD got = 0;
    while (ok && (ok = ReadFile(file, buffer, sizeof(buffer), &got, nullptr)) && got > 0) {
        bytes->append(buffer, qsizetype(got));
        if (bytes->size() > maxSize) { // it grew meanwhile
            *error = ERROR_FILE_TOO_LARGE;
            ok = false;
        }
    }
    if (!ok && *error == 0)
        *error = int(GetLastError());
    if (!ok)
        bytes->clear();
    CloseHandle(file);
    return ok;
}

int fileTooLargeErrorCode()
{
    return ERROR_FILE_TOO_LARGE;
}

void markNotInherited(qintptr socket)
{
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

void createNotInherited(const std::function<void()> &create)
{
    // Programs are started through the shell, which lets them inherit no handles.
    create();
}

bool socketHasFailed(qintptr socket)
{
    const auto s = SOCKET(socket);
    int error = 0;
    int length = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &length) == 0
        && error != 0)
        return true;
    char byte = 0;
    // curl's sockets are non-blocking: an idle, healthy connection would block.
    const int got = recv(s, &byte, 1, MSG_PEEK);
    return got == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK;
}

int closeSocket(qintptr socket)
{
    return closesocket(SOCKET(socket));
}

qint64 bytesReceived(qintptr socket)
{
    // Windows 10 1703 and later; -1 elsewhere.
    DWORD version = 0;
    TCP_INFO_v0 info {};
    DWORD returned = 0;
    if (WSAIoctl(SOCKET(socket), SIO_TCP_INFO, &version, sizeof version, &info, sizeof info,
                 &returned, nullptr, nullptr)
        != 0)
        return -1;
    u_long queued = 0;
    if (ioctlsocket(SOCKET(socket), FIONREAD, &queued) != 0)
        queued = 0;
    return qint64(info.BytesIn) - qint64(queued);
}

SocketError socketError(long code)
{
    if (code == WSAECONNREFUSED)
        return SocketError::Refused;
    if (code == WSAECONNRESET || code == WSAECONNABORTED)
        return SocketError::Reset;
    return SocketError::Other;
}

int directoryErrorCode()
{
    return ERROR_ACCESS_DENIED;
}

void trimWorkingSet()
{
    if (platformId() != VER_PLATFORM_WIN32_NT)
        return;
    SetProcessWorkingSetSize(GetCurrentProcess(), SIZE_T(-1), SIZE_T(-1));
}

QString profileString(const QString &path, const QString &section, const QString &key,
                      const QString &defaultValue)
{
    // The settings object's own buffer: longer values come back cut short.
    wchar_t buffer[MaxProfileValueLength + 1];
    const DWORD length = GetPrivateProfileStringW(wide(section).c_str(), wide(key).c_str(),
                                                  wide(defaultValue).c_str(), buffer,
                                                  DWORD(std::size(buffer)), wide(path).c_str());
    return QString::fromWCharArray(buffer, int(length));
}

bool writeProfileString(const QString &path, const QString &section, const QString &key,
                        const QString &value)
{
    return WritePrivateProfileStringW(wide(section).c_str(), wide(key).c_str(), wide(value).c_str(),
                                      wide(path).c_str());
}

void flushProfile(const QString &path)
{
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, wide(path).c_str());
}

QString fromAnsi(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    const int size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring text(size_t(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), text.data(), size);
    return QString::fromStdWString(text);
}

QByteArray toAnsi(QStringView text, bool *lossless)
{
    if (text.isEmpty()) {
        if (lossless)
            *lossless = true;
        return {};
    }
    const auto *source = reinterpret_cast<const wchar_t *>(text.utf16());
    const int length = int(text.size());
    BOOL usedDefault = FALSE;
    // With UTF-8 as the ANSI code page the call refuses a default-character flag.
    BOOL *usedDefaultFlag = GetACP() == CP_UTF8 ? nullptr : &usedDefault;
    const int size = WideCharToMultiByte(CP_ACP, 0, source, length, nullptr, 0, nullptr, nullptr);
    QByteArray bytes(size, '\0');
    WideCharToMultiByte(CP_ACP, 0, source, length, bytes.data(), size, nullptr, usedDefaultFlag);
    if (lossless)
        *lossless = !usedDefault && fromAnsi(bytes) == text;
    return bytes;
}

bool decodeCharset(QByteArrayView name, QByteArrayView bytes, QString *text)
{
    // Qt for Windows carries no converters but UTF-8, UTF-16/32 and Latin-1; the system has
    // the code pages.
    if (name.compare("iso-8859-1", Qt::CaseInsensitive) == 0
        || name.compare("latin1", Qt::CaseInsensitive) == 0
        || name.compare("l1", Qt::CaseInsensitive) == 0) {
        *text = QString::fromLatin1(bytes);
        return true;
    }
    const int codePage = TextEncoding::windowsCodePage(name);
    if (codePage == 0)
        return false;
    // Code page 54936 is missing from some systems (Wine among them); GB18030 is GBK with
    // four-byte sequences, which follow the standard's ranges.
    if (codePage == 54936 && !IsValidCodePage(54936)) {
        if (!IsValidCodePage(936))
            return false;
        return Gb18030::decode(
            bytes, [](QByteArrayView run, QString *out) { return decodeCodePage(936, run, out); },
            text);
    }
    return IsValidCodePage(UINT(codePage)) && decodeCodePage(UINT(codePage), bytes, text);
}

void makeStandardStreamsBinary()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

QString errorText(int code)
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    const QString text = QString::fromWCharArray(buffer, int(length)).trimmed();
    LocalFree(buffer);
    // Not every system has words for every code (Wine has none for some).
    return text.isEmpty() ? QStringLiteral("Error %1").arg(code) : text;
}

} // namespace System
