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

} // namespace

struct GlobalHotkey::Native : QAbstractNativeEventFilter
{
    explicit Native(GlobalHotkey *owner)
        : m_owner(owner)
    {
        static int lastId = 0;
        m_id = ++lastId; // an application's hotkeys are numbered below 0xC000
    }

    Result grab(QKeyCombination key)
    {
        const UINT virtualKey = virtualKeyOf(key.key());
        if (!virtualKey)
            return Result::Unavailable;
        if (!RegisterHotKey(nullptr, m_id, modifierFlags(key.keyboardModifiers()), virtualKey))
            return GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED ? Result::Taken
                                                                     : Result::Unavailable;
        m_held = true;
        qApp->installNativeEventFilter(this);
        return Result::Held;
    }

    void release()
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

    GlobalHotkey *m_owner;
    int m_id = 0;
    bool m_held = false;
};

GlobalHotkey::GlobalHotkey(QObject *parent)
    : QObject(parent)
    , m_native(std::make_unique<Native>(this))
{
}

GlobalHotkey::~GlobalHotkey()
{
    m_native->release();
}

GlobalHotkey::Result GlobalHotkey::setKey(std::optional<QKeyCombination> key)
{
    if (key == m_key)
        return Result::Held;
    m_native->release();
    if (!key) {
        m_key.reset();
        return Result::Held;
    }
    const Result result = m_native->grab(*key);
    if (result == Result::Held)
        m_key = key;
    else if (m_key && m_native->grab(*m_key) != Result::Held)
        m_key.reset(); // taken meanwhile by another program
    return result;
}
