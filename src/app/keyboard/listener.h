// The global keyboard hook: every key-down and key-up of the desktop becomes a key event in
// InputChan, and every event is passed on unchanged to the next hook.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/keyboard/syscalls.h"
#include "base/channel.h"

namespace quendle::keyboard {

// One key event: the virtual-key code, and the message that reported it (256 down, 257 up).
struct Input {
  uint32_t VkCode = 0;
  uintptr_t State = 0;
};

inline constexpr size_t kInputChanCapacity = 10000;

// The key-event queue: one producer (the hook procedure), one consumer (the input handler).
// Created before any task runs and never closed; a full queue makes the hook wait.
base::SpscChannel<Input>& InputChan();

// What the log (and the window, through `onRefused`) says when the system refuses the hook.
inline constexpr const char* kHookRefusedText =
    "failed to install the keyboard hook: push-to-talk will not see any key";

// Installs the hook, pumps the hook thread's message loop until it ends, removes the hook.
// Runs on the calling thread, which must stay the same OS thread throughout. A refused hook is
// logged and handed to `onRefused` (on this thread), and the loop runs all the same.
void RegisterCallback(const std::function<void(const std::string&)>& onRefused = {});

// The hook procedure: queues 256/257 events with nCode >= 0, then always calls the next hook.
syscalls::LRESULT keyboardCallback(int32_t nCode, syscalls::WPARAM wParam,
                                   syscalls::LPARAM lParam);

}  // namespace quendle::keyboard
