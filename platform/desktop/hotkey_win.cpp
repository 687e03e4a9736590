// The Windows implementation: RegisterHotKey for the thread, whose WM_HOTKEY reaches Qt's event
// loop as a thread message (no window), where an application native event filter takes it.
#include "platform/desktop/hotkey.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

// The keys a hotkey may be (KeyText's) as virtual-key codes; 0 for others.
UINT virtualKeyOf(Qt::Key key)
{
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return UINT(key); // 'A' to 'Z' and '0' to '9'
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return UINT(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    default:
        return 0;
    }
}

UINT modifierFlags(Qt::KeyboardModifiers modifiers)
{
    UINT flags = MOD_NOREPEAT; // held down, the key is one press
    if (modifiers & Qt::ShiftModifier)
        flags |= MOD_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= MOD_CONTROL;
    if (modifiers & Qt::AltModifier)
        flags |= MOD_ALT;
    if (modifiers & Qt::MetaModifier)
        flags |= MOD_WIN;
    return flags;
}

class WindowsHotkeyGrab final : public HotkeyGrab, public QAbstractNativeEventFilter
{
public:
    explicit WindowsHotkeyGrab(GlobalHotkey *owner)
        : m_owner(owner)
    {
        static int lastId = 0;
        m_id = ++lastId; // an application's hotkeys are numbered below 0xC000
    }

    GlobalHotkey::Result grab(QKeyCombination key) override
    {
        const UINT virtualKey = virtualKeyOf(key.key());
        if (!virtualKey)
            return GlobalHotkey::Result::Unavailable;
        if (!RegisterHotKey(nullptr, m_id, modifierFlags(key.keyboardModifiers()), virtualKey))
            return GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED
                ? GlobalHotkey::Result::Taken
                : GlobalHotkey::Result::Unavailable;
        m_held = true;
        qApp->installNativeEventFilter(this);
        return GlobalHotkey::Result::Held;
    }

    void release() override
    {
        if (!m_held)
            return;
        UnregisterHotKey(nullptr, m_id);
        m_held = false;
        qApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const auto *msg = static_cast<const MSG *>(message);
        if (msg->message != WM_HOTKEY || msg->hwnd || int(msg->wParam) != m_id)
            return false;
        Q_EMIT m_owner->pressed();
        return true;
    }

private:
    GlobalHotkey *m_owner;
    int m_id = 0;
    bool m_held = false;
};

} // namespace

std::unique_ptr<HotkeyGrab> HotkeyGrab::make(GlobalHotkey *owner)
{
    return std::make_unique<WindowsHotkeyGrab>(owner);
}
