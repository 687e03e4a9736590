#pragma once

#include "ticker/core/chartseries.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class QPushButton;
class QTimer;
class QuoteRecord;
class Settings;

namespace ChartWindowParts {
class Pane;
}

/// The chart window ("行情图表"): both quotes from the record over the last hour, the trading
/// day or the last 5 trading days, each on the axis of its own market with the closed hours
/// left out; the high and low of the range; a crosshair that reads the time and price of the
/// tick under the pointer; and the export of the range shown or the whole record as CSV.
/// While shown it takes the ticks recorded since, every refresh.
class ChartWindow : public QDialog
{
    Q_OBJECT
public:
    /// A window on \a record and \a settings, which must outlive it; its ranges end at the
    /// time \a clock tells (the engine's, which tests set).
    ChartWindow(const QuoteRecord &record, const Settings &settings,
                std::function<QDateTime()> clock, QWidget *parent = nullptr);
    ~ChartWindow() override;

    /// Asks where to save the export, suggesting \a suggested; empty when the user cancels.
    /// The system's save dialog unless tests put their own answer in.
    std::function<QString(QWidget *parent, const QString &suggested)> askFileName;

    ChartSeries::Range range() const { return m_range; }
    /// Shows \a range, read anew from the record.
    void setRange(ChartSeries::Range range);

    /// Takes the ticks recorded since the last one shown; a range that has moved on (the last
    /// hour, a new trading day) is read anew.
    void takeNewTicks();

    /// Writes the ticks of the range shown, or of the whole record, to a file the user names;
    /// a failure is told in the error box.
    void exportTicks(bool wholeRecord);

    /// Quote \a row's line (0: 本币金, 1: 美元金).
    const ChartSeries::Series &series(int row) const;

    /// Where quote \a row's line is drawn, in the window's coordinates.
    QRect plotRect(int row) const;

    /// Sizes the window to fit whole on \a screen clear of \a keepClear (the strip), above or
    /// below it or beside it, whichever leaves the larger chart; \a frame is the room left for
    /// the window manager's frame and the gap from \a keepClear. Never larger than its usual size,
    /// nor smaller than it can be.
    void fitClearOf(const QRect &screen, const QRect &keepClear, QSize frame);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void load();
    void showFigures();
    void showCrosshair(std::optional<double> position);
    void followRiseColour();

    std::function<QDateTime()> m_now;
    const QuoteRecord &m_record;
    const Settings &m_settings;
    ChartSeries::Range m_range = ChartSeries::Range::Day;
    std::array<ChartSeries::Series, 2> m_series;
    std::array<ChartWindowParts::Pane *, 2> m_panes {};
    std::array<QLabel *, 2> m_lastLabels {};
    std::array<QLabel *, 2> m_highLabels {};
    std::array<QLabel *, 2> m_lowLabels {};
    QLabel *m_crosshairText = nullptr;
    QButtonGroup *m_rangeButtons = nullptr;
    QPushButton *m_exportButton = nullptr;
    QTimer *m_update = nullptr;
    qint64 m_takenToMs = 0; ///< the ticks before this are shown
    std::optional<double> m_crosshair;
    QSize m_preferredSize {760, 520};
};
