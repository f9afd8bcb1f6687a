// Display names of virtual-key codes: the text the active layout gives the key, upper-cased;
// else a name from a nine-row table (LSHIFT, LCTRL, ...); else "VK(0x%X)".
#pragma once

#include <cstdint>
#include <string>

namespace quendle::keyboard {

// UTF-8 name of the key. Never empty. Depends on the calling thread's layout and key state.
std::string VkCodeToSymbol(uint32_t vkCode);

}  // namespace quendle::keyboard
