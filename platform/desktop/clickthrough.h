#pragma once

class QWidget;

/// Clicks let through a window to whatever lies below it. Qt's Qt::WindowTransparentForInput
/// does it for the window itself; this does it for what the window system puts around it. One
/// implementation per system: clickthrough_x11.cpp (a window manager that frames the window,
/// as icewm and fluxbox frame even a dock, gets an empty input shape on the frame too, also on
/// each frame it makes later) and clickthrough_win.cpp (nothing: the window has no frame).
namespace ClickThrough {

/// Lets clicks through \a window's frame, or takes them again.
void setForFrame(QWidget *window, bool on);

} // namespace ClickThrough
