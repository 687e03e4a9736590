#include "ticker/chartwindow.h"

#include "platform/desktop/errorbox.h"
#include "settings/settings.h"
#include "ticker/core/chartexport.h"
#include "ticker/core/quotechange.h"
#include "ticker/core/quoterecord.h"
#include "ticker/core/striplook.h"
#include "ticker/quotechart.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using ChartSeries::Range;
using ChartSeries::Series;
using TradingSessions::Market;

namespace {

constexpr int refreshMs = 2000; // as often as the feed brings a quote
constexpr double lineWidth = 1.5;
constexpr double inset = 3; // keeps the high and low inside the plot, line width and all
constexpr int labelGap = 8; // between time labels along the axis

const char16_t *const names[] = {u"本币金", u"美元金"};
const char *const objectPrefixes[] = {"cnyGold", "usdGold"};
constexpr AlertQuote quotes[] = {AlertQuote::CnyGold, AlertQuote::UsdGold};
// The renminbi quote keeps the exchange's hours, the US-dollar quote the international market's.
constexpr Market markets[] = {Market::Shanghai, Market::International};

QTimeZone chinaTime()
{
    return QTimeZone(8 * 3600);
}

QString chinaClock(qint64 atMs, const QString &format)
{
    return QDateTime::fromMSecsSinceEpoch(atMs, chinaTime()).toString(format);
}

QColor mix(const QColor &a, const QColor &b, double aShare)
{
    const auto channel
        = [aShare](int x, int y) { return int(std::lround(x * aShare + y * (1 - aShare))); };
    return {channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue())};
}

} // namespace

namespace ChartWindowParts {

// One quote's plot: its line drawn once into a picture of the window's own pixels, the
// crosshair over it on every move, so following the pointer costs a copy and two lines.
class Pane : public QWidget
{
public:
    Pane(Series &series, QWidget *parent)
        : QWidget(parent)
        , m_series(series)
    {
        setMouseTracking(true);
        setMinimumSize(240, 90);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    std::function<void(std::optional<double>)> pointerMoved;

    void setTimeFormat(const QString &format) { m_timeFormat = format; }
    void setCrosshair(std::optional<double> position)
    {
        if (position != m_crosshair) {
            m_crosshair = position;
            update();
        }
    }
    // The line has changed: drawn anew at the next paint.
    void redraw()
    {
        m_cache = QPixmap();
        update();
    }

    QRectF plotArea() const
    {
        const QFontMetricsF metrics(font());
        const double right = std::ceil(metrics.horizontalAdvance(u"0000.00"_s)) + 8;
        const double bottom = std::ceil(metrics.height()) + 4;
        return QRectF(rect()).adjusted(1, inset + 1, -right, -bottom);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const double dpr = devicePixelRatioF();
        if (m_cache.isNull() || m_cache.size() != (QSizeF(size()) * dpr).toSize()
            || m_cache.devicePixelRatio() != dpr)
            drawLine(dpr);
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_cache);
        if (m_crosshair)
            drawCrosshair(painter, *m_crosshair);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QRectF plot = plotArea();
        if (pointerMoved && plot.width() > 0)
            pointerMoved(
                std::clamp((event->position().x() - plot.left()) / plot.width(), 0.0, 1.0));
    }

    void leaveEvent(QEvent *) override
    {
        if (pointerMoved)
            pointerMoved(std::nullopt);
    }

private:
    double valueY(const QRectF &plot, double value) const
    {
        const double high = *m_series.high();
        const double low = *m_series.low();
        if (high == low)
            return plot.center().y();
        return plot.bottom() - inset - (value - low) / (high - low) * (plot.height() - 2 * inset);
    }

    double positionX(const QRectF &plot, double position) const
    {
        return plot.left() + position * plot.width();
    }

    void drawLine(double dpr)
    {
        m_cache = QPixmap((QSizeF(size()) * dpr).toSize());
        m_cache.setDevicePixelRatio(dpr);
        const QColor base = palette().color(QPalette::Base);
        const QColor text = palette().color(QPalette::Text);
        const QColor muted = mix(text, base, 0.55);
        const QColor guide = mix(text, base, 0.15);
        m_cache.fill(base);
        QPainter painter(&m_cache);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font());
        const QRectF plot = plotArea();
        const ChartSeries::TimeAxis &axis = m_series.axis();

