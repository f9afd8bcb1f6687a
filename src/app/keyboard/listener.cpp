#include "app/keyboard/listener.h"

#include "base/console.h"

namespace quendle::keyboard {

using syscalls::LPARAM;
using syscalls::LRESULT;
using syscalls::WPARAM;

base::SpscChannel<Input>& InputChan() {
  // Never destroyed: the hook and the input handler may still wait on it while the process
  // exits, and destroying a condition variable that a thread waits on blocks for ever.
  static auto* chan = new base::SpscChannel<Input>(kInputChanCapacity);
  return *chan;
}

namespace {
// Creates the queue while the program loads, before any task runs, so the hook procedure never
// allocates.
[[maybe_unused]] const auto& inputChanAtLoad = InputChan();
}  // namespace

// Runs on the hook thread for every key of the desktop while keyboard input waits on it: it
// reads one field, queues one event and passes the event on; it waits only on a full queue.
LRESULT keyboardCallback(int32_t nCode, WPARAM wParam, LPARAM lParam) {
  if (nCode >= 0 && (wParam == syscalls::WM_KEYDOWN || wParam == syscalls::WM_KEYUP)) {
    const auto* info = reinterpret_cast<const syscalls::KBDLLHOOKSTRUCT*>(lParam);
    InputChan().Send(Input{info->VkCode, wParam});
  }
  return syscalls::CallNextHookEx(0, nCode, wParam, lParam);
}

namespace {

// Removes the hook on every way out of the message loop.
class HookRemoval {
 public:
  explicit HookRemoval(syscalls::HHOOK hook) : hook_(hook) {}
  HookRemoval(const HookRemoval&) = delete;
  HookRemoval& operator=(const HookRemoval&) = delete;
  ~HookRemoval() { syscalls::UnhookWindowsHookEx(hook_); }

 private:
  syscalls::HHOOK hook_;
};

}  // namespace

void RegisterCallback(const std::function<void(const std::string&)>& onRefused) {
  const syscalls::HHOOK keyboardHook =
      syscalls::SetWindowsHookExW(syscalls::WH_KEYBOARD_LL, &keyboardCallback, 0, 0);
  HookRemoval removal(keyboardHook);
  // A refused hook leaves push-to-talk without any key: say so once. The loop still runs, as
  // it would with the hook, only no key events arrive.
  if (keyboardHook == 0) {
    base::LogLine(kHookRefusedText);
    if (onRefused) onRefused(kHookRefusedText);
  }

  // The loop only gives the system the chance to call the hook procedure; the messages
  // themselves are neither translated nor dispatched.
  syscalls::MSG msg{};
  for (;;) {
    const int32_t result = syscalls::GetMessageW(&msg, 0, 0, 0);
    if (result == 0 || result == -1) break;
  }
}

}  // namespace quendle::keyboard
