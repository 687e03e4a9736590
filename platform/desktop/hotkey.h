#pragma once

#include <QObject>
#include <Qt>

#include <memory>
#include <optional>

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
    struct Native;
    std::unique_ptr<Native> m_native;
    std::optional<QKeyCombination> m_key;
};
