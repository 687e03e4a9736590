// The X11 implementation: the key grabbed on the root window through Qt's own connection, so
// its presses arrive among Qt's events, where a native event filter takes them.
#include "platform/desktop/hotkey.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>

#ifdef GOLD_HAVE_XCB
#include "platform/desktop/xcbconnection.h"
#endif

#include <cstdlib>

namespace {

#ifdef GOLD_HAVE_XCB
// The modifier masks of a standard X keyboard map: Alt on Mod1, Num Lock on Mod2, the Super
// ("Windows") key on Mod4.
constexpr uint16_t kShift = XCB_MOD_MASK_SHIFT;
constexpr uint16_t kControl = XCB_MOD_MASK_CONTROL;
constexpr uint16_t kAlt = XCB_MOD_MASK_1;
constexpr uint16_t kNumLock = XCB_MOD_MASK_2;
constexpr uint16_t kSuper = XCB_MOD_MASK_4;
constexpr uint16_t kCapsLock = XCB_MOD_MASK_LOCK;
// A press counts with the lock keys on or off: each variant is grabbed.
constexpr uint16_t kLockVariants[] = {0, kCapsLock, kNumLock, kCapsLock | kNumLock};
constexpr uint8_t kBadAccess = 10;

uint16_t modifierMask(Qt::KeyboardModifiers modifiers)
{
    uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= kShift;
    if (modifiers & Qt::ControlModifier)
        mask |= kControl;
    if (modifiers & Qt::AltModifier)
        mask |= kAlt;
    if (modifiers & Qt::MetaModifier)
        mask |= kSuper;
    return mask;
}

// The X keysym of the keys a hotkey may be (KeyText's); 0 for others.
xcb_keysym_t keysymOf(Qt::Key key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return xcb_keysym_t('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return xcb_keysym_t(0xFFBE + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_Insert:
        return 0xFF63;
    case Qt::Key_Delete:
        return 0xFFFF;
    case Qt::Key_Home:
        return 0xFF50;
    case Qt::Key_End:
        return 0xFF57;
    case Qt::Key_PageUp:
        return 0xFF55;
    case Qt::Key_PageDown:
        return 0xFF56;
    default:
        return 0;
    }
}

// The first key code of the keyboard whose map holds \a keysym; 0 when none does.
xcb_keycode_t keycodeOf(xcb_connection_t *c, xcb_keysym_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    const xcb_keycode_t first = setup->min_keycode;
    const auto count = uint8_t(setup->max_keycode - first + 1);
    xcb_get_keyboard_mapping_reply_t *map
        = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr);
    if (!map)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
    const int perCode = map->keysyms_per_keycode;
    xcb_keycode_t found = 0;
    for (int code = 0; code < count && !found; ++code) {
        for (int column = 0; column < perCode && column < 2; ++column) {
            if (syms[code * perCode + column] == keysym) {
                found = xcb_keycode_t(first + code);
                break;
            }
        }
    }
    free(map);
    return found;
}

class X11HotkeyGrab final : public HotkeyGrab, public QAbstractNativeEventFilter
{
public:
    explicit X11HotkeyGrab(GlobalHotkey *owner)
        : m_owner(owner)
    {
    }

    GlobalHotkey::Result grab(QKeyCombination key) override
    {
        xcb_connection_t *c = xcbConnection();
        if (!c)
            return GlobalHotkey::Result::Unavailable;
        const xcb_keysym_t keysym = keysymOf(key.key());
        const xcb_keycode_t keycode = keysym ? keycodeOf(c, keysym) : 0;
        if (!keycode)
            return GlobalHotkey::Result::Unavailable;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const uint16_t modifiers = modifierMask(key.keyboardModifiers());
        QList<xcb_void_cookie_t> cookies;
        for (const uint16_t locks : kLockVariants)
            cookies << xcb_grab_key_checked(c, 0, root, modifiers | locks, keycode,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Another client's grab of any variant is an error for that request alone.
        GlobalHotkey::Result result = GlobalHotkey::Result::Held;
        for (const xcb_void_cookie_t cookie : std::as_const(cookies)) {
            if (xcb_generic_error_t *error = xcb_request_check(c, cookie)) {
                if (result == GlobalHotkey::Result::Held)
                    result = error->error_code == kBadAccess ? GlobalHotkey::Result::Taken
                                                             : GlobalHotkey::Result::Unavailable;
                free(error);
            }
        }
        m_connection = c;
        m_root = root;
        m_keycode = keycode;
        m_modifiers = modifiers;
        if (result != GlobalHotkey::Result::Held)
            release();
        else
            qApp->installNativeEventFilter(this);
        return result;
    }

    void release() override
    {
        if (!m_keycode)
            return;
        for (const uint16_t locks : kLockVariants)
            xcb_ungrab_key(m_connection, m_keycode, m_root, m_modifiers | locks);
        xcb_flush(m_connection);
        m_keycode = 0;
        qApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t" || !m_keycode)
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const uint8_t kind = event->response_type & 0x7F;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
        const uint16_t held = key->state & (kShift | kControl | kAlt | kSuper);
        if (key->event != m_root || key->detail != m_keycode || held != m_modifiers)
            return false;
        if (kind == XCB_KEY_RELEASE) {
            m_releasedAt = key->time;
            return true;
        }
        // A key held down repeats as a release and a press at the same moment.
        if (key->time != m_releasedAt)
            Q_EMIT m_owner->pressed();
        return true;
    }

private:
    GlobalHotkey *m_owner;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_keycode = 0;
    uint16_t m_modifiers = 0;
    xcb_timestamp_t m_releasedAt = 0;
};
#else
// Keys held across the desktop need an X server here.
class NoHotkeyGrab final : public HotkeyGrab
{
public:
    GlobalHotkey::Result grab(QKeyCombination) override
    {
        return GlobalHotkey::Result::Unavailable;
    }
    void release() override { }
};
#endif

} // namespace

std::unique_ptr<HotkeyGrab> HotkeyGrab::make([[maybe_unused]] GlobalHotkey *owner)
{
#ifdef GOLD_HAVE_XCB
    return std::make_unique<X11HotkeyGrab>(owner);
#else
    return std::make_unique<NoHotkeyGrab>();
#endif
}