        // Where closed hours were left out, a faint line; the time each stretch opens below.
        painter.setPen(QPen(guide, 1));
        painter.drawRect(plot);
        const QFontMetricsF metrics(font());
        const QRectF times(plot.left(), plot.bottom() + 2, plot.width(), metrics.height());
        double freeFrom = plot.left();
        for (qsizetype i = 0; i < axis.spans().size(); ++i) {
            const qint64 fromMs = axis.spans()[i].fromMs;
            const double x = positionX(plot, *axis.position(fromMs));
            if (i > 0) {
                painter.setPen(QPen(guide, 1, Qt::DotLine));
                painter.drawLine(QLineF(x, plot.top(), x, plot.bottom()));
            }
            const QString label = chinaClock(fromMs, m_timeFormat);
            const double width = metrics.horizontalAdvance(label);
            if (x >= freeFrom && x + width <= plot.right()) {
                painter.setPen(muted);
                painter.drawText(QRectF(x, times.top(), width + 1, times.height()),
                                 Qt::AlignLeft | Qt::AlignVCenter, label);
                freeFrom = x + width + labelGap;
            }
        }
        if (!axis.isEmpty()) {
            const QString end = chinaClock(axis.toMs(), m_timeFormat);
            if (plot.right() - metrics.horizontalAdvance(end) >= freeFrom) {
                painter.setPen(muted);
                painter.drawText(times, Qt::AlignRight | Qt::AlignVCenter, end);
            }
        }

        if (m_series.isEmpty()) {
            painter.setPen(muted);
            painter.drawText(plot, Qt::AlignCenter, u"暂无数据"_s);
            return;
        }
        // The high and the low at the right of the plot.
        painter.setPen(muted);
        const QRectF scale(plot.right() + 4, 0, width() - plot.right() - 4, metrics.height());
        for (const double value : {*m_series.high(), *m_series.low()})
            painter.drawText(scale.translated(0, valueY(plot, value) - metrics.height() / 2),
                             Qt::AlignLeft | Qt::AlignVCenter, QuoteChange::priceText(value));

        // A column of pixels a step: from its first value through its extremes, in the order
        // they came, to its last, so a spike shorter than a pixel still shows.
        m_series.setColumnCount(int(std::lround(plot.width() * dpr)));
        const double columnWidth = plot.width() / m_series.columnCount();
        const QColor lineColour = QColor::fromRgb(QuoteChart::lineRgb);
        QColor fill = lineColour;
        fill.setAlpha(40);
        QList<QLineF> segments;
        QPolygonF area;
        segments.reserve(m_series.columns().size() * 4);
        const auto flushArea = [&] {
            if (area.size() > 1) {
                area << QPointF(area.last().x(), plot.bottom())
                     << QPointF(area.first().x(), plot.bottom());
                painter.setPen(Qt::NoPen);
                painter.setBrush(fill);
                painter.drawPolygon(area);
            }
            area.clear();
        };
        std::optional<QPointF> previous;
        for (const ChartSeries::Column &column : m_series.columns()) {
            const double x = plot.left() + (column.x + 0.5) * columnWidth;
            const QPointF first(x, valueY(plot, column.first));
            if (!column.joined) {
                flushArea();
                previous.reset();
            }
            if (previous)
                segments.append(QLineF(*previous, first));
            const double a = column.lowFirst ? column.low : column.high;
            const double b = column.lowFirst ? column.high : column.low;
            const QPointF last(x, valueY(plot, column.last));
            segments.append(QLineF(first, QPointF(x, valueY(plot, a))));
            segments.append(QLineF(QPointF(x, valueY(plot, a)), QPointF(x, valueY(plot, b))));
            segments.append(QLineF(QPointF(x, valueY(plot, b)), last));
            area << last;
            previous = last;
        }
        flushArea();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(lineColour, lineWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawLines(segments);
    }

