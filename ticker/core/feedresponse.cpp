/*
 * Collects the head of an HTTP response line by line, judges it, works out where the body ends and
 * decodes the body to text. Lines go into a HeadReader until it returns true; the head it has
 * filled is then the input for the verdict, the framing and the close test, and its content type
 * guides the decoding. Only the reader keeps state between calls, while the other functions work
 * from their arguments alone.
 */
#include "ticker/core/feedresponse.h"

#include "platform/system/system.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace FeedResponse {
namespace {

// The cast matters where char is signed: bytes from 0x80 up would be negative there and pass as
// blanks.
bool isBlankByte(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

// The line feed goes first because it hides the carriage return before it. At most one of each is
// removed, and other trailing blanks stay.
QByteArrayView withoutLineEnd(QByteArrayView line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Reads the digits between the first space and the next blank or the line's end: "HTTP/1.1 404 Not
// Found" gives 404. A second space straight after the first leaves no digits and so gives no code,
// as does "4x4".
std::optional<int> statusCode(QByteArrayView statusLine)
{
    const qsizetype space = statusLine.indexOf(' ');
    if (space < 0)
        return std::nullopt;
    qsizetype pos = space + 1;
    int code = 0;
    int digits = 0;
    for (; pos < statusLine.size() && !isBlankByte(statusLine[pos]); ++pos) {
        const char c = statusLine[pos];
        // Nine digits keep the value within int; no real status comes close.
        if (c < '0' || c > '9' || ++digits > 9)
            return std::nullopt;
        code = code * 10 + (c - '0');
    }
    if (digits == 0)
        return std::nullopt;
    return code;
}

// Returns true once the blank line after a final head has arrived; later lines are ignored and
// also return true. The first line of each block is taken as the status line, whatever it holds.
bool HeadReader::addLine(QByteArrayView line)
{
    if (m_complete)
        return true;
    line = withoutLineEnd(line);
    if (!m_inBlock) {
        // Starting afresh keeps the fields of an interim 100 response out of the final head.
        m_head = Head();
        m_seen = 0;
        m_head.statusLine = line.toByteArray();
        m_head.status = statusCode(line);
        m_inBlock = true;
        return false;
    }
    if (line.isEmpty()) {
        m_inBlock = false;
        // A 100 response is followed by another head, so its blank line ends only this block and
        // the next line is read as a new status line.
        if (m_head.status == 100)
            return false;
        m_complete = true;
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return false;
    const QByteArrayView name = line.first(colon).trimmed();
    const struct
    {
        QByteArrayView name;
        QByteArray *field;
    } wanted[] = {
        {"Location", &m_head.location},
        {"Content-Type", &m_head.contentType},
        {"Content-Length", &m_head.contentLength},
        {"Transfer-Encoding", &m_head.transferEncoding},
        {"Connection", &m_head.connection},
    };
    // Each wanted field has one bit in m_seen, so the first occurrence wins: after one
    // Content-Length sets bit 2 (value 4), a second is skipped.
    for (qsizetype i = 0; i < qsizetype(std::size(wanted)); ++i) {
        const quint32 bit = 1u << i;
        if ((m_seen & bit) || !sameName(name, wanted[i].name))
            continue;
        m_seen |= bit;
        *wanted[i].field = line.sliced(colon + 1).trimmed().toByteArray();
        if (wanted[i].field == &m_head.contentLength)
            m_head.hasContentLength = true;
    }
    return false;
}

// The order of the tests decides: a Location turns even a 200 into a redirect. 201 is exempt
// because its Location names what was created, and 304 without a Location falls through to
// HttpStatus.
Verdict judge(const std::optional<int> &status, QByteArrayView location)
{
    Verdict verdict;
    if (!status) {
        verdict.failure = {FeedError::BadStatusLine};
        return verdict;
    }
    const int code = *status;
    if ((code >= 300 && code <= 399 && code != 304) || (!location.isEmpty() && code != 201)) {
        verdict.failure = {FeedError::Redirect};
        return verdict;
    }
    if (code >= 200 && code <= 299) {
        verdict.ok = true;
        verdict.emptyBody = code == 204;
        return verdict;
    }
    verdict.failure = {FeedError::HttpStatus, code};
    return verdict;
}

Verdict judge(const Head &head)
{
    return judge(head.status, head.location);
}

// Chunked coding is tested first because in HTTP it overrides a Content-Length. A length that is
// missing, empty or unreadable means reading until the connection closes.
Framing framing(const Head &head)
{
    if (head.transferEncoding.toLower().contains("chunked"))
        return {Framing::Chunked, 0};
    if (!head.hasContentLength || head.contentLength.isEmpty())
        return {Framing::UntilClose, 0};
    // toLongLong() would accept a sign, so "+5" and "-5" have to be turned away here.
    for (const char c : head.contentLength) {
        if (c < '0' || c > '9')
            return {Framing::UntilClose, 0};
    }
    // Digits alone can still exceed qint64, which ok reports.
    bool ok = false;
    const qint64 length = head.contentLength.toLongLong(&ok);
    if (!ok)
        return {Framing::UntilClose, 0};
    return {Framing::Length, length};
}

bool wantsClose(const Head &head)
{
    return sameName(head.connection, "close");
}

// Walks the parameters after the first semicolon, so text/html; charset="GBK" gives GBK. The first
// charset parameter decides, even with an empty value, and without one the result is empty.
QByteArray charsetName(QByteArrayView contentType)
{
    qsizetype pos = contentType.indexOf(';');
    while (pos >= 0) {
        const qsizetype next = contentType.indexOf(';', pos + 1);
        const QByteArrayView param
            = contentType.sliced(pos + 1, (next < 0 ? contentType.size() : next) - pos - 1);
        // Advancing before the tests below lets continue move on to the next parameter instead of
        // repeating this one.
        pos = next;
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || !sameName(param.first(eq).trimmed(), "charset"))
            continue;
        QByteArrayView value = param.sliced(eq + 1).trimmed();
        // The size test keeps a lone quote, which both starts and ends the value, from giving a
        // negative length.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.sliced(1, value.size() - 2);
        return value.toByteArray();
    }
    return QByteArray();
}

// decodeBody() skips the converter for these names when the body is pure ASCII, so a name belongs
// here only if bytes below 0x80 mean the same as in ASCII. UTF-16, for example, must stay out.
bool keepsAscii(QByteArrayView charset)
{
    static constexpr std::string_view names[] = {
        "us-ascii",     "ascii",        "utf-8",        "utf8",         "iso-8859-1",
        "iso-8859-2",   "iso-8859-3",   "iso-8859-4",   "iso-8859-5",   "iso-8859-6",
        "iso-8859-7",   "iso-8859-8",   "iso-8859-9",   "iso-8859-10",  "iso-8859-13",
        "iso-8859-14",  "iso-8859-15",  "iso-8859-16",  "latin1",       "windows-1250",
        "windows-1251", "windows-1252", "windows-1253", "windows-1254", "windows-1255",
        "windows-1256", "windows-1257", "windows-1258", "gb2312",       "gbk",
        "gb18030",      "big5",         "euc-jp",       "euc-kr",       "koi8-r",
        "koi8-u",
    };
    return std::any_of(std::begin(names), std::end(names), [charset](std::string_view name) {
        return QByteArrayView(name.data(), qsizetype(name.size()))
                   .compare(charset, Qt::CaseInsensitive)
            == 0;
    });
}

QString decodeBody(QByteArrayView body, QByteArrayView contentType)
{
    const QByteArray name = charsetName(contentType);
    if (name.isEmpty())
        return QString::fromLatin1(body);
    // A feed of digits and letters reads the same through such a charset as byte by byte, and
    // opening its converter costs time and memory at every refresh.
    if (keepsAscii(name)
        && std::all_of(body.begin(), body.end(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(body);
    // If the system cannot decode the charset, Latin-1 still gives a text, since it maps every
    // byte to one character.
    QString text;
    if (System::decodeCharset(name, body, &text))
        return text;
    return QString::fromLatin1(body);
}

} // namespace FeedResponse
