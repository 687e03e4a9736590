#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include "ticker/core/feedfailure.h"
#include "ticker/core/refresh.h"

/// Whether the strip's quotes are current, and the tooltip that says since when. Every time
/// comes from the caller's clock, so the state is the same whatever the wall clock does.
///
/// Before the first success the quotes count as stale once the staleness limit has passed
/// since the ticker started; the labels still show "--.--" then, so the dimming adds little,
/// but the tooltip already tells why no quote has come.
class QuoteFreshness
{
public:
    /// More than this without a successful refresh (five ticks) makes the quotes stale.
    static constexpr qint64 staleAfterMs = 5 * qint64(Refresh::intervalMs);

    /// Text colour of stale quotes (fresh ones are #FDFDFD): a pale grey-blue that stays
    /// legible over the rows of the strip's gradient the quote labels cover.
    static constexpr quint32 dimmedRgb = 0xCCD4DC;

    /// Starts with no quote received; \a startedAt is when the ticker started.
    explicit QuoteFreshness(const QDateTime &startedAt);

    /// Records a successful refresh at \a at; it forgets any earlier failure.
    void succeeded(const QDateTime &at);

    /// Records a failed refresh at \a at; the latest failure since the last success is the one
    /// the tooltip names.
    void failed(const FeedFailure &failure, const QDateTime &at);

    /// True when more than staleAfterMs have passed at \a now since the last success (or,
    /// before any, since the start).
    bool isStale(const QDateTime &now) const;

    /// The strip's tooltip at \a now, in Chinese: the last update's local time and, while
    /// stale, for how long and why.
    QString toolTip(const QDateTime &now) const;

    /// The latest failure since the last success; FeedError::None when there was none.
    const FeedFailure &lastFailure() const { return m_lastFailure; }

    /// What the tooltip says of \a failure, in Chinese (chineseText()); empty for
    /// FeedError::None.
    static QString reasonText(const FeedFailure &failure);

    /// A duration of \a ms in Chinese, seconds dropped from an hour up ("1 分 5 秒").
    static QString durationText(qint64 ms);

private:
    QDateTime m_startedAt;
    QDateTime m_lastSuccess; ///< invalid until the first success
    FeedFailure m_lastFailure; ///< the latest failure since the last success, else none
};
