#include "ticker/freshness.h"

#include "ticker/feedclient.h"

#include <QStringBuilder>

#include <algorithm>

using namespace Qt::StringLiterals;

QuoteFreshness::QuoteFreshness(const QDateTime &startedAt)
    : m_startedAt(startedAt)
{
}

void QuoteFreshness::succeeded(const QDateTime &at)
{
    m_lastSuccess = at;
    // A reason from before this success would explain an outage that is over.
    m_lastFailure.clear();
}

void QuoteFreshness::failed(const QString &reason, const QDateTime &at)
{
    // A report that predates the last success says nothing about the quotes shown now.
    if (m_lastSuccess.isValid() && at < m_lastSuccess)
        return;
    m_lastFailure = reason;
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
    const QString format = last.date() == now.toLocalTime().date() ? u"HH:mm:ss"_s
                                                                   : u"yyyy-MM-dd HH:mm:ss"_s;
    QString text = u"最后更新 "_s % last.toString(format);
    if (!isStale(now))
        return text;

    text += u"\n行情已 "_s % durationText(m_lastSuccess.msecsTo(now)) % u"未更新"_s;
    if (!reason.isEmpty())
        text += u"："_s % reason;
    return text;
}

QString QuoteFreshness::reasonText(const QString &reason)
{
    struct Known
    {
        QStringView english;
        QStringView chinese;
    };
    static constexpr Known known[] = {
        {FeedReason::hostNotFound, u"找不到服务器"},
        {FeedReason::refused, u"连接被拒绝"},
        {FeedReason::couldNotConnect, u"无法连接服务器"},
        {FeedReason::connectTimeout, u"连接超时"},
        {FeedReason::reset, u"连接被重置"},
        {FeedReason::failed, u"连接失败"},
        {FeedReason::closed, u"连接被关闭"},
        {FeedReason::badResponse, u"服务器应答无效"},
        {FeedReason::badStatusLine, u"服务器应答无效"},
        {FeedReason::badHost, u"服务器地址无效"},
        {FeedReason::noAnswer, u"服务器无应答"},
        {FeedReason::outOfMemory, u"内存不足"},
        {FeedReason::couldNotStart, u"无法发起请求"},
        {FeedReason::tooLarge, u"行情数据过长"},
        {FeedReason::redirect, u"服务器要求重定向"},
        {FeedReason::tooFewFields, u"行情数据字段不足"},
        {u"timeout", u"等待应答超时"},
    };
    for (const Known &k : known) {
        if (reason == k.english)
            return k.chinese.toString();
    }

    constexpr QStringView httpPrefix = u"HTTP ";
    if (reason.startsWith(httpPrefix) && reason.size() > httpPrefix.size()) {
        const QStringView status = QStringView(reason).mid(httpPrefix.size());
        const bool digitsOnly = std::all_of(status.begin(), status.end(),
                                            [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (digitsOnly)
            return u"服务器返回 HTTP "_s % status;
    }
    return reason;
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
