#include "app/keyboard/syscalls_x11_vk_names.h"

#include <X11/keysym.h>

#include <utility>

namespace quendle::keyboard::x11 {
namespace {

// XKB key names of the pc105 keyboard (evdev keycodes) and the US layout's virtual-keys.
constexpr std::pair<std::string_view, uint32_t> kVkByKeyName[] = {
    // Letter and digit positions: used when the key's symbol is no Latin letter or digit.
    {"AE01", '1'}, {"AE02", '2'}, {"AE03", '3'}, {"AE04", '4'}, {"AE05", '5'},
    {"AE06", '6'}, {"AE07", '7'}, {"AE08", '8'}, {"AE09", '9'}, {"AE10", '0'},
    {"AD01", 'Q'}, {"AD02", 'W'}, {"AD03", 'E'}, {"AD04", 'R'}, {"AD05", 'T'},
    {"AD06", 'Y'}, {"AD07", 'U'}, {"AD08", 'I'}, {"AD09", 'O'}, {"AD10", 'P'},
    {"AC01", 'A'}, {"AC02", 'S'}, {"AC03", 'D'}, {"AC04", 'F'}, {"AC05", 'G'},
    {"AC06", 'H'}, {"AC07", 'J'}, {"AC08", 'K'}, {"AC09", 'L'},
    {"AB01", 'Z'}, {"AB02", 'X'}, {"AB03", 'C'}, {"AB04", 'V'}, {"AB05", 'B'},
    {"AB06", 'N'}, {"AB07", 'M'},
    // Punctuation (VK_OEM_*).
    {"TLDE", 0xC0}, {"AE11", 0xBD}, {"AE12", 0xBB}, {"AD11", 0xDB}, {"AD12", 0xDD},
    {"BKSL", 0xDC}, {"AC10", 0xBA}, {"AC11", 0xDE}, {"AB08", 0xBC}, {"AB09", 0xBE},
    {"AB10", 0xBF}, {"LSGT", 0xE2},
    // Editing and modifiers.
    {"ESC", 0x1B}, {"RTRN", 0x0D}, {"TAB", 0x09}, {"BKSP", 0x08}, {"SPCE", 0x20},
    {"CAPS", 0x14}, {"LFSH", 0xA0}, {"RTSH", 0xA1}, {"LCTL", 0xA2}, {"RCTL", 0xA3},
    {"LALT", 0xA4}, {"RALT", 0xA5}, {"LWIN", 0x5B}, {"RWIN", 0x5C}, {"COMP", 0x5D},
    {"MENU", 0x5D},
    // Function keys.
    {"FK01", 0x70}, {"FK02", 0x71}, {"FK03", 0x72}, {"FK04", 0x73}, {"FK05", 0x74},
    {"FK06", 0x75}, {"FK07", 0x76}, {"FK08", 0x77}, {"FK09", 0x78}, {"FK10", 0x79},
    {"FK11", 0x7A}, {"FK12", 0x7B}, {"FK13", 0x7C}, {"FK14", 0x7D}, {"FK15", 0x7E},
    {"FK16", 0x7F}, {"FK17", 0x80}, {"FK18", 0x81}, {"FK19", 0x82}, {"FK20", 0x83},
    {"FK21", 0x84}, {"FK22", 0x85}, {"FK23", 0x86}, {"FK24", 0x87},
    // Navigation.
    {"INS", 0x2D}, {"DELE", 0x2E}, {"HOME", 0x24}, {"END", 0x23}, {"PGUP", 0x21},
    {"PGDN", 0x22}, {"UP", 0x26}, {"DOWN", 0x28}, {"LEFT", 0x25}, {"RGHT", 0x27},
    {"PRSC", 0x2C}, {"SCLK", 0x91}, {"PAUS", 0x13},
    // Numeric keypad (digits as with Num Lock on).
    {"NMLK", 0x90}, {"KP0", 0x60}, {"KP1", 0x61}, {"KP2", 0x62}, {"KP3", 0x63},
    {"KP4", 0x64}, {"KP5", 0x65}, {"KP6", 0x66}, {"KP7", 0x67}, {"KP8", 0x68},
    {"KP9", 0x69}, {"KPMU", 0x6A}, {"KPAD", 0x6B}, {"KPSU", 0x6D}, {"KPDL", 0x6E},
    {"KPDV", 0x6F}, {"KPEN", 0x0D},
};

// VK_NUMPAD0..VK_NUMPAD9 with Num Lock off: Insert, End, Down, Page Down, Left, Clear, Right,
// Home, Up, Page Up.
constexpr uint32_t kKeypadNavigation[10] = {0x2D, 0x23, 0x28, 0x22, 0x25,
                                            0x0C, 0x27, 0x24, 0x26, 0x21};
constexpr uint32_t VK_NUMPAD0 = 0x60, VK_NUMPAD9 = 0x69, VK_DECIMAL = 0x6E, VK_DELETE = 0x2E;

}  // namespace

bool IsNumLockKeypadVk(uint32_t vk) {
  return (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) || vk == VK_DECIMAL;
}

uint32_t KeypadVkWithoutNumLock(uint32_t vk) {
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return kKeypadNavigation[vk - VK_NUMPAD0];
  return vk == VK_DECIMAL ? VK_DELETE : vk;
}

uint32_t VkOfLetterOrDigitKeysym(KeySym keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<uint32_t>('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<uint32_t>('A' + (keysym - XK_A));
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<uint32_t>('0' + (keysym - XK_0));
  return 0;
}

uint32_t VkOfKeyName(std::string_view name) {
  for (const auto& [keyName, vk] : kVkByKeyName) {
    if (keyName == name) return vk;
  }
  return 0;
}

}  // namespace quendle::keyboard::x11
