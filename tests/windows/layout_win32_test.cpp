// Key names from the real keyboard layout (ToUnicodeEx) and their fallbacks. The expectations
// hold for the US and other Latin layouts on Windows and under Wine.
#include <gtest/gtest.h>

#include <string>

#include "app/keyboard/layout.h"

namespace quendle::windows_test {
namespace {

using keyboard::VkCodeToSymbol;

TEST(LayoutOnUser32, KeysAreNamedByTheirTextThenTheTableThenTheirCode) {
  struct Case {
    uint32_t vkCode;
    std::string name;
  };
  const Case cases[] = {
      {65, "A"},  // the layout gives a lower-case a; the name is upper-cased
      {90, "Z"},
      {0x31, "1"},
      {32, " "},  // the space bar produces a blank, so the table's SPACE is not used
      {13, "\r"},  // keys that give a control character are named by it
      {9, "\t"},
      {8, "\b"},
      {27, "\x1b"},
      {160, "LSHIFT"},
      {161, "RSHIFT"},
      {162, "LCTRL"},
      {163, "RCTRL"},
      {164, "LALT"},
      {165, "RALT"},
      {45, "INSERT"},
      {46, "DELETE"},
      {112, "VK(0x70)"},  // F1: no text, no table row
      {255, "VK(0xFF)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VkCodeToSymbol(c.vkCode), c.name) << "virtual key " << c.vkCode;
  }
}

}  // namespace
}  // namespace quendle::windows_test
