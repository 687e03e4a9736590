#include "ticker/core/chartexport.h"

#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace ChartExport {
namespace {

constexpr int chinaOffsetSeconds = 8 * 3600; // China keeps no summer time

void appendValue(QByteArray &row, const std::optional<double> &value)
{
    row += ',';
    if (value)
        row += QByteArray::number(*value, 'g', 15);
}

} // namespace

QByteArray csv(const QList<RecordedTick> &ticks)
{
    const QTimeZone china(chinaOffsetSeconds);
    QByteArray text = "\xEF\xBB\xBF" + u"时间,本币金,美元金"_s.toUtf8() + "\r\n";
    text.reserve(text.size() + ticks.size() * 40);
    for (const RecordedTick &tick : ticks) {
        text += QDateTime::fromMSecsSinceEpoch(tick.atMs, china)
                    .toString(u"yyyy-MM-dd HH:mm:ss"_s)
                    .toLatin1();
        appendValue(text, tick.cnyGold);
        appendValue(text, tick.usdGold);
        text += "\r\n";
    }
    return text;
}

QString write(const QString &fileName, const QList<RecordedTick> &ticks)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv(ticks)) < 0 || !file.commit())
        return u"无法导出到 %1：%2"_s.arg(QDir::toNativeSeparators(fileName), file.errorString());
    return {};
}

} // namespace ChartExport
