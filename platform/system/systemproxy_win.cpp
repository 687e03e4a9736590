// The system's proxy on Windows: the user's Internet settings as WinHTTP reads them, an automatic
// configuration script or automatic detection run by WinHTTP, then the fixed proxy with its
// bypass list, as browsers fall back to it when the script fails.
#include "platform/system/systemproxy.h"

#include <QScopeGuard>
#include <QUrl>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <objbase.h>
#include <windows.h>
#include <winhttp.h>

namespace SystemProxy {

namespace {

// A script that is fetched, or a proxy that is detected, gets this long for each step.
constexpr int ScriptStepMs = 5000;

QString taken(LPWSTR text)
{
    if (!text)
        return {};
    const QString value = QString::fromWCharArray(text);
    GlobalFree(text);
    return value;
}

struct Settings
{
    bool autoDetect = false;
    QString script;
    QString proxy;
    QString bypass;
};

// What WinHTTP reads of the user's Internet settings. Where it names no fixed proxy and no
// script, the values of the Internet Settings key fill in (Wine's WinHTTP reads only the binary
// connection settings; Windows keeps both in step).
Settings userSettings()
{
    Settings settings;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie = {};
    if (WinHttpGetIEProxyConfigForCurrentUser(&ie)) {
        settings.autoDetect = ie.fAutoDetect;
        settings.script = taken(ie.lpszAutoConfigUrl);
        settings.proxy = taken(ie.lpszProxy);
        settings.bypass = taken(ie.lpszProxyBypass);
    }
    if (!settings.proxy.isEmpty() || !settings.script.isEmpty())
        return settings;
    constexpr wchar_t key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    const auto text = [&](const wchar_t *name) {
        wchar_t data[2048];
        DWORD size = sizeof(data);
        if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, data, &size)
            != ERROR_SUCCESS)
            return QString();
        return QString::fromWCharArray(data);
    };
    DWORD enabled = 0;
    DWORD size = sizeof(enabled);
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"ProxyEnable", RRF_RT_REG_DWORD, nullptr, &enabled,
                     &size)
            == ERROR_SUCCESS
        && enabled) {
        settings.proxy = text(L"ProxyServer");
        settings.bypass = text(L"ProxyOverride");
    }
    settings.script = text(L"AutoConfigURL");
    return settings;
}

// What the script (or the detected one) says for \a url; nothing when it could not be run.
std::optional<QList<Proxy::Server>> scripted(const Settings &settings, const QString &url)
{
    HINTERNET session = WinHttpOpen(L"GoldTicker", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session)
        return std::nullopt;
    WinHttpSetTimeouts(session, ScriptStepMs, ScriptStepMs, ScriptStepMs, ScriptStepMs);
    const std::wstring script = settings.script.toStdWString();
    WINHTTP_AUTOPROXY_OPTIONS options = {};
    // WinHTTP takes one or the other; a script named by the user comes first.
    if (!settings.script.isEmpty()) {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = script.c_str();
    } else {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info = {};
    const std::wstring address = url.toStdWString();
    const bool found = WinHttpGetProxyForUrl(session, address.c_str(), &options, &info);
    WinHttpCloseHandle(session);
    if (!found)
        return std::nullopt;
    const QString proxy = taken(info.lpszProxy);
    taken(info.lpszProxyBypass);
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || proxy.isEmpty())
        return QList<Proxy::Server> {Proxy::Server {}};
    QList<Proxy::Server> servers = Proxy::fromWindowsList(proxy);
    if (servers.isEmpty())
        servers.append(Proxy::Server {});
    return servers;
}

} // namespace

QList<Proxy::Server> lookup(const QString &url)
{
    // The script may run in a script engine of the system's on this thread (Wine's WinHTTP
    // does); its apartment is this call's and ends with it, or a process with such threads
    // behind it can hang at its exit.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const auto uninitialise = qScopeGuard([com] {
        if (SUCCEEDED(com))
            CoUninitialize();
    });
    const Settings settings = userSettings();
    if (settings.autoDetect || !settings.script.isEmpty()) {
        if (const std::optional<QList<Proxy::Server>> servers = scripted(settings, url))
            return *servers;
    }
    if (settings.proxy.isEmpty() || Proxy::bypassedByWindowsList(settings.bypass, QUrl(url).host()))
        return {Proxy::Server {}};
    QList<Proxy::Server> servers = Proxy::fromWindowsList(settings.proxy);
    if (servers.isEmpty())
        servers.append(Proxy::Server {});
    return servers;
}

} // namespace SystemProxy
