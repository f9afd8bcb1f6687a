// The keyboard layer on the real user32: the hook task feeds InputChan, keys are named by the
// active layout, and the chat typing comes back through the hook as the system reports it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/keyboard/layout.h"
#include "app/keyboard/listener.h"
#include "app/keyboard/mimic.h"
#include "app/keyboard/syscalls.h"
#include "hook_thread.h"
#include "support/channel_take.h"
#include "test_window_win32.h"

namespace quendle::windows_test {
namespace {

namespace sys = keyboard::syscalls;
using keyboard::Input;
using keyboard::InputChan;

constexpr uint16_t kMarker = 0x87;  // F24: no keyboard has it, nothing reacts to it

std::optional<Input> NextInput(std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
  return support::TakeWithin(InputChan(), timeout);
}

void Inject(uint16_t vk, uint32_t flags) {
  sys::INPUT input{};
  input.type = sys::INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = flags;
  ASSERT_EQ(sys::SendInput(1, &input, static_cast<int32_t>(sizeof input)), 1u);
}

void Tap(uint16_t vk) {
  Inject(vk, 0);
  Inject(vk, sys::KEYEVENTF_KEYUP);
}

using Event = std::pair<uint32_t, uintptr_t>;  // VkCode, State

// Everything queued before the marker's key-up.
std::vector<Event> InputsUntilMarker() {
  Tap(kMarker);
  std::vector<Event> inputs;
  while (std::optional<Input> input = NextInput()) {
    if (input->VkCode == kMarker) {
      if (input->State == sys::WM_KEYUP) return inputs;
      continue;
    }
    inputs.emplace_back(input->VkCode, input->State);
  }
  ADD_FAILURE() << "the marker key never came back through the hook";
  return inputs;
}

class KeyboardOnUser32 : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<TestWindow>(u"Quendle keyboard test");
    window_->BringToFront();
    hookThread_ = std::make_unique<HookThread>([] { keyboard::RegisterCallback(); });
    // RegisterCallback does not say when the hook is in place: tap the marker until it shows.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool installed = false;
    while (!installed && std::chrono::steady_clock::now() < deadline) {
      Tap(kMarker);
      installed = NextInput(std::chrono::milliseconds(50)).has_value();
    }
    ASSERT_TRUE(installed) << "no key event arrived through the hook";
    while (NextInput(std::chrono::milliseconds(100))) {
    }
  }
  void TearDown() override {
    hookThread_.reset();
    window_.reset();
  }

  std::unique_ptr<TestWindow> window_;
  std::unique_ptr<HookThread> hookThread_;
};

TEST_F(KeyboardOnUser32, PlainKeysAreQueuedAndAltCombinationsAreNot) {
  Inject(160, 0);  // Left Shift
  Tap(65);
  Inject(160, sys::KEYEVENTF_KEYUP);
  EXPECT_EQ(InputsUntilMarker(), (std::vector<Event>{{160, 256}, {65, 256}, {65, 257}, {160, 257}}));

  for (uint16_t alt : {uint16_t{164}, uint16_t{165}}) {
    SCOPED_TRACE(alt);
    Inject(alt, 0);
    Tap(65);
    Inject(alt, sys::KEYEVENTF_KEYUP);
    // Neither the Alt key going down nor A pressed with it is queued. Only the Alt key's own
    // release may be reported as a plain key-up, which Windows does in some cases.
    for (const Event& event : InputsUntilMarker()) EXPECT_EQ(event, Event(alt, 257));
  }
}

TEST_F(KeyboardOnUser32, ChatTypingComesBackThroughTheHook) {
  ASSERT_TRUE(window_->BringToFront());
  keyboard::SendMessage("hi\U0001F600");
  std::vector<Event> inputs = InputsUntilMarker();
  ASSERT_EQ(inputs.size(), 8u);
  // Windows names the scan-code Enter virtual-key 13; Wine leaves it at 0.
  const uint32_t enter = RunningUnderWine() && inputs[0].first == 0 ? 0 : 13;
  const std::vector<Event> expected = {
      {enter, 256}, {enter, 257},                            // Enter
      {231, 256},   {231, 256},   {231, 256}, {231, 256},    // h, i, the emoji's two units
      {enter, 256}, {enter, 257}};                           // Enter
  EXPECT_EQ(inputs, expected);

  // The hook passed every keystroke on: the focused window gets the message as typed, Enter
  // as a carriage return. Wine gives the scan-code Enter no character; Windows does.
  const std::u16string expectedText = RunningUnderWine() ? u"hi\U0001F600" : u"\rhi\U0001F600\r";
  std::u16string typed;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while ((typed = window_->TypedText()).size() < expectedText.size() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // nothing more arrives
  typed = window_->TypedText();
  if (RunningUnderWine() && typed == u"\rhi\U0001F600\r") typed = expectedText;  // fixed Wine
  EXPECT_EQ(typed, expectedText);
}

}  // namespace
}  // namespace quendle::windows_test
