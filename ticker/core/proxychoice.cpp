#include "ticker/core/proxychoice.h"

#include "settings/settings.h"

ProxyChoice ProxyChoice::parse(const QString &mode, const QString &type, const QString &host,
                               const QString &port, const QString &user)
{
    ProxyChoice choice;
    const QString m = mode.trimmed();
    if (m.compare(u"None", Qt::CaseInsensitive) == 0)
        choice.mode = Mode::None;
    else if (m.compare(u"Manual", Qt::CaseInsensitive) == 0)
        choice.mode = Mode::Manual;
    if (choice.mode != Mode::Manual)
        return choice;

    const bool socks = type.trimmed().compare(u"SOCKS5", Qt::CaseInsensitive) == 0;
    // The proxy resolves the portal's name: an office network often resolves no outside name.
    choice.manual.kind = socks ? Proxy::Kind::Socks5h : Proxy::Kind::Http;
    choice.manual.user = user.trimmed();
    const QString p = port.trimmed();
    const QString address = host.trimmed() + (p.isEmpty() ? QString() : u':' + p);
    // The host and port as an address of the environment would name them, so both are
    // checked by the same rules; a login or a scheme in the host is no host.
    const std::optional<Proxy::Server> parsed = Proxy::fromUrl(address);
    if (parsed && !host.contains(u'@') && !host.contains(u'/') && !host.trimmed().isEmpty()) {
        choice.manual.host = parsed->host;
        choice.manual.port = p.isEmpty() ? (socks ? 1080 : 8080) : parsed->port;
    }
    return choice;
}

ProxyChoice ProxyChoice::read(const Settings &settings)
{
    using Key = Settings::Key;
    return parse(settings.text(Key::ProxyMode), settings.text(Key::ProxyType),
                 settings.text(Key::ProxyHost), settings.text(Key::ProxyPort),
                 settings.text(Key::ProxyUser));
}
