#include "settings/settingsfile.h"

#include "platform/system/failure.h"
#include "platform/system/system.h"

#include <QStringView>

#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

Failure writeFailure(const QString &fileName)
{
    return Failure {u"Unable to write to %1"_s.arg(fileName)};
}

} // namespace

SettingsFile::SettingsFile(QString fileName)
    : m_fileName(std::move(fileName))
{
    System::removeProfileLeftovers(m_fileName);
}

SettingsFile::~SettingsFile()
{
    m_batch.reset();
    System::flushProfile(m_fileName);
}

QString SettingsFile::readString(const QString &section, const QString &key,
                                 const QString &defaultValue) const
{
    return System::profileString(m_fileName, section, key, defaultValue);
}

void SettingsFile::writeString(const QString &section, const QString &key, const QString &value)
{
    if (m_batch) {
        if (!m_batch->write(section, key, value))
            throw writeFailure(m_fileName);
        return;
    }
    System::ProfileBatch batch(m_fileName);
    if (!batch.write(section, key, value) || !batch.commit())
        throw writeFailure(m_fileName);
}

bool SettingsFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    return parseIniInteger(readString(section, key, QString()), defaultValue ? 1 : 0) != 0;
}

void SettingsFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? u"1"_s : u"0"_s);
}

SettingsFile::Batch::Batch(SettingsFile &file)
    : m_file(file)
{
    Q_ASSERT(!file.m_batch);
    m_file.m_batch = std::make_unique<System::ProfileBatch>(m_file.m_fileName);
}

SettingsFile::Batch::~Batch()
{
    m_file.m_batch.reset();
}

void SettingsFile::Batch::commit()
{
    const std::unique_ptr<System::ProfileBatch> batch = std::move(m_file.m_batch);
    if (batch && !batch->commit())
        throw writeFailure(m_file.m_fileName);
}

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Up to eight significant digits: leading zeros are free, a ninth digit that counts overflows.
std::optional<quint32> parseHex(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0 || value > 0x0FFFFFFFu)
            return std::nullopt;
        value = value << 4 | quint32(digit);
    }
    return value;
}

// The magnitude, which may be 2^31 so that the smallest negative number still fits.
std::optional<quint32> parseDecimal(QStringView digits, bool negative)
{
    if (digits.isEmpty())
        return std::nullopt;
    const quint64 limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    quint64 value = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        value = value * 10 + (u - u'0');
        if (value > limit)
            return std::nullopt;
    }
    return quint32(value);
}

} // namespace

int parseIniInteger(const QString &text, int defaultValue)
{
    QString adjusted = text;
    if (text.size() > 2 && (text.startsWith(u"0x") || text.startsWith(u"0X")))
        adjusted = u'$' + text.sliced(2);

    QStringView rest = adjusted;

    while (rest.startsWith(u' '))
        rest = rest.sliced(1);
    const bool negative = rest.startsWith(u'-');
    if (negative || rest.startsWith(u'+'))
        rest = rest.sliced(1);

    std::optional<quint32> magnitude;
    if (rest.startsWith(u'$') || rest.startsWith(u'x') || rest.startsWith(u'X'))
        magnitude = parseHex(rest.sliced(1));
    else if (rest.startsWith(u"0x") || rest.startsWith(u"0X"))
        magnitude = parseHex(rest.sliced(2));
    else
        magnitude = parseDecimal(rest, negative);
    if (!magnitude)
        return defaultValue;
    // A hexadecimal number is a bit pattern; a sign in front negates it in 32 bits.
    const quint32 bits = negative ? 0u - *magnitude : *magnitude;
    return int(bits);
}
