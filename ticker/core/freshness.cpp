#include "ticker/core/freshness.h"

#include <QStringBuilder>

using namespace Qt::StringLiterals;

QuoteFreshness::QuoteFreshness(const QDateTime &startedAt)
    : m_startedAt(startedAt)
{
}

void QuoteFreshness::succeeded(const QDateTime &at)
{
    m_lastSuccess = at;
    // A reason from before this success would explain an outage that is over.
    m_lastFailure = {};
}

void QuoteFreshness::failed(const FeedFailure &failure, const QDateTime &at)
{
    // A report that predates the last success says nothing about the quotes shown now.
    if (m_lastSuccess.isValid() && at < m_lastSuccess)
        return;
    m_lastFailure = failure;
}

bool QuoteFreshness::isStale(const QDateTime &now) const
{
    const QDateTime &since = m_lastSuccess.isValid() ? m_lastSuccess : m_startedAt;
    return since.msecsTo(now) > staleAfterMs;
}

QString QuoteFreshness::toolTip(const QDateTime &now) const
{
    const QString reason = reasonText(m_lastFailure);
    if (!m_lastSuccess.isValid()) {
        if (reason.isEmpty())
            return u"尚未收到行情"_s;
        return u"尚未收到行情："_s % reason;
    }

    const QDateTime last = m_lastSuccess.toLocalTime();
    // After a night without quotes a bare time of day would point at the wrong day.
    const QString format
        = last.date() == now.toLocalTime().date() ? u"HH:mm:ss"_s : u"yyyy-MM-dd HH:mm:ss"_s;
    QString text = u"最后更新 "_s % last.toString(format);
    if (!isStale(now))
        return text;

    text += u"\n行情已 "_s % durationText(m_lastSuccess.msecsTo(now)) % u"未更新"_s;
    if (!reason.isEmpty())
        text += u"："_s % reason;
    return text;
}

QString QuoteFreshness::reasonText(const FeedFailure &failure)
{
    switch (failure.error) {
    case FeedError::None:
        return {};
    case FeedError::BadHost:
        return u"服务器地址无效"_s;
    case FeedError::HostNotFound:
        return u"找不到服务器"_s;
    case FeedError::Refused:
        return u"连接被拒绝"_s;
    case FeedError::CouldNotConnect:
        return u"无法连接服务器"_s;
    case FeedError::ConnectTimeout:
        return u"连接超时"_s;
    case FeedError::Reset:
        return u"连接被重置"_s;
    case FeedError::ConnectionFailed:
        return u"连接失败"_s;
    case FeedError::Closed:
        return u"连接被关闭"_s;
    case FeedError::BadResponse:
    case FeedError::BadStatusLine:
        return u"服务器应答无效"_s;
    case FeedError::Redirect:
        return u"服务器要求重定向"_s;
    case FeedError::HttpStatus:
        return u"服务器返回 HTTP %1"_s.arg(failure.status);
    case FeedError::BodyTooLarge:
        return u"行情数据过长"_s;
    case FeedError::HeadTooLarge:
        return u"服务器应答头过长"_s;
    case FeedError::TooMuchData:
        return u"服务器发送的数据过多"_s;
    case FeedError::NoAnswer:
        return u"服务器无应答"_s;
    case FeedError::OutOfMemory:
        return u"内存不足"_s;
    case FeedError::CouldNotStart:
        return u"无法发起请求"_s;
    case FeedError::TooFewFields:
        return u"行情数据字段不足"_s;
    }
    return {};
}

QString QuoteFreshness::durationText(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    if (days > 0)
        return u"%1 天 %2 小时"_s.arg(days).arg(hours % 24);
    if (hours > 0)
        return u"%1 小时 %2 分"_s.arg(hours).arg(minutes % 60);
    if (minutes > 0)
        return u"%1 分 %2 秒"_s.arg(minutes).arg(seconds % 60);
    return u"%1 秒"_s.arg(seconds);
}
