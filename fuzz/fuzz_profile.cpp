// The settings file's text layer on arbitrary file bytes: the flag's value is set, read back,
// and every byte outside the edited line survives.
#include "fuzz/fuzzmain.h"
#include "platform/system/profiletext.h"
#include "platform/system/system.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <string>

using namespace Qt::StringLiterals;

// The system's ANSI code page, as the settings-file functions use it.
static const TextEncoding::CodePage ansi {&System::fromAnsi, &System::toAnsi};

namespace {

const QString section = u"ShowForm"_s;
const QString key = u"Show"_s;

// Characters a value may hold and read back as written: no line breaks; blanks, quotes and
// the INI punctuation only where the value's trimming and unquoting leave them alone.
constexpr char16_t valueAlphabet[] = u"01-$xXaZ=;[]#\"' \u4E2D\u00E9";

QString valueFrom(QByteArrayView bytes)
{
    QString value;
    for (const char byte : bytes)
        value += QChar(valueAlphabet[uchar(byte) % (std::size(valueAlphabet) - 1)]);
    for (;;) {
        const QString before = value;
        value = value.trimmed();
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
            && value.back() == value.front())
            value.chop(1);
        if (value == before)
            return value;
    }
}

// The file as code units, as the INI layer sees it: 16-bit units after a UTF-16 mark, bytes
// otherwise; a dangling odd byte of a UTF-16 file is kept apart.
struct Units
{
    QByteArray mark;
    std::u16string units;
    QByteArray tail;
};

Units unitsOf(QByteArrayView file)
{
    Units result;
    const bool little = file.startsWith("\xFF\xFE");
    if (little || file.startsWith("\xFE\xFF")) {
        result.mark = file.first(2).toByteArray();
        const QByteArrayView body = file.sliced(2);
        for (qsizetype i = 0; i + 1 < body.size(); i += 2) {
            const auto first = uchar(body[i]);
            const auto second = uchar(body[i + 1]);
            result.units.push_back(little ? char16_t(first | second << 8)
                                          : char16_t(first << 8 | second));
        }
        result.tail = body.sliced(body.size() & ~qsizetype(1)).toByteArray();
        return result;
    }
    if (file.startsWith("\xEF\xBB\xBF"))
        result.mark = file.first(3).toByteArray();
    for (const char byte : file.sliced(result.mark.size()))
        result.units.push_back(char16_t(uchar(byte)));
    return result;
}

// The edit took out part of one line's text at most and put in no more than a new section
// header, the key's line and a line end for a last line that had none.
void checkOnlyOneLineChanged(QByteArrayView before, QByteArrayView after)
{
    const Units old = unitsOf(before);
    const Units now = unitsOf(after);
    if (!before.isEmpty()) {
        FUZZ_CHECK(now.mark == old.mark);
        FUZZ_CHECK(now.tail == old.tail);
    }
    const std::u16string &a = old.units;
    const std::u16string &b = now.units;
    const size_t shorter = std::min(a.size(), b.size());
    size_t prefix = 0;
    while (prefix < shorter && a[prefix] == b[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    const std::u16string_view removed(a.data() + prefix, a.size() - prefix - suffix);
    const std::u16string_view added(b.data() + prefix, b.size() - prefix - suffix);
    FUZZ_CHECK(removed.find_first_of(u"\r\n") == std::u16string_view::npos);
    FUZZ_CHECK(std::count(added.begin(), added.end(), u'\n') <= 3);
}

} // namespace

// The first byte gives the value's length, the value's characters follow, the rest is the file.
void fuzzOne(FuzzInput &input)
{
    if (input.atEnd())
        return;
    const QString value = valueFrom(input.takeBytes(input.takeByte() % 16));
    const QByteArrayView file = input.takeRest();

    const std::optional<QString> stored = ProfileText::read(file, section, key, ansi);
    const std::optional<QByteArray> written = ProfileText::write(file, section, key, value, ansi);
    if (!written) {
        // Nothing to write only when the file already says exactly that.
        FUZZ_CHECK(stored == value);
        return;
    }
    FUZZ_CHECK(ProfileText::read(*written, section, key, ansi) == value);
    FUZZ_CHECK(!ProfileText::write(*written, section, key, value, ansi));
    checkOnlyOneLineChanged(file, *written);
}
