#pragma once

/// The system's own sounds. One implementation per system: sound_win.cpp and sound_posix.cpp.
namespace Sound {

/// Plays the system's notification sound and returns at once (Windows: the user's sound for
/// "SystemNotification", or the information beep where the scheme has none; elsewhere the
/// desktop's sound theme through canberra-gtk-play where it is installed, else the bell).
void playNotification();

} // namespace Sound
