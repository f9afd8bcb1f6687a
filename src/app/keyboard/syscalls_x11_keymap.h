// The X keyboard mapping as the Windows keyboard code sees it: keycode <-> virtual-key tables
// built from the active XKB layout, and the look-up of the key that types a keysym. Each
// Display connection keeps its own Keymap and rebuilds it when the server reports a map change.
// X11 files only: this header includes Xlib.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace quendle::keyboard::x11 {

inline constexpr uint32_t VK_PACKET = 0xE7;      // a character typed without a key of its own
inline constexpr uint32_t VK_UNASSIGNED = 0xFF;  // a key with no virtual-key code

// The key and Shift state that type a keysym in the current group without other modifiers.
struct KeyStroke {
  KeyCode keycode;
  bool shift;
};

class Keymap {
 public:
  Keymap() = default;
  ~Keymap();
  Keymap(const Keymap&) = delete;
  Keymap& operator=(const Keymap&) = delete;

  // Reads the server's current mapping; false when the server has no XKB map to give.
  bool Load(Display* dpy);

  uint32_t VkOf(unsigned keycode) const;       // VK_UNASSIGNED when unknown
  unsigned KeycodeOf(uint32_t vkCode) const;   // 0 when the layout has no such key
  std::optional<KeyStroke> Find(KeySym keysym, int group) const;
  // Keycodes that carry no symbols at all in this mapping (and are not ours already).
  bool IsEmpty(unsigned keycode) const;
  // The keysym of a key under the core state `mods`; `consumed` (when given) gets the
  // modifiers that the key's type used up, which clients do not apply again.
  KeySym Lookup(unsigned keycode, unsigned mods, unsigned* consumed = nullptr) const;
  // True for the key that selects the third level (AltGr) in `group`: ISO_Level3_Shift or
  // Mode_switch on its first level.
  bool IsAltGr(unsigned keycode, int group) const;

 private:
  void BuildVkTables();

  XkbDescPtr xkb_ = nullptr;
  std::array<uint16_t, 256> vkByKeycode_{};
  std::array<uint8_t, 256> keycodeByVk_{};
};

// Keycodes that SendInput has taken over for characters without a key: their events come back
// through the hook as VK_PACKET and they never count as keys of the layout. Process-wide.
void MarkSpareKeycode(unsigned keycode);
bool IsSpareKeycode(unsigned keycode);

// Opens a connection for the keyboard layer, or nullptr without a usable display (or when
// `setup` fails on it). XKB must be present: it is initialised here. Opening, the first use of
// an extension and closing are serialised process-wide: libXi corrupts memory when one thread
// opens or closes a connection while another initialises XInput on its own (seen with
// libX11 1.8.4 / libXi 1.8). Put every extension's first query into `setup`.
Display* OpenDisplay(const std::function<bool(Display*)>& setup = {});
void CloseDisplay(Display* dpy);

}  // namespace quendle::keyboard::x11
