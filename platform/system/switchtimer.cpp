#include "platform/system/switchtimer.h"

SwitchTimer::SwitchTimer(int interval, bool enabled, QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(interval);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SwitchTimer::timeout);
    setEnabled(enabled);
}

void SwitchTimer::setEnabled(bool enabled)
{
    if (enabled == m_timer.isActive())
        return;
    if (enabled)
        m_timer.start();
    else
        m_timer.stop();
}

// The meta-object code, built here rather than in a unit of its own that reads the same headers.
#include "moc_switchtimer.cpp"
