// SendInput on X11 through XTest. A character is typed with the layout's own key, with or
// without Shift as the current state needs (under Caps Lock, Shift+a types a), when that key
// gives exactly the character. Any other character (one that no key of the layout produces,
// or a lower-case letter while the user holds Shift) gets one of the keycodes that carry no
// symbols, mapped so that Shift and Caps Lock cannot change it: clients then read exactly that
// character, and the user's keyboard state is never touched. Those mappings are kept for
// reuse, and a keycode is remapped only when it was last typed at least kSpareHold ago: clients
// look a key up when they process its event, against the mapping of that moment, so an early
// remap would change characters still queued. Each injected event of a character is announced
// to the hook first, which reports the character as VK_PACKET, as Windows does.
#include <X11/extensions/XTest.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "app/keyboard/syscalls.h"
#include "app/keyboard/syscalls_x11_connection.h"
#include "app/keyboard/syscalls_x11_typed_keys.h"
#include "app/keyboard/utf16.h"

namespace quendle::keyboard::syscalls {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSpareHold = std::chrono::milliseconds(200);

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

// A new layout (setxkbmap, a keyboard plugged in) empties the keycodes we had mapped: then the
// spares are found again in the new mapping.
bool LayoutReplaced(const x11::Keymap& keymap, const TypingState& st) {
  for (const SpareKey& s : st.spares) {
    if (s.keysym != NoSymbol && keymap.Lookup(s.keycode, 0) != s.keysym) return true;
  }
  return false;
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

// Injects one event of a character's key, announced to the hook first.
void FakeKey(Display* dpy, KeyCode kc, bool down, x11::TypedAs as) {
  x11::ExpectTyped(kc, down, as);
  XTestFakeKeyEvent(dpy, kc, down ? True : False, CurrentTime);
}

void Tap(Display* dpy, KeyCode kc) {
  FakeKey(dpy, kc, true, x11::TypedAs::Packet);
  FakeKey(dpy, kc, false, x11::TypedAs::Hidden);
}

// Maps `keysym` onto both levels of `kc` with the ALPHABETIC key type, which every keymap has at
// the same index: it consumes Shift and Caps Lock, so neither a held Shift nor Caps Lock can
// change the character (a type that merely ignores them leaves them to the client, which then
// capitalises). A type of our own would reach clients only with their next full keymap load.
bool MapSpare(Display* dpy, KeyCode kc, KeySym keysym) {
  XkbDescPtr xkb = XkbGetMap(dpy, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  if (xkb == nullptr) return false;
  bool ok = false;
  int types[XkbNumKbdGroups] = {XkbAlphabeticIndex};
  XkbMapChangesRec changes{};
  if (XkbChangeTypesOfKey(xkb, kc, 1, XkbGroup1Mask, types, &changes) == Success &&
      XkbKeyNumSyms(xkb, kc) == 2) {
    XkbKeySymsPtr(xkb, kc)[0] = keysym;
    XkbKeySymsPtr(xkb, kc)[1] = keysym;
    changes.changed |= XkbKeySymsMask;
    changes.first_key_sym = kc;
    changes.num_key_syms = 1;
    ok = XkbChangeMap(dpy, xkb, &changes);
  }
  XSync(dpy, False);
  XkbFreeKeyboard(xkb, 0, True);
  return ok;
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
  pick->keysym = NoSymbol;
  if (!MapSpare(dpy, pick->keycode, keysym)) return nullptr;
  pick->keysym = keysym;
  return pick;
}

// The key of the layout, with or without an added Shift, that types exactly `keysym` in the
// current state, as a client reads it: through the key's type, then the case change that Caps
// Lock makes where the type leaves Lock unused. Under Caps Lock, Shift+a types a; with Shift
// held, h types H. None when no such key exists: a spare keycode types the character then.
std::optional<x11::KeyStroke> LayoutKeyFor(const x11::Keymap& keymap, const XkbStateRec& state,
                                           KeySym keysym) {
  const auto press = keymap.Find(keysym, state.group);
  if (!press) return std::nullopt;
  // With Shift already in effect (the user holds it) an added Shift changes nothing, and its
  // release would let go of the user's.
  const bool shiftInEffect = (state.mods & ShiftMask) != 0;
  for (const bool shift : {press->shift, !press->shift}) {
    if (shift && shiftInEffect) continue;
    const unsigned mods = state.mods | (shift ? ShiftMask : 0);
    unsigned consumed = 0;
    KeySym typed = keymap.Lookup(press->keycode, XkbBuildCoreState(mods, state.group), &consumed);
    if ((mods & ~consumed & LockMask) != 0) {
      KeySym lower = NoSymbol, upper = NoSymbol;
      XConvertCase(typed, &lower, &upper);
      typed = upper;
    }
    if (typed == keysym) return x11::KeyStroke{press->keycode, shift};
  }
  return std::nullopt;
}

bool TypeCodePoint(Display* dpy, const x11::Keymap& keymap, TypingState& st, char32_t cp) {
  KeySym keysym = xkb_utf32_to_keysym(cp);
  if (keysym == NoSymbol) keysym = 0x01000000 | cp;

  XkbStateRec state{};
  if (XkbGetState(dpy, XkbUseCoreKbd, &state) == Success) {
    if (auto press = LayoutKeyFor(keymap, state, keysym)) {
      const KeyCode shift = static_cast<KeyCode>(keymap.KeycodeOf(0xA0));
      if (press->shift && shift == 0) return false;
      if (press->shift) FakeKey(dpy, shift, true, x11::TypedAs::Hidden);
      Tap(dpy, press->keycode);
      if (press->shift) FakeKey(dpy, shift, false, x11::TypedAs::Hidden);
      XSync(dpy, False);
      return true;
    }
  }
  if (st.sparesFound && LayoutReplaced(keymap, st)) {
    st.sparesFound = false;
    st.spares.clear();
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
    kc = ki.wScan == kEnterScanCode ? keymap.KeycodeOf(0x0D) : ki.wScan + 8u;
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
