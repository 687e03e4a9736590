// The settings flag's number against a plain reading of its rules, written separately here.
#include "fuzz/fuzzmain.h"
#include "settings/settingsfile.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

// Digits, signs and prefixes, with a few look-alikes that must not count: a tab, a letter
// past 'f', an Arabic-Indic three and a full-width five.
constexpr char16_t alphabet[] = u"0123456789aAfFgxX$+- \t\u0663\uFF15";

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

std::optional<int32_t> reference(std::u16string s)
{
    if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X'))
        s = u"$" + s.substr(2);
    size_t i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    bool hex = false;
    if (i < s.size() && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
        hex = true;
        i += 1;
    } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    const std::u16string digits = s.substr(i);
    if (digits.empty())
        return std::nullopt;

    if (hex) {
        const size_t firstSignificant = std::min(digits.find_first_not_of(u'0'), digits.size());
        if (digits.size() - firstSignificant > 8)
            return std::nullopt;
        uint32_t bits = 0;
        for (const char16_t c : digits) {
            if (hexValue(c) < 0)
                return std::nullopt;
            bits = bits * 16 + uint32_t(hexValue(c));
        }
        return int32_t(negative ? 0u - bits : bits);
    }
    int64_t magnitude = 0;
    for (const char16_t c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        magnitude = std::min<int64_t>(magnitude * 10 + (c - u'0'), int64_t(1) << 40);
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return int32_t(value);
}

} // namespace

// Four bytes of default value; then a mode byte: even maps each byte onto the alphabet, odd
// takes each byte as a Latin-1 character.
void fuzzOne(FuzzInput &input)
{
    if (input.size() < 5)
        return;
    const auto defaultValue = input.take<int32_t>();
    const bool raw = input.takeByte() & 1;
    std::u16string text;
    for (const char c : input.takeRest()) {
        const auto byte = uchar(c);
        text += raw ? char16_t(byte) : alphabet[byte % (std::size(alphabet) - 1)];
    }

    const int result = parseIniInteger(
        QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size())),
        defaultValue);
    FUZZ_CHECK(result == reference(text).value_or(defaultValue));
}
