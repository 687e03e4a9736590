#pragma once

#include <QObject>
#include <QTimer>

/// A timer with the strip's re-arm rules: enabling a disabled timer starts a fresh full
/// interval, and setting the state it already has changes nothing (a running timer keeps its
/// phase). Each phase is measured from the handling of the previous tick.
class SwitchTimer : public QObject
{
    Q_OBJECT
public:
    SwitchTimer(int interval, bool enabled, QObject *parent = nullptr);

    bool enabled() const { return m_timer.isActive(); }
    void setEnabled(bool enabled);
    int interval() const { return m_timer.interval(); }
    /// Milliseconds until the next tick; -1 while disabled.
    int remainingTime() const { return m_timer.remainingTime(); }

Q_SIGNALS:
    void timeout();

private:
    QTimer m_timer;
};
