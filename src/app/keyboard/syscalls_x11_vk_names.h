// Windows virtual-key codes of X keys: by keysym for letters and digits (so QWERTZ and AZERTY
// keys get the letter they carry) and by physical position (XKB key name) for everything else,
// following the US layout. X11 files only.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string_view>

namespace quendle::keyboard::x11 {

// 'A'..'Z' for a-z/A-Z, '0'..'9' for digits, else 0.
uint32_t VkOfLetterOrDigitKeysym(KeySym keysym);

// The navigation key that a keypad key stands for while Num Lock is off (VK_NUMPAD1 gives
// VK_END, VK_DECIMAL gives VK_DELETE, ...), as Windows reports it; any other key unchanged.
uint32_t KeypadVkWithoutNumLock(uint32_t vk);

// True for the keypad keys whose meaning Num Lock switches (VK_NUMPAD0..9, VK_DECIMAL).
bool IsNumLockKeypadVk(uint32_t vk);

// The virtual-key of the key at this XKB position ("AE01", "RTRN", "LFSH", ...), else 0.
uint32_t VkOfKeyName(std::string_view name);

}  // namespace quendle::keyboard::x11
