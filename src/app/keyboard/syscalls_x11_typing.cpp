// SendInput on X11 through XTest. A character is typed with the layout's own key (with Shift
// where needed). A character that no key of the layout produces gets one of the keycodes that
// carry no symbols; those mappings are kept for reuse, and a keycode is remapped only when it
// was last typed at least kSpareHold ago: clients look a key up when they process its event,
// against the mapping of that moment, so an early remap would change characters still queued.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app/keyboard/syscalls.h"
#include "app/keyboard/syscalls_x11_connection.h"
#include "app/keyboard/utf16.h"

namespace quendle::keyboard::syscalls {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSpareHold = std::chrono::milliseconds(200);
constexpr uint16_t kReturnScanCode = 28;

struct SpareKey {
  KeyCode keycode;
  KeySym keysym = NoSymbol;  // NoSymbol: not mapped by us yet
  Clock::time_point lastTyped{};
};

// Typing state; guarded by the typing connection's lock (every use holds a Connection::Use).
struct TypingState {
  bool sparesFound = false;
  std::vector<SpareKey> spares;
  char16_t pendingHigh = 0;  // a high surrogate waiting for its low unit
};

TypingState& State() {
  static TypingState state;
  return state;
}

void FindSpares(Display* dpy, const x11::Keymap& keymap, TypingState& st) {
  st.sparesFound = true;
  int minKc = 0, maxKc = 0;
  XDisplayKeycodes(dpy, &minKc, &maxKc);
  for (int kc = minKc; kc <= maxKc && kc < 256; ++kc) {
    if (keymap.IsEmpty(static_cast<unsigned>(kc))) {
      st.spares.push_back({static_cast<KeyCode>(kc)});
    }
  }
}

void Tap(Display* dpy, KeyCode kc) {
  XTestFakeKeyEvent(dpy, kc, True, CurrentTime);
  XTestFakeKeyEvent(dpy, kc, False, CurrentTime);
}

// A spare keycode that types `keysym`: its own if it has one, else a never-used one, else the
// one typed longest ago once it has rested for kSpareHold. Nullptr when there are no spares.
SpareKey* SpareFor(Display* dpy, TypingState& st, KeySym keysym) {
  SpareKey* unused = nullptr;
  SpareKey* oldest = nullptr;
  for (SpareKey& s : st.spares) {
    if (s.keysym == keysym) return &s;
    if (s.keysym == NoSymbol) {
      if (unused == nullptr) unused = &s;
    } else if (oldest == nullptr || s.lastTyped < oldest->lastTyped) {
      oldest = &s;
    }
  }
  SpareKey* pick = unused != nullptr ? unused : oldest;
  if (pick == nullptr) return nullptr;
  if (pick->keysym != NoSymbol) {
    const auto ready = pick->lastTyped + kSpareHold;
    for (auto now = Clock::now(); now < ready; now = Clock::now()) {
      std::this_thread::sleep_for(ready - now);
    }
  }
  // Marked first, so that the hook never takes the remapped key for a key of the layout.
  x11::MarkSpareKeycode(pick->keycode);
  KeySym syms[2] = {keysym, keysym};  // the same on both levels: Shift or Caps Lock cannot alter it
  XChangeKeyboardMapping(dpy, pick->keycode, 2, syms, 1);
  XSync(dpy, False);
  pick->keysym = keysym;
  return pick;
}

bool TypeCodePoint(Display* dpy, const x11::Keymap& keymap, TypingState& st, char32_t cp) {
  KeySym keysym = xkb_utf32_to_keysym(cp);
  if (keysym == NoSymbol) keysym = 0x01000000 | cp;

  int group = 0;
  unsigned locks = 0;
  x11::KeyboardGroupAndLocks(dpy, group, locks);
  // Under Caps Lock the layout's letter keys would type the other case: use a spare keycode.
  if ((locks & LockMask) == 0) {
    if (auto press = keymap.Find(keysym, group)) {
      const KeyCode shift = static_cast<KeyCode>(keymap.KeycodeOf(0xA0));
      if (press->shift && shift == 0) return false;
      if (press->shift) XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
      Tap(dpy, press->keycode);
      if (press->shift) XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
      XSync(dpy, False);
      return true;
    }
  }
  if (!st.sparesFound) FindSpares(dpy, keymap, st);
  SpareKey* spare = SpareFor(dpy, st, keysym);
  if (spare == nullptr) return false;
  Tap(dpy, spare->keycode);
  XSync(dpy, False);
  spare->lastTyped = Clock::now();
  return true;
}

// One UTF-16 unit; a surrogate pair types its code point when the low unit arrives, and a
// surrogate without its partner types U+FFFD.
bool TypeUnit(Display* dpy, const x11::Keymap& keymap, TypingState& st, char16_t unit) {
  const bool high = unit >= 0xD800 && unit <= 0xDBFF;
  const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
  bool ok = true;
  if (st.pendingHigh != 0 && !low) {
    ok = TypeCodePoint(dpy, keymap, st, kReplacementChar);
    st.pendingHigh = 0;
  }
  if (high) {
    st.pendingHigh = unit;
    return ok;
  }
  if (low) {
    char32_t cp = kReplacementChar;
    if (st.pendingHigh != 0) cp = 0x10000 + ((st.pendingHigh - 0xD800) << 10) + (unit - 0xDC00);
    st.pendingHigh = 0;
    return TypeCodePoint(dpy, keymap, st, cp) && ok;
  }
  return TypeCodePoint(dpy, keymap, st, unit) && ok;
}

bool SendKey(Display* dpy, const x11::Keymap& keymap, TypingState& st, const KEYBDINPUT& ki) {
  if (ki.dwFlags & KEYEVENTF_UNICODE) {
    // The key-down types the character; its key-up has nothing left to do.
    if (ki.dwFlags & KEYEVENTF_KEYUP) return true;
    return TypeUnit(dpy, keymap, st, ki.wScan);
  }
  // A key after a high surrogate leaves that surrogate unpaired: it types U+FFFD first.
  if (st.pendingHigh != 0) {
    st.pendingHigh = 0;
    TypeCodePoint(dpy, keymap, st, kReplacementChar);
  }
  unsigned kc = 0;
  if (ki.dwFlags & KEYEVENTF_SCANCODE) {
    kc = ki.wScan == kReturnScanCode ? keymap.KeycodeOf(0x0D) : ki.wScan + 8u;
  } else {
    kc = keymap.KeycodeOf(ki.wVk);
  }
  if (kc < 8 || kc > 255) return false;
  XTestFakeKeyEvent(dpy, kc, (ki.dwFlags & KEYEVENTF_KEYUP) ? False : True, CurrentTime);
  XSync(dpy, False);
  return true;
}

}  // namespace

uint32_t SendInput(uint32_t cInputs, INPUT* pInputs, int32_t cbSize) {
  if (pInputs == nullptr || cbSize != static_cast<int32_t>(sizeof(INPUT))) return 0;
  x11::Connection::Use x(x11::TypingConnection());
  Display* dpy = x.display();
  if (dpy == nullptr || !x.hasXTest()) return 0;
  uint32_t inserted = 0;
  for (uint32_t i = 0; i < cInputs; ++i) {
    if (pInputs[i].type != INPUT_KEYBOARD) continue;
    if (SendKey(dpy, x.keymap(), State(), pInputs[i].ki)) ++inserted;
  }
  return inserted;
}

}  // namespace quendle::keyboard::syscalls
