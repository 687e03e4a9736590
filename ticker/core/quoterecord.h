#pragma once

#include "ticker/core/pricealerts.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

/// One refresh that brought a quote: when it landed and the numbers its two fields begin with
/// (none for a field without one).
struct RecordedTick
{
    qint64 atMs = 0; ///< milliseconds since the epoch
    std::optional<double> cnyGold;
    std::optional<double> usdGold;

    std::optional<double> value(AlertQuote quote) const
    {
        return quote == AlertQuote::CnyGold ? cnyGold : usdGold;
    }
    friend bool operator==(const RecordedTick &, const RecordedTick &) = default;
};

/// Every quote the program has seen, kept across runs in an SQLite database ("GoldHistory.db"
/// beside the executable). Ticks are written on a thread of the record's own, so adding one
/// never waits on the disk; reads see every tick added before them.
class QuoteRecord : public QObject
{
    Q_OBJECT
public:
    /// A record kept in \a fileName. A file that cannot be used as the record is set aside
    /// under another name (problem() says so) and a new one begun; where no file can be
    /// written at all the record lives in memory for this run.
    explicit QuoteRecord(QString fileName, QObject *parent = nullptr);
    ~QuoteRecord() override; ///< writes what is still queued, then closes the file

    /// Ticks older than \a days days are dropped (now and once a day); 0 keeps everything.
    void setKeepDays(int days);

    /// Records \a tick; returns at once.
    void add(const RecordedTick &tick);

    /// The ticks with fromMs <= atMs < toMs, oldest first, as though every tick were kept.
    QList<RecordedTick> ticks(qint64 fromMs, qint64 toMs) const;
    /// The last tick before \a beforeMs that has a number for \a quote.
    std::optional<RecordedTick> lastBefore(AlertQuote quote, qint64 beforeMs) const;
    /// The first tick at or after \a fromMs that has a number for \a quote.
    std::optional<RecordedTick> firstFrom(AlertQuote quote, qint64 fromMs) const;

Q_SIGNALS:
    /// The record could not be kept as it was (set aside, or not written); \a message says
    /// what, for the error box. Told once per kind of trouble.
    void problem(const QString &message);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
