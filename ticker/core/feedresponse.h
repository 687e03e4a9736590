#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "ticker/core/feedfailure.h"

#include <optional>

/// The feed's own rules for judging an HTTP response: status line, redirects, body framing
/// and charset. Pure functions over the bytes the server sent, so tests and fuzzers reach them.
namespace FeedResponse {

/// The largest body accepted; a longer one fails the fetch so an endless body cannot
/// exhaust memory.
inline constexpr qsizetype MaxBodySize = 1024 * 1024;

/// The most header bytes accepted, the status lines and 100 blocks of the head and the
/// trailers of a chunked body together; more fails the fetch.
inline constexpr qsizetype MaxHeadSize = 64 * 1024;

/// The status code of \a statusLine: the digits after its first space, up to the next blank
/// or the end. Returns nothing when there is no space or no number there.
std::optional<int> statusCode(QByteArrayView statusLine);

/// The header block that decides a response. Each field holds the trimmed value of the first
/// header of that name (empty when absent).
struct Head
{
    QByteArray statusLine;
    std::optional<int> status; ///< nothing when the status line has no readable number
    QByteArray location;
    QByteArray contentType;
    QByteArray contentLength;
    QByteArray transferEncoding;
    QByteArray connection;
    bool hasContentLength = false;
};

/// Collects a response's header lines as they arrive. Blocks with status 100 are passed over;
/// the first block with any other status (or none readable) decides the response.
class HeadReader
{
public:
    /// Takes one line, with or without its LF or CR LF. Returns true once the deciding block
    /// has ended; later lines (chunked trailers) are ignored.
    bool addLine(QByteArrayView line);
    bool isComplete() const { return m_complete; }
    const Head &head() const { return m_head; }

private:
    Head m_head;
    quint32 m_seen = 0; ///< which of the kept headers the current block already had
    bool m_inBlock = false;
    bool m_complete = false;
};

/// What a response's status and headers come to.
struct Verdict
{
    bool ok = false;
    bool emptyBody = false; ///< 204: success with no body
    FeedFailure failure; ///< why not, when not ok
};

/// Applies the decision table: 300-399 but 304 and a non-empty Location with any status but
/// 201 are redirects; 200-299 succeed; everything else fails.
Verdict judge(const std::optional<int> &status, QByteArrayView location);
Verdict judge(const Head &head);

/// How the body of a successful response ends.
struct Framing
{
    enum Kind { Chunked, Length, UntilClose };
    Kind kind = UntilClose;
    qint64 length = 0; ///< for Length: the number of bytes, 0 for an empty body
};

/// Chunked when Transfer-Encoding contains "chunked" in any case; else a non-negative decimal
/// Content-Length; else (absent, negative, not a number, too large) until the server closes.
Framing framing(const Head &head);

/// True when the server asked for the connection to be closed after this response.
bool wantsClose(const Head &head);

/// The charset parameter of a Content-Type value, unquoted; empty when there is none.
QByteArray charsetName(QByteArrayView contentType);

/// True when \a charset maps the bytes below 0x80 to the same characters as ASCII does.
bool keepsAscii(QByteArrayView charset);

/// Decodes \a body by the charset of \a contentType; without one, or when the name is unknown
/// or the bytes do not decode cleanly, each byte becomes the character of the same code.
QString decodeBody(QByteArrayView body, QByteArrayView contentType);

} // namespace FeedResponse
