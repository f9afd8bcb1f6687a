// The hook on a real X desktop: keys injected with xdotool reach InputChan with Windows codes.
#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/keyboard/layout.h"
#include "app/keyboard/listener.h"
#include "app/keyboard/mimic.h"
#include "support/channel_take.h"
#include "x11_desktop.h"

namespace quendle::keyboard {
namespace {

using namespace std::chrono_literals;
using Event = std::pair<uint32_t, uintptr_t>;  // virtual-key, message

std::optional<Event> Next(std::chrono::milliseconds timeout = 2000ms) {
  const std::optional<Input> in = support::TakeWithin(InputChan(), timeout);
  if (!in) return std::nullopt;
  return Event{in->VkCode, in->State};
}

// Everything queued before the marker key (Pause, 0x13) goes down and up.
std::vector<Event> UntilMarker() {
  testing::TapKeyAt("PAUS");
  std::vector<Event> got;
  while (auto e = Next()) {
    if (*e == Event{0x13, 257}) return got;
    if (*e != Event{0x13, 256}) got.push_back(*e);
  }
  ADD_FAILURE() << "marker key never arrived";
  return got;
}

class X11HookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HaveDisplay()) GTEST_SKIP() << "no X display (run under with-desktop.sh)";
    Drain();
    hook_ = std::thread([this] {
      threadId_ = syscalls::GetCurrentThreadId();
      RegisterCallback();
    });
    while (threadId_ == 0) std::this_thread::yield();
    // The hook listens once a probe key comes through.
    for (int i = 0; i < 50; ++i) {
      testing::TapKeyAt("PAUS");
      if (auto e = Next(100ms)) break;
    }
    std::this_thread::sleep_for(50ms);
    Drain();
  }
  void TearDown() override {
    if (!hook_.joinable()) return;
    syscalls::PostThreadMessageW(threadId_, syscalls::WM_QUIT, 0, 0);
    hook_.join();
    Drain();
  }
  static void Drain() { support::DrainQueued(InputChan()); }

  std::thread hook_;
  std::atomic<uint32_t> threadId_{0};
};

TEST_F(X11HookTest, KeysInAnotherWindowArriveWithVirtualKeyCodesInOrder) {
  testing::TypingTarget target("quendle hook target", "/dev/null");
  ASSERT_TRUE(target.started());
  ASSERT_TRUE(testing::WaitForForeground("quendle hook target", 5s));
  Drain();

  testing::Run("xdotool keydown shift keydown a keyup a keyup shift");
  EXPECT_EQ(UntilMarker(), (std::vector<Event>{{160, 256}, {65, 256}, {65, 257}, {160, 257}}));

  // Keys by position: the virtual-key of each key of a US pc105 keyboard.
  const struct {
    const char* key;
    uint32_t vk;
  } keys[] = {
      {"LFSH", 160}, {"RTSH", 161}, {"LCTL", 162}, {"RCTL", 163}, {"AE01", 0x31},
      {"AE10", 0x30}, {"AB01", 0x5A}, {"AD01", 0x51}, {"FK01", 0x70}, {"FK12", 0x7B},
      {"HOME", 0x24}, {"LEFT", 0x25}, {"PGDN", 0x22}, {"INS", 0x2D}, {"DELE", 0x2E},
      {"RTRN", 0x0D}, {"ESC", 0x1B}, {"SPCE", 0x20}, {"TAB", 0x09}, {"BKSP", 0x08},
      {"CAPS", 0x14}, {"LWIN", 0x5B}, {"KPEN", 0x0D}, {"KPMU", 0x6A}, {"NMLK", 0x90}, {"AC10", 0xBA}, {"AC11", 0xDE}, {"AB10", 0xBF},
      {"TLDE", 0xC0}, {"AD11", 0xDB}, {"AD12", 0xDD}, {"BKSL", 0xDC}, {"AE11", 0xBD},
      {"AE12", 0xBB}, {"AB08", 0xBC}, {"AB09", 0xBE},
  };
  for (const auto& k : keys) {
    ASSERT_TRUE(testing::PressKeyAt(k.key, true)) << k.key;
    testing::PressKeyAt(k.key, false);
    std::vector<Event> want{{k.vk, 256}, {k.vk, 257}};
    if (k.vk == 0x14 || k.vk == 0x90) {  // toggle the lock back
      testing::TapKeyAt(k.key);
      want.insert(want.end(), {{k.vk, 256}, {k.vk, 257}});
    }
    EXPECT_EQ(UntilMarker(), want) << k.key;
  }
}

