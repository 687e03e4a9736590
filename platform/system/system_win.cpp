// The Windows implementation of the system services: the system's own calls for each.
#include "platform/system/system.h"

#include "platform/system/gb18030.h"
#include "platform/system/textencoding.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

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

namespace {

// The copy a batch writes; the next open of the settings removes one left by a crash.
std::wstring batchCopyName(const QString &path)
{
    return wide(path + QStringLiteral(".new"));
}

bool removeFile(const std::wstring &path)
{
    // The copy of a read-only file is read-only too.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(path.c_str()))
        return true;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The system's cached copy of it goes with the file.
void dropCopy(const std::wstring &copy)
{
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, copy.c_str());
    removeFile(copy);
}

HANDLE openToRead(const std::wstring &path)
{
    return CreateFileW(path.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool sameContents(const std::wstring &a, const std::wstring &b)
{
    HANDLE first = openToRead(a);
    HANDLE second = openToRead(b);
    bool same = first != INVALID_HANDLE_VALUE && second != INVALID_HANDLE_VALUE;
    LARGE_INTEGER firstSize {};
    LARGE_INTEGER secondSize {};
    same = same && GetFileSizeEx(first, &firstSize) && GetFileSizeEx(second, &secondSize)
        && firstSize.QuadPart == secondSize.QuadPart;
    char firstBuffer[32768];
    char secondBuffer[32768];
    DWORD firstGot = 0;
    DWORD secondGot = 0;
    while (same) {
        same = ReadFile(first, firstBuffer, sizeof firstBuffer, &firstGot, nullptr)
            && ReadFile(second, secondBuffer, sizeof secondBuffer, &secondGot, nullptr)
            && firstGot == secondGot && std::memcmp(firstBuffer, secondBuffer, firstGot) == 0;
        if (firstGot == 0)
            break;
    }
    if (first != INVALID_HANDLE_VALUE)
        CloseHandle(first);
    if (second != INVALID_HANDLE_VALUE)
        CloseHandle(second);
    return same;
}

// The new file's bytes on the disk before its name points at them: a power cut after the swap
// finds them there.
bool flushToDisk(const std::wstring &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = FlushFileBuffers(file);
    CloseHandle(file);
    return flushed;
}

// One rename that replaces the old file: at every instant the name holds the old file or the
// new one. (ReplaceFileW, which keeps the old file's rights, is no single step: ended within it,
// Wine was seen to leave no file at all, and Windows documents states with the old file gone
// and the new one not yet renamed.)
bool swapIn(const std::wstring &copy, const std::wstring &target)
{
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(copy.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        // A virus scanner or an indexer may hold the file for a moment.
        const DWORD error = GetLastError();
        if (attempt == 3 || (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION))
            return false;
        Sleep(50);
    }
}

} // namespace

struct ProfileBatch::Private
{
    enum class State {
        Idle, ///< nothing written yet
        Copied, ///< writing the copy
        UnchangedOnly, ///< no copy could be made: only values the file holds already may be written
        Failed,
        Done,
    };
    QString path;
    std::wstring target;
    std::wstring copy;
    State state = State::Idle;
    bool targetExists = false;

    // The copy starts as the file's exact bytes, or as nothing for a new file.
    State start()
    {
        if (!removeFile(copy))
            return State::Failed;
        const DWORD attributes = GetFileAttributesW(target.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return GetLastError() == ERROR_FILE_NOT_FOUND ? State::Copied : State::Failed;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return State::Failed;
        targetExists = true;
        return CopyFileW(target.c_str(), copy.c_str(), FALSE) ? State::Copied
                                                              : State::UnchangedOnly;
    }
};

ProfileBatch::ProfileBatch(QString path)
    : d(std::make_unique<Private>())
{
    d->path = std::move(path);
    d->target = wide(d->path);
    d->copy = batchCopyName(d->path);
}

ProfileBatch::~ProfileBatch()
{
    if (d->state == Private::State::Copied || d->state == Private::State::Failed)
        dropCopy(d->copy);
}

bool ProfileBatch::write(const QString &section, const QString &key, const QString &value)
{
    using State = Private::State;
    if (d->state == State::Idle)
        d->state = d->start();
    switch (d->state) {
    case State::Copied:
        if (WritePrivateProfileStringW(wide(section).c_str(), wide(key).c_str(),
                                       wide(value).c_str(), d->copy.c_str()))
            return true;
        break;
    case State::UnchangedOnly: {
        // A default the value cannot have: a missing key is a change.
        const QString stored = profileString(d->path, section, key, value + QChar(u'\x1'));
        if (stored == value)
            return true;
        break;
    }
    case State::Idle:
    case State::Failed:
    case State::Done:
        break;
    }
    d->state = State::Failed;
    return false;
}

bool ProfileBatch::commit()
{
    using State = Private::State;
    const State state = std::exchange(d->state, State::Done);
    if (state == State::Failed) {
        dropCopy(d->copy);
        return false;
    }
    if (state != State::Copied)
        return true; // nothing to write
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, d->copy.c_str());
    // The system leaves a file whose values are all as they were alone, and so does the batch.
    if (d->targetExists && sameContents(d->target, d->copy)) {
        dropCopy(d->copy);
        return true;
    }
    if (!flushToDisk(d->copy) || !swapIn(d->copy, d->target)) {
        dropCopy(d->copy);
        return false;
    }
    // Whatever the system still holds of the old file is stale now.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, d->target.c_str());
    return true;
}

void removeProfileLeftovers(const QString &path)
{
    dropCopy(batchCopyName(path));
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