    void drawCrosshair(QPainter &painter, double position)
    {
        const QRectF plot = plotArea();
        const QColor text = palette().color(QPalette::Text);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(mix(text, palette().color(QPalette::Base), 0.5), 1, Qt::DashLine));
        const double x = positionX(plot, position);
        painter.drawLine(QLineF(x, plot.top(), x, plot.bottom()));
        if (const std::optional<ChartSeries::Point> tick = m_series.nearest(position)) {
            const QPointF at(positionX(plot, tick->position), valueY(plot, tick->value));
            painter.drawLine(QLineF(plot.left(), at.y(), plot.right(), at.y()));
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgb(QuoteChart::alertRgb));
            painter.drawEllipse(at, 3, 3);
        }
    }

    Series &m_series;
    QPixmap m_cache;
    QString m_timeFormat = u"HH:mm"_s;
    std::optional<double> m_crosshair;
};

} // namespace ChartWindowParts

ChartWindow::ChartWindow(const QuoteRecord &record, const Settings &settings,
                         std::function<QDateTime()> clock, QWidget *parent)
    : QDialog(parent)
    , m_now(std::move(clock))
    , m_record(record)
    , m_settings(settings)
    , m_update(new QTimer(this))
{
    setObjectName(u"chartWindow"_s);
    setWindowTitle(u"行情图表"_s);
    // Bounded: on a display scaled by a fraction, Qt scales the unbounded maximum past what
    // the X protocol holds, and fluxbox then gives the window 65535 pixels a side.
    setMaximumSize(8192, 8192);
    askFileName = [](QWidget *owner, const QString &suggested) {
        return QFileDialog::getSaveFileName(owner, u"导出行情"_s, suggested, u"CSV 文件 (*.csv)"_s);
    };

    auto *top = new QHBoxLayout;
    m_rangeButtons = new QButtonGroup(this);
    const std::pair<Range, const char16_t *> ranges[]
        = {{Range::Hour, u"1小时"}, {Range::Day, u"当日"}, {Range::Week, u"5日"}};
    const char *const rangeNames[] = {"hourRange", "dayRange", "weekRange"};
    for (int i = 0; i < 3; ++i) {
        auto *button = new QPushButton(QString::fromUtf16(ranges[i].second), this);
        button->setObjectName(QLatin1String(rangeNames[i]));
        button->setCheckable(true);
        button->setChecked(ranges[i].first == m_range);
        m_rangeButtons->addButton(button, int(ranges[i].first));
        top->addWidget(button);
    }
    top->addStretch();
    m_exportButton = new QPushButton(u"导出…"_s, this);
    m_exportButton->setObjectName(u"exportButton"_s);
    auto *exportMenu = new QMenu(m_exportButton);
    exportMenu->setObjectName(u"exportMenu"_s);
    QAction *shown = exportMenu->addAction(u"当前范围…"_s);
    shown->setObjectName(u"exportShownAction"_s);
    QAction *whole = exportMenu->addAction(u"全部记录…"_s);
    whole->setObjectName(u"exportAllAction"_s);
    m_exportButton->setMenu(exportMenu);
    top->addWidget(m_exportButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    for (int row = 0; row < 2; ++row) {
        const QString prefix = QLatin1String(objectPrefixes[row]);
        auto *header = new QHBoxLayout;
        auto *name = new QLabel(QString::fromUtf16(names[row]), this);
        m_lastLabels[row] = new QLabel(this);
        m_lastLabels[row]->setObjectName(prefix + u"Last"_s);
        m_highLabels[row] = new QLabel(this);
        m_highLabels[row]->setObjectName(prefix + u"High"_s);
        m_lowLabels[row] = new QLabel(this);
        m_lowLabels[row]->setObjectName(prefix + u"Low"_s);
        header->addWidget(name);
        header->addWidget(m_lastLabels[row]);
        header->addStretch();
        header->addWidget(m_highLabels[row]);
        header->addSpacing(12);
        header->addWidget(m_lowLabels[row]);
        layout->addLayout(header);
        m_panes[row] = new ChartWindowParts::Pane(m_series[row], this);
        m_panes[row]->setObjectName(prefix + u"Plot"_s);
        m_panes[row]->pointerMoved = [this](std::optional<double> at) { showCrosshair(at); };
        layout->addWidget(m_panes[row], 1);
    }
    m_crosshairText = new QLabel(this);
    m_crosshairText->setObjectName(u"crosshairText"_s);
    m_crosshairText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Its height kept while the pointer is away, so the plots do not jump.
    m_crosshairText->setMinimumHeight(m_crosshairText->fontMetrics().height());
    layout->addWidget(m_crosshairText);

    connect(m_rangeButtons, &QButtonGroup::idClicked, this,
            [this](int id) { setRange(Range(id)); });
    connect(shown, &QAction::triggered, this, [this] { exportTicks(false); });
    connect(whole, &QAction::triggered, this, [this] { exportTicks(true); });
    connect(&m_settings, &Settings::changed, this, [this](Settings::Key key) {
        if (key == Settings::Key::RiseRed)
            showFigures();
    });
    m_update->setInterval(refreshMs);
    connect(m_update, &QTimer::timeout, this, &ChartWindow::takeNewTicks);
    load();
}

ChartWindow::~ChartWindow() = default;

QRect ChartWindow::plotRect(int row) const
{
    const QRectF plot = m_panes[row]->plotArea();
    return plot.toAlignedRect().translated(m_panes[row]->pos());
}

void ChartWindow::fitClearOf(const QRect &screen, const QRect &keepClear, QSize frame)
{
    const QSize usual(760, 520);
    const QRect clear = keepClear.intersected(screen);
    const QSize aboveOrBelow(
        screen.width(), std::max(clear.top() - screen.top(), screen.bottom() - clear.bottom()));
    const QSize beside(std::max(clear.left() - screen.left(), screen.right() - clear.right()),
                       screen.height());
    const auto fitted = [&](QSize room) { return usual.boundedTo(room - frame); };
    const QSize a = fitted(aboveOrBelow);
    const QSize b = fitted(beside);
    m_preferredSize = qint64(a.width()) * a.height() >= qint64(b.width()) * b.height() ? a : b;
}

QSize ChartWindow::sizeHint() const
{
    return m_preferredSize.expandedTo(minimumSizeHint());
}

const Series &ChartWindow::series(int row) const
{
    return m_series[row];
}

void ChartWindow::setRange(Range range)
{
    m_range = range;
    if (QAbstractButton *button = m_rangeButtons->button(int(range)))
        button->setChecked(true);
    load();
}

void ChartWindow::load()
{
    const QDateTime at = m_now();
    const QString format = m_range == Range::Week ? u"MM-dd HH:mm"_s : u"HH:mm"_s;
    qint64 fromMs = std::numeric_limits<qint64>::max();
    qint64 toMs = std::numeric_limits<qint64>::min();
    for (int row = 0; row < 2; ++row) {
        m_series[row] = Series(ChartSeries::TimeAxis::forRange(m_range, markets[row], at));
        const ChartSeries::TimeAxis &axis = m_series[row].axis();
        if (!axis.isEmpty()) {
            fromMs = std::min(fromMs, axis.fromMs());
            toMs = std::max(toMs, axis.toMs());
        }
        m_panes[row]->setTimeFormat(format);
    }
    // One read for both quotes: their markets' ranges overlap.
    m_takenToMs = at.toMSecsSinceEpoch() + 1;
    if (fromMs < toMs) {
        const QList<RecordedTick> ticks = m_record.ticks(fromMs, std::min(toMs, m_takenToMs));
        for (int row = 0; row < 2; ++row) {
            for (const RecordedTick &tick : ticks) {
                if (const std::optional<double> value = tick.value(quotes[row]))
                    m_series[row].append(tick.atMs, *value);
            }
        }
    }
    for (ChartWindowParts::Pane *pane : m_panes)
        pane->redraw();
    showFigures();
    showCrosshair(m_crosshair);
}

void ChartWindow::takeNewTicks()
{
    const QDateTime at = m_now();
    // The last hour moves with the clock, the day and the week when a new trading day begins:
    // read anew. Otherwise only the ticks since the last read are added.
    for (int row = 0; row < 2; ++row) {
        if (ChartSeries::TimeAxis::forRange(m_range, markets[row], at).spans()
            != m_series[row].axis().spans()) {
            load();
            return;
        }
    }
    const qint64 toMs = at.toMSecsSinceEpoch() + 1;
    const QList<RecordedTick> ticks = m_record.ticks(m_takenToMs, toMs);
    m_takenToMs = std::max(m_takenToMs, toMs);
    bool added = false;
    for (const RecordedTick &tick : ticks) {
        for (int row = 0; row < 2; ++row) {
            if (const std::optional<double> value = tick.value(quotes[row]))
                added = m_series[row].append(tick.atMs, *value) || added;
        }
    }
    if (!added)
        return;
    for (ChartWindowParts::Pane *pane : m_panes)
        pane->redraw();
    showFigures();
    showCrosshair(m_crosshair);
}

void ChartWindow::showFigures()
{
    const bool riseIsRed = m_settings.flag(Settings::Key::RiseRed);
    for (int row = 0; row < 2; ++row) {
        const Series &series = m_series[row];
        if (series.isEmpty()) {
            m_lastLabels[row]->setText(u"--"_s);
            m_highLabels[row]->setText(u"最高 --"_s);
            m_lowLabels[row]->setText(u"最低 --"_s);
            continue;
        }
        const double first = series.points().first().value;
        const double last = series.last()->value;
        const int direction = QuoteChange::direction(first, last);
        QString colour;
        if (direction != 0)
            colour = QColor::fromRgb(QRgb(direction > 0 ? StripLook::riseRgb(riseIsRed)
                                                        : StripLook::fallRgb(riseIsRed)))
                         .name();
        const QString text
            = QuoteChange::priceText(last) + u"  "_s + QuoteChange::text(first, last);
        m_lastLabels[row]->setText(
            colour.isEmpty() ? text : u"<span style=\"color:%1\">%2</span>"_s.arg(colour, text));
        m_highLabels[row]->setText(u"最高 "_s + QuoteChange::priceText(*series.high()));
        m_lowLabels[row]->setText(u"最低 "_s + QuoteChange::priceText(*series.low()));
    }
}

void ChartWindow::showCrosshair(std::optional<double> position)
{
    m_crosshair = position;
    QStringList parts;
    for (int row = 0; row < 2; ++row) {
        m_panes[row]->setCrosshair(position);
        if (!position)
            continue;
        if (const std::optional<ChartSeries::Point> tick = m_series[row].nearest(*position))
            parts << QString::fromUtf16(names[row]) + u' '
                    + chinaClock(tick->atMs, u"yyyy-MM-dd HH:mm:ss"_s) + u' '
                    + QuoteChange::priceText(tick->value);
    }
    m_crosshairText->setText(parts.join(u"    "_s));
}

void ChartWindow::exportTicks(bool wholeRecord)
{
    qint64 fromMs = std::numeric_limits<qint64>::min();
    qint64 toMs = std::numeric_limits<qint64>::max();
    if (!wholeRecord) {
        // The span of both lines' axes; one without sessions adds nothing.
        std::swap(fromMs, toMs);
        for (const Series &series : m_series) {
            if (!series.axis().isEmpty()) {
                fromMs = std::min(fromMs, series.axis().fromMs());
                toMs = std::max(toMs, series.axis().toMs());
            }
        }
        if (fromMs >= toMs)
            fromMs = toMs = 0;
    }
    const QString suggested = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + u"/黄金行情-"_s + chinaClock(m_now().toMSecsSinceEpoch(), u"yyyyMMdd"_s) + u".csv"_s;
    const QString fileName = askFileName ? askFileName(this, suggested) : QString();
    if (fileName.isEmpty())
        return;
    const QString failure = ChartExport::write(fileName, m_record.ticks(fromMs, toMs));
    if (!failure.isEmpty())
        ErrorBox::show(failure);
}

void ChartWindow::showEvent(QShowEvent *event)
{
    // What was recorded while it was closed or hidden comes first.
    takeNewTicks();
    m_update->start();
    QDialog::showEvent(event);
}

void ChartWindow::hideEvent(QHideEvent *event)
{
    m_update->stop();
    QDialog::hideEvent(event);
}
