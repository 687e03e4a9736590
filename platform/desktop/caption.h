#pragma once

/// The program's caption: the title of both windows and the tray icon's tooltip.
inline constexpr char16_t kProgramCaption[] = u"Velmora宝 R666";
