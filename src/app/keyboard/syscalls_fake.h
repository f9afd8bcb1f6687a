// Control of the scripted desktop that syscalls_fake.cpp puts behind the keyboard seam: tests
// set titles, key texts and call results, script the hook thread's message queue, and read back
// every SendInput record with the time it was sent. All functions are thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "app/keyboard/syscalls.h"

namespace quendle::keyboard::fake {

// Back to an empty desktop: no hook, no windows, no key texts, SendInput inserts everything.
void Reset();

// --- Hook and message loop --------------------------------------------------------------
// What SetWindowsHookExW returns (default 1; 0 means the system refused the hook).
void SetHookResult(syscalls::HHOOK hook);
// What CallNextHookEx returns (default 0).
void SetNextHookResult(syscalls::LRESULT result);
// Whether CallNextHookEx calls are recorded (default true; benchmarks turn it off).
void SetRecordNextHookCalls(bool record);

// Queues one key event for the hook thread: its GetMessageW calls the installed hook procedure
// with nCode 0, `message` and a KBDLLHOOKSTRUCT holding `vkCode`. Without a hook it is dropped,
// as the real system would never report it.
void InjectKey(uint32_t message, uint32_t vkCode);
// Queues a GetMessageW failure (-1).
void InjectFailure();

struct HookCall {
  std::string name;  // "SetWindowsHookExW", "GetMessageW", "UnhookWindowsHookEx"
  std::thread::id thread;
  int32_t idHook = 0;      // SetWindowsHookExW
  uintptr_t hmod = 0;      // SetWindowsHookExW
  uint32_t threadId = 0;   // SetWindowsHookExW
  syscalls::HHOOK hook = 0;  // UnhookWindowsHookEx
  bool msgNonNull = false;   // GetMessageW: a message record was passed
};
std::vector<HookCall> HookCalls();

struct NextHookCall {
  syscalls::HHOOK hhk;
  int32_t nCode;
  syscalls::WPARAM wParam;
  syscalls::LPARAM lParam;
};
std::vector<NextHookCall> NextHookCalls();

// --- Layout and key names ---------------------------------------------------------------
void SetKeyboardLayout(syscalls::HKL layout);
// GetKeyboardState's result and the state it writes on success.
void SetKeyboardState(bool ok, const std::vector<uint8_t>& state = {});
// MapVirtualKeyExW(vk, 0, ...) result.
void SetScanCode(uint32_t vkCode, uint32_t scanCode);
// ToUnicodeEx for `vkCode`: writes `text` (cut to the buffer) and returns `count`.
void SetKeyText(uint32_t vkCode, std::u16string text, int32_t count);

struct TranslateCall {
  uint32_t vkCode;
  uint32_t scanCode;
  int32_t cchBuff;
  uint32_t flags;
  syscalls::HKL layout;
  std::vector<uint8_t> keyState;
};
std::vector<TranslateCall> TranslateCalls();

// --- Synthetic input --------------------------------------------------------------------
struct SentInput {
  uint32_t cInputs;
  int32_t cbSize;
  syscalls::INPUT input;  // the first record
  std::chrono::steady_clock::time_point at;
};
std::vector<SentInput> SentInputs();
// What SendInput returns (default: the count it was given).
void SetSendInputBlocked(bool blocked);

// --- Foreground window ------------------------------------------------------------------
void SetForegroundWindow(syscalls::HWND hwnd, std::u16string title);

}  // namespace quendle::keyboard::fake
