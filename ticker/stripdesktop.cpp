#include "ticker/stripdesktop.h"

#include "platform/desktop/desktop.h"
#include "ticker/quotetip.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>

SystemStripDesktop::SystemStripDesktop(const QWidget *strip)
    : m_strip(strip)
{
}

QPoint SystemStripDesktop::pointer() const
{
    return QCursor::pos();
}

bool SystemStripDesktop::isStripAt(QPoint point) const
{
    // The strip's own tooltip under the pointer still counts as the strip.
    const auto *tip = qobject_cast<const QuoteTip *>(QApplication::topLevelAt(point));
    if (tip && tip->isVisible() && tip->parentWidget() == m_strip)
        return true;
    return Desktop::isWindowAt(m_strip, point);
}

QList<Docking::Screen> SystemStripDesktop::screens() const
{
    QList<Docking::Screen> all;
    for (const QScreen *screen : QGuiApplication::screens())
        all.append({Desktop::screenPixels(screen), screen->devicePixelRatio()});
    return all;
}
