#include "app/keyboard/layout.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

#include "app/keyboard/syscalls.h"
#include "app/keyboard/upper_case.h"
#include "app/keyboard/utf16.h"

namespace quendle::keyboard {
namespace {

// Names of the keys that produce no text under common layouts. Constant, so it needs no lock.
constexpr std::array<std::pair<uint32_t, std::string_view>, 9> specialKeysByVkCode{{
    {160, "LSHIFT"},
    {161, "RSHIFT"},
    {162, "LCTRL"},
    {163, "RCTRL"},
    {164, "LALT"},
    {165, "RALT"},
    {32, "SPACE"},
    {45, "INSERT"},
    {46, "DELETE"},
}};

syscalls::HKL getKeyboardLayout() { return syscalls::GetKeyboardLayout(0); }

// A failed GetKeyboardState leaves the zero fill: every key reads as up.
std::array<uint8_t, 256> getKeyboardState() {
  std::array<uint8_t, 256> keyState{};
  syscalls::GetKeyboardState(keyState.data());
  return keyState;
}

uint32_t mapVirtualKeyEx(uint32_t vkCode, uint32_t mapType, syscalls::HKL dwhkl) {
  return syscalls::MapVirtualKeyExW(vkCode, mapType, dwhkl);
}

std::string UpperCased(std::u16string_view units) {
  std::string out;
  for (char32_t cp : Utf16ToCodePoints(units)) AppendUtf8(out, SimpleUpperCase(cp));
  return out;
}

}  // namespace

std::string VkCodeToSymbol(uint32_t vkCode) {
  const syscalls::HKL layout = getKeyboardLayout();
  const std::array<uint8_t, 256> keyState = getKeyboardState();
  const uint32_t scanCode = mapVirtualKeyEx(vkCode, 0, layout);

  char16_t buffer[2] = {0, 0};
  const int32_t count =
      syscalls::ToUnicodeEx(vkCode, scanCode, keyState.data(), buffer, 2, 0, layout);
  if (count == 1 || count == 2) {
    return UpperCased(std::u16string_view(buffer, static_cast<size_t>(count)));
  }

  for (const auto& [code, name] : specialKeysByVkCode) {
    if (code == vkCode) return std::string(name);
  }
  char hex[32];
  std::snprintf(hex, sizeof hex, "VK(0x%X)", static_cast<unsigned>(vkCode));
  return hex;
}

}  // namespace quendle::keyboard
