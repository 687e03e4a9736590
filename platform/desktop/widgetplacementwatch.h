#pragma once

#include <QEvent>
#include <QObject>
#include <QRect>
#include <QWidget>

#include <functional>
#include <utility>

namespace Desktop {

/// Reports a widget's own moves and resizes as its place, where the window system tells
/// nothing more exact (or where Qt's geometry is exact, as on Windows). Owned by the widget.
class WidgetPlacementWatch : public QObject
{
public:
    WidgetPlacementWatch(QWidget *window, std::function<void(QRect)> placed)
        : QObject(window)
        , m_window(window)
        , m_placed(std::move(placed))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window
            && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            m_placed(m_window->geometry());
        return false;
    }

private:
    QWidget *m_window;
    std::function<void(QRect)> m_placed;
};

} // namespace Desktop
