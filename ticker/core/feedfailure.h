#pragma once

#include <QString>
#include <QtGlobal>

/// Why a refresh of the quotes failed. The feed client reports all but the last; the strip
/// finds that one itself. Each is worded in one table in feedfailure.cpp, in English for
/// feedcheck and in Chinese for the strip's tooltip; a new value needs a row there.
enum class FeedError : quint8 {
    None,
    BadHost, ///< the portal host is not a host name or IPv4 address with a port
    HostNotFound,
    Refused,
    CouldNotConnect,
    ConnectTimeout,
    Reset, ///< the server reset the connection
    ConnectionFailed, ///< the connection failed some other way
    Closed, ///< the server closed the connection before the status line
    BadResponse, ///< not an HTTP response, or one that ended within its head
    BadStatusLine, ///< a status line without a readable status code
    Redirect,
    HttpStatus, ///< a status that is not a success (FeedFailure::status)
    BodyTooLarge,
    HeadTooLarge, ///< the head, or the trailers after a chunked body, went on too long
    TooMuchData, ///< the server sent more than any answer needs (chunk framing included)
    NoAnswer, ///< nothing complete arrived within the client's own time limit
    OutOfMemory,
    CouldNotStart,
    ProxyUnreachable, ///< the proxy's name not found, or the proxy refused or did not answer
    ProxyLogin, ///< the proxy refused the login, or asked for one there is none for (407)
    ProxyNoPortal, ///< the proxy could not reach the portal (502, 504, a SOCKS reply)
    ProxyBadAnswer, ///< the proxy broke its own protocol (a SOCKS proxy)
    TooFewFields, ///< the feed text held fewer than two fields (keep it last: the table ends here)
};

/// A failed refresh: what went wrong, and the HTTP status where there is one.
struct FeedFailure
{
    FeedError error = FeedError::None;
    int status = 0; ///< with FeedError::HttpStatus; with a proxy's failure, its status if any

    friend bool operator==(const FeedFailure &, const FeedFailure &) = default;
};

/// The failure in plain English, as feedcheck prints it ("connection refused", "HTTP 404");
/// empty for FeedError::None.
QString englishText(const FeedFailure &failure);

/// The failure in Chinese, as the strip's tooltip names it ("连接被拒绝", "服务器返回 HTTP 404");
/// empty for FeedError::None.
QString chineseText(const FeedFailure &failure);
