// Windows: the sound the user's scheme gives notifications.
#include "platform/desktop/sound.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <mmsystem.h>

namespace Sound {

void playNotification()
{
    if (!PlaySoundW(L"SystemNotification", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT))
        MessageBeep(MB_ICONINFORMATION);
}

} // namespace Sound
