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

// The virtual-key of the key at this XKB position ("AE01", "RTRN", "LFSH", ...), else 0.
uint32_t VkOfKeyName(std::string_view name);

}  // namespace quendle::keyboard::x11
