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
    return chineseText(failure);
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
