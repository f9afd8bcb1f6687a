// The real low-level keyboard hook: keys injected with SendInput reach a hook procedure
// installed through the seam, with the message codes and fields user32 reports.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "app/keyboard/syscalls.h"
#include "base/channel.h"
#include "hook_thread.h"
#include "support/channel_take.h"
#include "test_window_win32.h"

namespace quendle::windows_test {
namespace {

namespace sys = keyboard::syscalls;

struct Seen {
  uint32_t vkCode = 0;
  uint32_t scanCode = 0;
  sys::WPARAM message = 0;
};

// The hook procedure is a plain function, so what it sees goes through a global queue.
base::SpscChannel<Seen> seenChan(1000);

sys::LRESULT RecordingProc(int32_t nCode, sys::WPARAM wParam, sys::LPARAM lParam) {
  if (nCode >= 0) {
    const auto* info = reinterpret_cast<const sys::KBDLLHOOKSTRUCT*>(lParam);
    seenChan.Send(Seen{info->VkCode, info->ScanCode, wParam});
  }
  return sys::CallNextHookEx(0, nCode, wParam, lParam);
}

std::optional<Seen> NextSeen(std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
  return support::TakeWithin(seenChan, timeout);
}

void Drain() {
  while (NextSeen(std::chrono::milliseconds(100))) {
  }
}

// One keyboard record per SendInput call, as the chat typing sends them.
uint32_t Inject(uint16_t vk, uint16_t scan, uint32_t flags) {
  sys::INPUT input{};
  input.type = sys::INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  return sys::SendInput(1, &input, static_cast<int32_t>(sizeof input));
}

class SyscallsHook : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<TestWindow>(u"Quendle hook test");
    window_->BringToFront();  // keeps the injected keys away from other windows if it works
    hookThread_ = std::make_unique<HookThread>([this] {
      sys::HHOOK hook = sys::SetWindowsHookExW(sys::WH_KEYBOARD_LL, &RecordingProc, 0, 0);
      hook_ = hook;
      installed_ = true;
      sys::MSG msg{};
      while (sys::GetMessageW(&msg, 0, 0, 0) > 0) {
      }
      unhooked_ = sys::UnhookWindowsHookEx(hook);
    });
    while (!installed_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(hook_.load(), 0u) << "SetWindowsHookExW refused the low-level hook with hmod 0";
    Drain();
  }
  void TearDown() override {
    hookThread_.reset();
    window_.reset();
  }

  std::unique_ptr<TestWindow> window_;
  std::atomic<sys::HHOOK> hook_{0};
  std::atomic<bool> installed_{false};
  std::atomic<bool> unhooked_{false};
  std::unique_ptr<HookThread> hookThread_;
};

struct Expected {
  uint32_t vkCode;
  sys::WPARAM message;
};

struct KeySequenceCase {
  const char* name;
  std::vector<std::pair<uint16_t, uint32_t>> keys;  // virtual key, flags
  std::vector<Expected> expected;
};

TEST_F(SyscallsHook, InjectedVirtualKeysArriveInOrderWithTheirMessages) {
  constexpr uint16_t kLShift = 160, kLAlt = 164, kA = 65, kF24 = 0x87;
  constexpr uint32_t kUp = sys::KEYEVENTF_KEYUP;
  const KeySequenceCase cases[] = {
      {"shift then A, released in reverse",
       {{kLShift, 0}, {kA, 0}, {kA, kUp}, {kLShift, kUp}},
       {{kLShift, 256}, {kA, 256}, {kA, 257}, {kLShift, 257}}},
      {"a repeated key-down", {{kF24, 0}, {kF24, 0}, {kF24, kUp}},
       {{kF24, 256}, {kF24, 256}, {kF24, 257}}},
      // With an Alt key held, keys are system keys; the Alt key's own release is left out:
      // whether it reads as 257 or 261 depends on what was pressed with it.
      {"A with left Alt held", {{kLAlt, 0}, {kA, 0}, {kA, kUp}},
       {{kLAlt, 260}, {kA, 260}, {kA, 261}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto [vk, flags] : c.keys) EXPECT_EQ(Inject(vk, 0, flags), 1u);
    for (const Expected& want : c.expected) {
      std::optional<Seen> seen = NextSeen();
      ASSERT_TRUE(seen.has_value()) << "no event for virtual key " << want.vkCode;
      EXPECT_EQ(seen->vkCode, want.vkCode);
      EXPECT_EQ(seen->message, want.message);
    }
    Inject(kLAlt, 0, kUp);  // no stuck modifier for the next case, whatever happened
    Drain();
  }
}

TEST_F(SyscallsHook, ScanCodeEnterAndUnicodeUnitsComeBackAsTheyAreTyped) {
  constexpr uint32_t kScan = sys::KEYEVENTF_SCANCODE, kUp = sys::KEYEVENTF_KEYUP;
  ASSERT_EQ(Inject(0, 28, kScan), 1u);
  ASSERT_EQ(Inject(0, 28, kScan | kUp), 1u);
  ASSERT_EQ(Inject(0, u'h', sys::KEYEVENTF_UNICODE), 1u);
  ASSERT_EQ(Inject(0, 0xD83D, sys::KEYEVENTF_UNICODE), 1u);  // high surrogate of U+1F600

  // Windows names the scan-code Enter virtual-key 13; Wine leaves the virtual key at 0.
  auto isEnter = [](uint32_t vk) { return vk == 13 || (RunningUnderWine() && vk == 0); };
  for (sys::WPARAM message : {sys::WPARAM{256}, sys::WPARAM{257}}) {
    std::optional<Seen> enter = NextSeen();
    ASSERT_TRUE(enter.has_value());
    EXPECT_PRED1(isEnter, enter->vkCode);
    EXPECT_EQ(enter->scanCode, 28u);
    EXPECT_EQ(enter->message, message);
  }
  for (uint32_t unit : {uint32_t{u'h'}, uint32_t{0xD83D}}) {
    std::optional<Seen> packet = NextSeen();
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->vkCode, 231u);  // VK_PACKET: the unit travels in the scan code
    EXPECT_EQ(packet->scanCode, unit);
    EXPECT_EQ(packet->message, 256u);
  }
}

TEST_F(SyscallsHook, QuitMessageEndsTheLoopAndTheHookIsRemoved) {
  hookThread_->Stop();
  EXPECT_TRUE(unhooked_);
  // Nothing is reported any more once the hook is gone.
  ASSERT_EQ(Inject(0x87, 0, 0), 1u);
  ASSERT_EQ(Inject(0x87, 0, sys::KEYEVENTF_KEYUP), 1u);
  EXPECT_FALSE(NextSeen(std::chrono::milliseconds(300)).has_value());
}

}  // namespace
}  // namespace quendle::windows_test
