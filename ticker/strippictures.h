#pragma once

#include "ticker/core/striplook.h"

#include <QPixmap>
#include <QRect>

/// The strip's background and its lit indicator for a look and a size: the blue theme's
/// pictures (scaled from their sharper twin when the strip is larger), the others painted from
/// their colours, each at the device pixels of the screen it shows on.
namespace StripPictures {

/// Where the indicator lies on the strip at 100 %.
inline constexpr QRect indicatorRect(275, 21, 8, 8);

/// The whole strip's background at \a percent of today's size, for \a ratio device pixels per
/// logical pixel.
QPixmap background(const StripLook::Colours &colours, int percent, qreal ratio);

/// The lit indicator dot at \a percent, for \a ratio device pixels per logical pixel; where it
/// is painted, its corners are transparent.
QPixmap indicator(const StripLook::Colours &colours, int percent, qreal ratio);

} // namespace StripPictures
