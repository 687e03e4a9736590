#pragma once

#include "ticker/core/docking.h"

#include <QList>
#include <QPoint>

class QWidget;

/// What the strip's movement asks of the desktop: where the pointer is, whether the strip is the
/// window under it, and the screens. StripMover asks nothing else of the system, so a suite can
/// put in a desktop of its own.
class StripDesktop
{
public:
    virtual ~StripDesktop() = default;

    /// Where the pointer is, in logical pixels.
    virtual QPoint pointer() const = 0;
    /// True when the window the system names under \a point (logical pixels) is the strip or its
    /// tooltip.
    virtual bool isStripAt(QPoint point) const = 0;
    /// The screens, the primary one first: each one's rectangle in device pixels and its scale.
    virtual QList<Docking::Screen> screens() const = 0;
};

/// The desktop as the system tells it, for the strip \a strip.
class SystemStripDesktop : public StripDesktop
{
public:
    explicit SystemStripDesktop(const QWidget *strip);

    QPoint pointer() const override;
    bool isStripAt(QPoint point) const override;
    QList<Docking::Screen> screens() const override;

private:
    const QWidget *m_strip;
};
