#pragma once

#include <QString>

/// A settings file that holds nothing but its path: every read and write goes to the system's
/// private-profile functions.
class SettingsFile
{
public:
    explicit SettingsFile(QString fileName);
    ~SettingsFile(); ///< asks the system to write out its cached copy of the file
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

    const QString &fileName() const { return m_fileName; }

    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    /// Throws Failure("Unable to write to <path>") when the system reports failure.
    void writeString(const QString &section, const QString &key, const QString &value);
    /// The value read as a 32-bit integer by parseIniInteger(); not 0 is true.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    void writeBool(const QString &section, const QString &key, bool value);

private:
    QString m_fileName;
};

/// The settings value as a signed 32-bit integer: decimal, or hexadecimal after "$", "x", "X",
/// "0x" or "0X" (at most eight significant digits, taken as the bit pattern); leading spaces
/// and one sign allowed, nothing after the digits. Anything else is \a defaultValue.
int parseIniInteger(const QString &text, int defaultValue);
