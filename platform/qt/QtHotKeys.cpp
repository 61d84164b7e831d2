/*
 * Takes and gives back passive grabs of the PrintScreen key on the X server's root window.
 * Register finds the connection and key code, then asks for each combination of hot key and lock
 * state; it succeeds as a whole or not at all. FHeld guards both calls, so repeating either does
 * nothing, and FKeyCode carries the grabbed code over to Unregister.
 */
#include "platform/qt/QtHotKeys.h"

#include <QGuiApplication>

#if VISTREL_HAS_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace vistrel::qt {
namespace {

#if VISTREL_HAS_XCB
constexpr uint32_t kPrintKeySym = 0xFF61;  // XK_Print
// The key with and without Ctrl, each with and without Caps Lock and Num Lock (Mod2), which the
// server counts as other keys.
constexpr uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr uint16_t kHotKeyMasks[] = {0, XCB_MOD_MASK_CONTROL};

struct TX11 {
  xcb_connection_t* Connection = nullptr;
  xcb_window_t Root = 0;
};

// Borrows Qt's own connection, which must not be closed here. Without an application object or an
// X11 platform the connection stays null, and callers test for that. Root is taken from the first
// screen.
TX11 x11() {
  TX11 x;
  auto* native = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!native || !native->connection()) return x;
  x.Connection = native->connection();
  const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x.Connection));
  if (screens.rem > 0) x.Root = screens.data->root;
  return x;
}

// The key code of PrintScreen in the server's keyboard map; 0 when no key carries it.
unsigned printKeyCode(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  // Key codes start at the server's minimum, not at 0. The protocol keeps that at 8 or more, so
  // count is at most 248 and fits the request's 8-bit field.
  const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* map =
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
  if (!map) return 0;
  unsigned found = 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  const int perCode = map->keysyms_per_keycode, total = xcb_get_keyboard_mapping_keysyms_length(map);
  // The map is one flat list with perCode symbols for each key in turn. With first 8 and perCode
  // 7, a match at index 702 is key code 8 + 702 / 7 = 108.
  for (int i = 0; i < total && !found; ++i)
    if (syms[i] == kPrintKeySym && perCode > 0) found = unsigned(first + i / perCode);
  std::free(map);
  return found;
}
#endif

}  // namespace

TPrintScreenHotKeys::~TPrintScreenHotKeys() { Unregister(); }

bool TPrintScreenHotKeys::Register() {
  if (FHeld) return true;
  // Drops the reason left by an earlier failed attempt.
  FNote.clear();
#if VISTREL_HAS_XCB
  const TX11 x = x11();
  if (!x.Connection || !x.Root) {
    FNote = "PrintScreen is not held: the hot keys are taken from an X server, and the program runs on \"" +
            QGuiApplication::platformName().toStdString() + "\".";
    return false;
  }
  FKeyCode = printKeyCode(x.Connection);
  if (!FKeyCode) {
    FNote = "PrintScreen is not held: the keyboard has no PrintScreen key.";
    return false;
  }
  bool refused = false;
  for (uint16_t hot : kHotKeyMasks)
    for (uint16_t lock : kLockMasks) {
      // A grab matches its modifiers exactly, hence eight requests: two hot key masks times four
      // lock masks.
      const xcb_void_cookie_t cookie = xcb_grab_key_checked(x.Connection, 1, x.Root, uint16_t(hot | lock),
                                                            xcb_keycode_t(FKeyCode), XCB_GRAB_MODE_ASYNC,
                                                            XCB_GRAB_MODE_ASYNC);
      // Waits for the server's answer, so a refusal arrives here instead of in Qt's event stream.
      // The error is allocated by xcb and freed by the caller.
      if (xcb_generic_error_t* error = xcb_request_check(x.Connection, cookie)) {
        refused = true;
        std::free(error);
      }
    }
  if (refused) {
    // Unregister returns at once unless FHeld is set. It releases all eight combinations, and
    // releasing one that was never granted has no effect.
    FHeld = true;  // what was taken is given back
    Unregister();
    FNote = "PrintScreen is not held: another program of the desktop (its screenshot tool or its compositor) "
            "holds the key.";
    return false;
  }
  FHeld = true;
  return true;
#else
  FNote = "PrintScreen is not held: the program was built without the X server's library.";
  return false;
#endif
}

void TPrintScreenHotKeys::Unregister() {
  if (!FHeld) return;
  FHeld = false;
#if VISTREL_HAS_XCB
  const TX11 x = x11();
  // The application may already be gone when the destructor runs; the server drops a client's
  // grabs when its connection closes.
  if (!x.Connection || !x.Root || !FKeyCode) return;
  for (uint16_t hot : kHotKeyMasks)
    for (uint16_t lock : kLockMasks) xcb_ungrab_key(x.Connection, xcb_keycode_t(FKeyCode), x.Root, uint16_t(hot | lock));
  // Ungrab requests have no reply and wait in the output buffer until it is flushed.
  xcb_flush(x.Connection);
#endif
}

}  // namespace vistrel::qt
