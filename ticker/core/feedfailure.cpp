/*
 * Turns a failure into an English or Chinese phrase by looking it up in one constant table, where
 * the numeric value of the error is the row number. Both public functions hand a shared lookup the
 * column they want, and it works the HTTP status into the phrase. Compile-time checks tie the
 * table to the enum's order and to the use of the status placeholder, which is why the lookup can
 * index directly instead of searching.
 */
#include "ticker/core/feedfailure.h"

#include <array>
#include <cstddef>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

struct Wording
{
    FeedError error; ///< the row's own value, so the order can be checked
    std::u16string_view english;
    std::u16string_view chinese;
};

// "%1" is the HTTP status of FeedError::HttpStatus. A proxy's failure that came with a status
// names it after the words.
constexpr std::array wordings {
    Wording {FeedError::None, u"", u""},
    Wording {FeedError::BadHost, u"bad host", u"服务器地址无效"},
    Wording {FeedError::HostNotFound, u"host not found", u"找不到服务器"},
    Wording {FeedError::Refused, u"connection refused", u"连接被拒绝"},
    Wording {FeedError::CouldNotConnect, u"could not connect", u"无法连接服务器"},
    Wording {FeedError::ConnectTimeout, u"connection timed out", u"连接超时"},
    Wording {FeedError::Reset, u"connection reset", u"连接被重置"},
    Wording {FeedError::ConnectionFailed, u"connection failed", u"连接失败"},
    Wording {FeedError::Closed, u"connection closed", u"连接被关闭"},
    Wording {FeedError::BadResponse, u"bad response", u"服务器应答无效"},
    Wording {FeedError::BadStatusLine, u"bad status line", u"服务器应答无效"},
    Wording {FeedError::Redirect, u"redirect", u"服务器要求重定向"},
    Wording {FeedError::HttpStatus, u"HTTP %1", u"服务器返回 HTTP %1"},
    Wording {FeedError::BodyTooLarge, u"body too large", u"行情数据过长"},
    Wording {FeedError::HeadTooLarge, u"response head too large", u"服务器应答头过长"},
    Wording {FeedError::TooMuchData, u"too much data", u"服务器发送的数据过多"},
    Wording {FeedError::NoAnswer, u"no answer", u"服务器无应答"},
    Wording {FeedError::OutOfMemory, u"out of memory", u"内存不足"},
    Wording {FeedError::CouldNotStart, u"could not start", u"无法发起请求"},
    Wording {FeedError::ProxyUnreachable, u"proxy not reachable", u"无法连接代理服务器"},
    Wording {FeedError::ProxyLogin, u"the proxy refused the login", u"代理服务器拒绝登录"},
    Wording {FeedError::ProxyNoPortal, u"the proxy could not reach the portal",
             u"代理服务器无法连接行情服务器"},
    Wording {FeedError::ProxyBadAnswer, u"bad answer from the proxy", u"代理服务器应答无效"},
    Wording {FeedError::TooFewFields, u"the feed text has fewer than two fields",
             u"行情数据字段不足"},
};

// Being constexpr, this runs inside a static_assert, so two swapped rows stop the build instead of
// giving one error the words of another.
constexpr bool rowsFollowTheEnum()
{
    for (std::size_t i = 0; i < wordings.size(); ++i) {
        if (std::size_t(wordings[i].error) != i)
            return false;
    }
    return true;
}

// The test works both ways: a row fails if it lacks "%1" for HttpStatus, or has it for another
// error, where worded() would leave the placeholder in the text.
constexpr bool statusOnlyWithHttpStatus()
{
    for (const Wording &row : wordings) {
        const bool withStatus = row.error == FeedError::HttpStatus;
        if ((row.english.find(u"%1") != std::u16string_view::npos) != withStatus
            || (row.chinese.find(u"%1") != std::u16string_view::npos) != withStatus)
            return false;
    }
    return true;
}

static_assert(wordings.size() == std::size_t(FeedError::TooFewFields) + 1,
              "every FeedError needs a row, TooFewFields last");
static_assert(rowsFollowTheEnum(), "the rows must follow the order of FeedError");
static_assert(statusOnlyWithHttpStatus(), "only FeedError::HttpStatus has a status to show");

// The pointer to member selects the column, so both languages share the same bounds check and
// status handling.
QString worded(const FeedFailure &failure, std::u16string_view Wording::*language)
{
    const auto index = std::size_t(failure.error);
    // A value from outside the enum (a cast integer) is no failure this program knows.
    if (index >= wordings.size())
        return {};
    const std::u16string_view text = wordings[index].*language;
    const QString worded = QString::fromUtf16(text.data(), qsizetype(text.size()));
    // Returning here keeps the status from being added twice: 404 gives "HTTP 404", not "HTTP 404
    // (HTTP 404)".
    if (failure.error == FeedError::HttpStatus)
        return worded.arg(failure.status);
    // Zero means there is no status to name. ProxyNoPortal with 502 reads "the proxy could not
    // reach the portal (HTTP 502)", while the empty text of None stays empty whatever the status.
    if (failure.status != 0 && !worded.isEmpty()) {
        const bool chinese = language == &Wording::chinese;
        return worded + (chinese ? u"（HTTP %1）"_s : u" (HTTP %1)"_s).arg(failure.status);
    }
    return worded;
}

} // namespace

QString englishText(const FeedFailure &failure)
{
    return worded(failure, &Wording::english);
}

QString chineseText(const FeedFailure &failure)
{
    return worded(failure, &Wording::chinese);
}