TEST_F(X11HookTest, AltCombinationsQueueNothingButCtrlAltDoes) {
  testing::Run("xdotool keydown alt keydown b keyup b keyup alt");
  testing::TapKeyAt("RALT");
  testing::PressKeyAt("RALT", true);
  testing::TapKeyAt("AE01");
  testing::PressKeyAt("RALT", false);
  EXPECT_EQ(UntilMarker(), std::vector<Event>{});

  // With a Ctrl key down as well, keys are plain keys again, as under Windows.
  testing::Run("xdotool keydown ctrl keydown alt keydown b keyup b keyup alt keyup ctrl");
  EXPECT_EQ(UntilMarker(), (std::vector<Event>{{162, 256},
                                               {164, 256},
                                               {66, 256},
                                               {66, 257},
                                               {164, 257},
                                               {162, 257}}));
}

TEST_F(X11HookTest, OnlyTheLastPressedHeldKeyRepeats) {
  testing::Run("xdotool keydown c sleep 1 keydown d sleep 1 keyup d keyup c");
  const auto got = UntilMarker();
  size_t i = 0, cDowns = 0, dDowns = 0;
  for (; i < got.size() && got[i] == Event{0x43, 256}; ++i) ++cDowns;
  for (; i < got.size() && got[i] == Event{0x44, 256}; ++i) ++dDowns;
  EXPECT_GE(cDowns, 3u);  // 1 s held: the first down, then repeats after the delay
  EXPECT_GE(dDowns, 3u);
  EXPECT_EQ(std::vector<Event>(got.begin() + static_cast<std::ptrdiff_t>(i), got.end()),
            (std::vector<Event>{{0x44, 257}, {0x43, 257}}));
}

TEST_F(X11HookTest, LayoutChangesRenameAndRemapKeys) {
  ASSERT_EQ(VkCodeToSymbol(0x41), "A");
  ASSERT_EQ(VkCodeToSymbol(0x31), "1");
  ASSERT_EQ(testing::Run("setxkbmap fr"), 0);
  // AZERTY: the a key sits where Q is on QWERTY, and the digits are on the shifted level.
  std::string one;
  for (int i = 0; i < 100 && one != "&"; ++i, std::this_thread::sleep_for(20ms)) {
    one = VkCodeToSymbol(0x31);
  }
  EXPECT_EQ(one, "&");
  EXPECT_EQ(VkCodeToSymbol(0x41), "A");
  EXPECT_EQ(VkCodeToSymbol(0x4D), "M");
  // xdotool finds each symbol's key in the new layout; "1" needs Shift there.
  testing::Run("xdotool key a key q key m key 1");
  const auto got = UntilMarker();
  testing::Run("setxkbmap us");
  EXPECT_EQ(got, (std::vector<Event>{{0x41, 256}, {0x41, 257}, {0x51, 256}, {0x51, 257},
                                     {0x4D, 256}, {0x4D, 257}, {160, 256}, {0x31, 256},
                                     {160, 257}, {0x31, 257}}));
}

// Windows reports the keypad by Num Lock: navigation keys while it is off (or Shift is held),
// digits while it is on. The names of the digit keys do not depend on it.
TEST_F(X11HookTest, KeypadKeysFollowNumLockAsUnderWindows) {
  ASSERT_EQ(testing::Modifiers().locked & testing::kNumLockMask, 0u) << "Num Lock starts off";
  const struct {
    const char* key;
    uint32_t off, on;
  } keys[] = {
      {"KP0", 0x2D, 0x60}, {"KP1", 0x23, 0x61}, {"KP2", 0x28, 0x62}, {"KP3", 0x22, 0x63},
      {"KP4", 0x25, 0x64}, {"KP5", 0x0C, 0x65}, {"KP6", 0x27, 0x66}, {"KP7", 0x24, 0x67},
      {"KP8", 0x26, 0x68}, {"KP9", 0x21, 0x69}, {"KPDL", 0x2E, 0x6E}, {"KPMU", 0x6A, 0x6A},
      {"KPEN", 0x0D, 0x0D},
  };
  for (bool numLock : {false, true}) {
    const std::string names = VkCodeToSymbol(0x61) + VkCodeToSymbol(0x69) + VkCodeToSymbol(0x6E);
    EXPECT_EQ(names, "19.") << "Num Lock " << numLock;
    EXPECT_EQ(VkCodeToSymbol(0x23), "VK(0x23)") << "Num Lock " << numLock;
    for (const auto& k : keys) {
      testing::TapKeyAt(k.key);
      const uint32_t vk = numLock ? k.on : k.off;
      EXPECT_EQ(UntilMarker(), (std::vector<Event>{{vk, 256}, {vk, 257}}))
          << k.key << " with Num Lock " << numLock;
    }
    if (!numLock) testing::TapKeyAt("NMLK");
    UntilMarker();
  }
  // Shift turns the digit back into its navigation key while it is held.
  testing::Run("xdotool keydown shift");
  testing::TapKeyAt("KP1");
  testing::Run("xdotool keyup shift");
  EXPECT_EQ(UntilMarker(), (std::vector<Event>{{160, 256}, {0x23, 256}, {0x23, 257}, {160, 257}}));
  testing::TapKeyAt("NMLK");
  UntilMarker();
  EXPECT_EQ(testing::Modifiers().locked & testing::kNumLockMask, 0u);
}

