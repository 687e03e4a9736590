/*
 * Switches the desktop-wide key by releasing the old one before trying the new, and grabs the old
 * one again if that fails.
 */
#include "platform/desktop/hotkey.h"

GlobalHotkey::GlobalHotkey(QObject *parent)
    : QObject(parent)
    , m_grab(HotkeyGrab::make(this))
{
}

GlobalHotkey::~GlobalHotkey()
{
    // Destroying the grab object does not itself let the key go.
    m_grab->release();
}

GlobalHotkey::Result GlobalHotkey::setKey(std::optional<QKeyCombination> key)
{
    if (key == m_key)
        return Result::Held;
    // The grab object keeps track of a single key, so the old one goes before the next grab().
    m_grab->release();
    if (!key) {
        m_key.reset();
        return Result::Held;
    }
    const Result result = m_grab->grab(*key);
    if (result == Result::Held)
        m_key = key;
    else if (m_key && m_grab->grab(*m_key) != Result::Held)
        m_key.reset(); // taken meanwhile by another program
    return result;
}
