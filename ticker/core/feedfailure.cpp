#include "ticker/core/feedfailure.h"

using namespace Qt::StringLiterals;

QString englishText(const FeedFailure &failure)
{
    switch (failure.error) {
    case FeedError::None:
        return {};
    case FeedError::BadHost:
        return u"bad host"_s;
    case FeedError::HostNotFound:
        return u"host not found"_s;
    case FeedError::Refused:
        return u"connection refused"_s;
    case FeedError::CouldNotConnect:
        return u"could not connect"_s;
    case FeedError::ConnectTimeout:
        return u"connection timed out"_s;
    case FeedError::Reset:
        return u"connection reset"_s;
    case FeedError::ConnectionFailed:
        return u"connection failed"_s;
    case FeedError::Closed:
        return u"connection closed"_s;
    case FeedError::BadResponse:
        return u"bad response"_s;
    case FeedError::BadStatusLine:
        return u"bad status line"_s;
    case FeedError::Redirect:
        return u"redirect"_s;
    case FeedError::HttpStatus:
        return u"HTTP %1"_s.arg(failure.status);
    case FeedError::BodyTooLarge:
        return u"body too large"_s;
    case FeedError::HeadTooLarge:
        return u"response head too large"_s;
    case FeedError::TooMuchData:
        return u"too much data"_s;
    case FeedError::NoAnswer:
        return u"no answer"_s;
    case FeedError::OutOfMemory:
        return u"out of memory"_s;
    case FeedError::CouldNotStart:
        return u"could not start"_s;
    case FeedError::TooFewFields:
        return u"the feed text has fewer than two fields"_s;
    }
    return {};
}
