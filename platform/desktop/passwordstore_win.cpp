// The proxy's password protected for the current user (DPAPI): only the same user on the same
// machine (or roaming profile) can read it back. The account is the protection's entropy, so
// the password of one login does not open as another's.
#include "platform/desktop/passwordstore.h"

#include <QByteArray>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace PasswordStore {

namespace {

DATA_BLOB blobOf(QByteArray &bytes)
{
    return DATA_BLOB {DWORD(bytes.size()), reinterpret_cast<BYTE *>(bytes.data())};
}

} // namespace

bool store(const QString &account, const QString &password, QString *sealed)
{
    QByteArray plain = password.toUtf8();
    QByteArray entropy = account.toUtf8();
    DATA_BLOB in = blobOf(plain);
    DATA_BLOB salt = blobOf(entropy);
    DATA_BLOB out = {};
    const bool ok = CryptProtectData(&in, L"GoldTicker proxy", &salt, nullptr, nullptr,
                                     CRYPTPROTECT_UI_FORBIDDEN, &out);
    SecureZeroMemory(plain.data(), size_t(plain.size()));
    if (!ok)
        return false;
    *sealed = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(out.pbData), qsizetype(out.cbData)).toBase64());
    LocalFree(out.pbData);
    return true;
}

std::optional<QString> load(const QString &account, const QString &sealed)
{
    QByteArray bytes = QByteArray::fromBase64(sealed.toLatin1());
    if (bytes.isEmpty())
        return std::nullopt;
    QByteArray entropy = account.toUtf8();
    DATA_BLOB in = blobOf(bytes);
    DATA_BLOB salt = blobOf(entropy);
    DATA_BLOB out = {};
    if (!CryptUnprotectData(&in, nullptr, &salt, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    const QString password
        = QString::fromUtf8(reinterpret_cast<const char *>(out.pbData), qsizetype(out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return password;
}

void remove(const QString &)
{
    // Nothing is kept outside the settings file.
}

} // namespace PasswordStore
