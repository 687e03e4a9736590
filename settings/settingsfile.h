#pragma once

#include <QString>

#include <memory>

namespace System {
class ProfileBatch;
}

/// A settings file that holds nothing but its path: every read and write goes to the system's
/// private-profile functions. Each write replaces the file whole, in one step; the writes of a
/// Batch land together.
class SettingsFile
{
public:
    /// Also removes what a write cut short by a crash left beside the file.
    explicit SettingsFile(QString fileName);
    ~SettingsFile(); ///< asks the system to write out its cached copy of the file
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

    const QString &fileName() const { return m_fileName; }

    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    /// Throws Failure("Unable to write to <path>") when the system reports failure; the file is
    /// then as it was. In a batch, the failure may show only at its commit().
    void writeString(const QString &section, const QString &key, const QString &value);
    /// The value read as a 32-bit integer by parseIniInteger(); not 0 is true.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    void writeBool(const QString &section, const QString &key, bool value);

    /// The writes made while it lives land in the file together, in one replacement at
    /// commit(); until then the file is as it was. Dropped uncommitted (a write threw), it
    /// leaves the file alone.
    class Batch
    {
    public:
        explicit Batch(SettingsFile &file);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
        /// Throws Failure("Unable to write to <path>"); the file is then as it was.
        void commit();

    private:
        SettingsFile &m_file;
    };

private:
    QString m_fileName;
    std::unique_ptr<System::ProfileBatch> m_batch; ///< while a Batch lives
};

/// The settings value as a signed 32-bit integer: decimal, or hexadecimal after "$", "x", "X",
/// "0x" or "0X" (at most eight significant digits, taken as the bit pattern); leading spaces
/// and one sign allowed, nothing after the digits. Anything else is \a defaultValue.
int parseIniInteger(const QString &text, int defaultValue);