// Under a layout with AltGr (German), the right Alt key comes as Left Ctrl + Right Alt, as
// Windows reports it, and the keys pressed with it are plain keys that can be bound.
TEST_F(X11HookTest, AltGrComesAsLeftCtrlAndRightAltWithPlainKeys) {
  ASSERT_EQ(testing::Run("setxkbmap de"), 0);
  std::this_thread::sleep_for(200ms);  // the hook rebuilds its tables on the map change
  testing::PressKeyAt("RALT", true);
  testing::TapKeyAt("AD01");  // AltGr+Q: @
  testing::PressKeyAt("RALT", false);
  const auto withAltGr = UntilMarker();
  // xdotool as the user would: AltGr by its keysym.
  testing::Run("xdotool keydown ISO_Level3_Shift key q keyup ISO_Level3_Shift");
  const auto viaXdotool = UntilMarker();
  // A Left Alt combination stays a system key, which is not queued.
  testing::Run("xdotool keydown alt key q keyup alt");
  const auto withAlt = UntilMarker();
  testing::Run("setxkbmap us");
  const std::vector<Event> altGrQ = {{162, 256}, {165, 256}, {0x51, 256},
                                     {0x51, 257}, {165, 257}, {162, 257}};
  EXPECT_EQ(withAltGr, altGrQ);
  EXPECT_EQ(viaXdotool, altGrQ);
  EXPECT_EQ(withAlt, std::vector<Event>{});
}

// What the program types comes back as VK_PACKET key-downs, as under Windows, so a binding key
// in a transcription cannot start or stop a recording; the Enter presses stay Enter. Keys the
// user presses, injected through XTest as xdotool does, still arrive as themselves.
TEST_F(X11HookTest, TypedTextComesBackAsPacketKeysAndUserKeysAsThemselves) {
  testing::TypingTarget target("quendle packet target", "/dev/null");
  ASSERT_TRUE(target.started());
  ASSERT_TRUE(testing::WaitForForeground("quendle packet target", 5s));
  Drain();
  const std::vector<Event> packets = {{13, 256}, {13, 257}, {231, 256}, {231, 256}, {231, 256},
                                      {231, 256}, {231, 256}, {13, 256}, {13, 257}};
  // Shift for the capital, a binding-like digit, a character without a key of its own.
  SendMessage("Hi 8\xC3\xA9");
  // The user's keys, injected through XTest as xdotool would, without its pauses.
  testing::TapKeyAt("AE08");
  testing::PressKeyAt("LFSH", true);
  testing::TapKeyAt("AC06");
  testing::PressKeyAt("LFSH", false);
  std::vector<Event> want = packets;
  want.insert(want.end(), {{0x38, 256}, {0x38, 257}, {160, 256}, {0x48, 256}, {0x48, 257},
                           {160, 257}});
  EXPECT_EQ(UntilMarker(), want);

  // The same under Caps Lock (Shift then goes with the lower-case letters) and with the user
  // holding Shift (the lower-case letters then come from spare keycodes).
  testing::TapKeyAt("CAPS");
  UntilMarker();
  SendMessage("Hi 8\xC3\xA9");
  EXPECT_EQ(UntilMarker(), packets);
  testing::TapKeyAt("CAPS");
  UntilMarker();
  testing::PressKeyAt("LFSH", true);
  SendMessage("Hi 8\xC3\xA9");
  testing::PressKeyAt("LFSH", false);
  want = packets;
  want.insert(want.begin(), {160, 256});
  want.push_back({160, 257});
  EXPECT_EQ(UntilMarker(), want);
}

}  // namespace
}  // namespace quendle::keyboard
