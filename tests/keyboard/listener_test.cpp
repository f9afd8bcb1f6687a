#include "app/keyboard/listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/keyboard/syscalls_fake.h"
#include "support/channel_take.h"

namespace quendle::keyboard {
namespace {

using namespace std::chrono_literals;
using syscalls::WM_KEYDOWN;
using syscalls::WM_KEYUP;
using syscalls::WM_SYSKEYDOWN;
using syscalls::WM_SYSKEYUP;

void Drain() { support::DrainQueued(InputChan()); }

std::vector<Input> Take(size_t n) {
  std::vector<Input> got;
  for (size_t i = 0; i < n; ++i) got.push_back(InputChan().Receive());
  return got;
}

class ListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    Drain();
  }
  void TearDown() override {
    fake::Reset();
    Drain();
  }
};

TEST_F(ListenerTest, HookProcedureQueuesOnlyPlainKeyMessagesAndAlwaysPassesOn) {
  const struct {
    int32_t nCode;
    uintptr_t wParam;
    bool queued;
  } cases[] = {
      {0, WM_KEYDOWN, true},     {0, WM_KEYUP, true},       {3, WM_KEYDOWN, true},
      {0, WM_SYSKEYDOWN, false}, {0, WM_SYSKEYUP, false},   {-1, WM_KEYDOWN, false},
      {-1, WM_KEYUP, false},     {0, 0x0102, false},
  };
  fake::SetNextHookResult(42);
  for (const auto& c : cases) {
    syscalls::KBDLLHOOKSTRUCT info{0x41, 30, 0, 1234, 0};
    const auto lParam = reinterpret_cast<syscalls::LPARAM>(&info);
    EXPECT_EQ(keyboardCallback(c.nCode, c.wParam, lParam), 42);
    const auto next = fake::NextHookCalls();
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.back().hhk, 0u);
    EXPECT_EQ(next.back().nCode, c.nCode);
    EXPECT_EQ(next.back().wParam, c.wParam);
    EXPECT_EQ(next.back().lParam, lParam);

    const std::optional<Input> got = support::TakeQueued(InputChan());
    EXPECT_EQ(got.has_value(), c.queued) << c.nCode << " " << c.wParam;
    if (got) {
      EXPECT_EQ(got->VkCode, 0x41u);
      EXPECT_EQ(got->State, c.wParam);
    }
  }
  EXPECT_EQ(fake::NextHookCalls().size(), std::size(cases));
}

TEST_F(ListenerTest, MessageLoopDeliversEventsInOrderAndRemovesHookOnQuit) {
  fake::SetHookResult(77);
  ::testing::internal::CaptureStderr();
  std::promise<uint32_t> threadId;
  std::thread hook([&] {
    threadId.set_value(syscalls::GetCurrentThreadId());
    RegisterCallback();
  });
  const uint32_t id = threadId.get_future().get();

  // Shift then A, released in reverse; an Alt combination in between queues nothing.
  fake::InjectKey(WM_KEYDOWN, 160);
  fake::InjectKey(WM_SYSKEYDOWN, 164);
  fake::InjectKey(WM_SYSKEYDOWN, 0x41);
  fake::InjectKey(WM_SYSKEYUP, 0x41);
  fake::InjectKey(WM_SYSKEYUP, 164);
  fake::InjectKey(WM_KEYDOWN, 0x41);
  fake::InjectKey(WM_KEYDOWN, 0x41);  // repeat
  fake::InjectKey(WM_KEYUP, 0x41);
  fake::InjectKey(WM_KEYUP, 160);
  const auto got = Take(5);
  const std::vector<std::pair<uint32_t, uintptr_t>> want = {
      {160, 256}, {65, 256}, {65, 256}, {65, 257}, {160, 257}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].VkCode, want[i].first) << i;
    EXPECT_EQ(got[i].State, want[i].second) << i;
  }

  ASSERT_TRUE(syscalls::PostThreadMessageW(id, syscalls::WM_QUIT, 0, 0));
  hook.join();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "an installed hook logs nothing";
  EXPECT_EQ(InputChan().Size(), 0u);
  EXPECT_EQ(fake::NextHookCalls().size(), 9u);  // every event passed on

  const auto calls = fake::HookCalls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front().name, "SetWindowsHookExW");
  EXPECT_EQ(calls.front().idHook, 13);
  EXPECT_EQ(calls.front().hmod, 0u);
  EXPECT_EQ(calls.front().threadId, 0u);
  EXPECT_EQ(calls.back().name, "UnhookWindowsHookEx");
  EXPECT_EQ(calls.back().hook, 77u);
  for (const auto& call : calls) {
    EXPECT_EQ(call.thread, calls.front().thread) << call.name;  // one OS thread throughout
    if (call.name == "GetMessageW") {
      EXPECT_TRUE(call.msgNonNull);
    }
  }
}

TEST_F(ListenerTest, FailureEndsLoopAndRefusedHookIsStillRemovedWithZero) {
  fake::SetHookResult(0);
  std::vector<std::string> reported;
  ::testing::internal::CaptureStderr();
  std::thread hook([&reported] {
    RegisterCallback([&reported](const std::string& text) { reported.push_back(text); });
  });
  fake::InjectKey(WM_KEYDOWN, 0x41);  // no hook installed: never reported
  fake::InjectFailure();
  hook.join();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(InputChan().Size(), 0u);
  // One log line and one report for the window, with the same text.
  const std::string text = "failed to install the keyboard hook: push-to-talk will not see any key";
  ASSERT_GT(log.size(), 20u);
  EXPECT_EQ(log.substr(20), text + "\n");
  EXPECT_EQ(reported, std::vector<std::string>{text});
  const auto calls = fake::HookCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().name, "UnhookWindowsHookEx");
  EXPECT_EQ(calls.back().hook, 0u);
}

TEST_F(ListenerTest, FullQueueMakesTheHookWaitForTheConsumer) {
  std::thread hook([] { RegisterCallback(); });
  for (uint32_t i = 0; i < kInputChanCapacity + 1; ++i) fake::InjectKey(WM_KEYDOWN, i % 200);
  // The hook thread queues 10000 events and then waits at the next one.
  while (InputChan().Size() < kInputChanCapacity) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(InputChan().Size(), kInputChanCapacity);
  EXPECT_EQ(fake::NextHookCalls().size(), kInputChanCapacity);  // the last is still waiting

  const auto got = Take(kInputChanCapacity + 1);
  for (uint32_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].VkCode, i % 200) << i;
  syscalls::PostThreadMessageW(0, syscalls::WM_QUIT, 0, 0);
  hook.join();
  EXPECT_EQ(fake::NextHookCalls().size(), kInputChanCapacity + 1);
}

}  // namespace
}  // namespace quendle::keyboard
