#pragma once

#include <QString>

#include <optional>

/// The proxy's password between runs, kept as the system keeps a user's secrets and never as
/// plain text in the settings file: on Windows protected for the current user (DPAPI), the
/// result kept in the settings file; elsewhere in the desktop's secret store (the Secret
/// Service on the session bus: GNOME Keyring, KWallet, KeePassXC). \a account names the login
/// ("user@host:port"); a password is found again only for the same account.
namespace PasswordStore {

/// Keeps \a password for \a account. \a sealed receives what the settings file is to hold
/// (Windows: the protected password in base64; elsewhere nothing). False when nothing keeps it
/// beyond this run (no secret store answers, or it is locked).
bool store(const QString &account, const QString &password, QString *sealed);

/// The password kept for \a account; \a sealed is what the settings file holds. Nothing when
/// none is kept or it cannot be read (another user's, another account's, a locked store).
std::optional<QString> load(const QString &account, const QString &sealed);

/// Forgets the password kept for \a account (the settings file's part is the caller's).
void remove(const QString &account);

} // namespace PasswordStore
