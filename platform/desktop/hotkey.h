#pragma once

#include <QObject>
#include <Qt>

#include <memory>
#include <optional>

class HotkeyGrab;

/// A key combination the program holds across the desktop: pressed while any program has the
/// keyboard, it reaches this one. One implementation per system: hotkey_win.cpp (RegisterHotKey;
/// its WM_HOTKEY arrives through the thread's queue) and hotkey_x11.cpp (a grab of the key on
/// the root window, with the variants of Caps Lock and Num Lock; nothing on other platforms).
class GlobalHotkey : public QObject
{
    Q_OBJECT
public:
    enum class Result {
        Held, ///< the program holds the key now (or, for none, holds none)
        Taken, ///< another program holds it
        Unavailable, ///< the system has no such key, or no keys held across the desktop
    };

    explicit GlobalHotkey(QObject *parent = nullptr);
    ~GlobalHotkey() override; ///< lets the key go

    /// Holds \a key instead of the one held so far; none lets go. When \a key cannot be held,
    /// the one held so far stays held.
    Result setKey(std::optional<QKeyCombination> key);
    /// The key held; none while none is.
    std::optional<QKeyCombination> key() const { return m_key; }

Q_SIGNALS:
    /// The key was pressed (once however long it is held down).
    void pressed();

private:
    std::unique_ptr<HotkeyGrab> m_grab; ///< the system's part
    std::optional<QKeyCombination> m_key;
};

/// The system's part of a GlobalHotkey: holds one key across the desktop and tells its presses
/// through the owner's pressed(). hotkey_win.cpp and hotkey_x11.cpp each make their own.
class HotkeyGrab
{
public:
    virtual ~HotkeyGrab() = default;
    /// Holds \a key; anything but Held leaves nothing held.
    virtual GlobalHotkey::Result grab(QKeyCombination key) = 0;
    /// Lets the key held go; nothing while none is.
    virtual void release() = 0;

    static std::unique_ptr<HotkeyGrab> make(GlobalHotkey *owner);
};
