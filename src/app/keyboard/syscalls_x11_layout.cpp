// Key names on X11: the layout's text of a virtual-key, looked up through the keycode table.
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>

#include "app/keyboard/syscalls.h"
#include "app/keyboard/syscalls_x11_connection.h"
#include "app/keyboard/syscalls_x11_vk_names.h"

namespace quendle::keyboard::syscalls {
namespace {

constexpr uint32_t VK_SHIFT = 0x10, VK_CAPITAL = 0x14, VK_NUMLOCK = 0x90;
constexpr uint32_t VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1;

bool IsDeadKeysym(KeySym ks) { return ks >= XK_dead_grave && ks <= XK_dead_greek; }

}  // namespace

// The XKB group, counted from 1 so that a valid layout is never 0.
HKL GetKeyboardLayout(uint32_t) {
  x11::Connection::Use x(x11::QueryConnection());
  int group = 0;
  unsigned locks = 0;
  if (!x11::KeyboardGroupAndLocks(x.display(), group, locks)) return 0;
  return static_cast<HKL>(group) + 1;
}

// Reports the lock toggles (Caps Lock, Num Lock) only: like a Windows thread without the
// keyboard focus, this program's threads do not see which keys the user holds.
bool GetKeyboardState(uint8_t keyState[256]) {
  x11::Connection::Use x(x11::QueryConnection());
  int group = 0;
  unsigned locks = 0;
  if (!x11::KeyboardGroupAndLocks(x.display(), group, locks)) return false;
  std::fill(keyState, keyState + 256, uint8_t{0});
  if (locks & LockMask) keyState[VK_CAPITAL] = 1;
  const unsigned numLock = XkbKeysymToModifiers(x.display(), XK_Num_Lock);
  if (numLock != 0 && (locks & numLock) == numLock) keyState[VK_NUMLOCK] = 1;
  return true;
}

// Map type 0: virtual-key to scan code (the keycode less 8, as evdev numbers keys); map type 1:
// back. Other map types are not needed here and give 0.
uint32_t MapVirtualKeyExW(uint32_t uCode, uint32_t uMapType, HKL) {
  x11::Connection::Use x(x11::QueryConnection());
  if (x.display() == nullptr) return 0;
  if (uMapType == 0) {
    const unsigned kc = x.keymap().KeycodeOf(uCode);
    return kc >= 8 ? kc - 8 : 0;
  }
  if (uMapType == 1) {
    const uint32_t vk = x.keymap().VkOf(uCode + 8);
    return vk == x11::VK_UNASSIGNED ? 0 : vk;
  }
  return 0;
}

int32_t ToUnicodeEx(uint32_t wVirtKey, uint32_t, const uint8_t keyState[256],
                    char16_t* pwszBuff, int32_t cchBuff, uint32_t, HKL dwhkl) {
  x11::Connection::Use x(x11::QueryConnection());
  if (x.display() == nullptr || cchBuff <= 0) return 0;
  const unsigned kc = x.keymap().KeycodeOf(wVirtKey);
  if (kc == 0) return 0;

  unsigned mods = 0;
  if ((keyState[VK_SHIFT] | keyState[VK_LSHIFT] | keyState[VK_RSHIFT]) & 0x80) mods |= ShiftMask;
  if (keyState[VK_CAPITAL] & 1) mods |= LockMask;
  // VK_NUMPAD1 means the digit whatever Num Lock says (with it off, the key reports VK_END),
  // so the digit keys are translated as with Num Lock on, as Windows does.
  if ((keyState[VK_NUMLOCK] & 1) || x11::IsNumLockKeypadVk(wVirtKey)) {
    mods |= XkbKeysymToModifiers(x.display(), XK_Num_Lock);
  }
  const int group = dwhkl > 0 ? static_cast<int>(dwhkl - 1) : 0;
  mods = XkbBuildCoreState(mods, group);

  const KeySym ks = x.keymap().Lookup(kc, mods);
  if (ks == NoSymbol) return 0;
  if (IsDeadKeysym(ks)) return -1;
  const uint32_t cp = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(ks));
  if (cp == 0 || cp == 0x7F) return 0;  // Delete gives no text, as under Windows
  if (cp < 0x10000) {
    pwszBuff[0] = static_cast<char16_t>(cp);
    return 1;
  }
  if (cchBuff < 2) return 0;
  pwszBuff[0] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
  pwszBuff[1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  return 2;
}

}  // namespace quendle::keyboard::syscalls
