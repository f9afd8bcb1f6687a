#include "app/keyboard/syscalls_x11_typed_keys.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>

namespace quendle::keyboard::x11 {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kForgetAfter = std::chrono::seconds(2);
// How many of the oldest expectations an event may match: one character's events and a few
// more, so that a key the user injects through XTest meanwhile is hardly ever taken for ours.
constexpr size_t kMatchWindow = 8;

struct Expected {
  unsigned keycode;
  bool down;
  TypedAs as;
  Clock::time_point at;
};

std::atomic<bool> listening{false};
std::mutex typedKeysMutex;  // guards typedKeys
std::deque<Expected> typedKeys;

void ForgetOld(Clock::time_point now) {
  while (!typedKeys.empty() && now - typedKeys.front().at > kForgetAfter) typedKeys.pop_front();
}

}  // namespace

void ExpectTyped(unsigned keycode, bool down, TypedAs as) {
  if (!listening.load(std::memory_order_acquire)) return;
  const auto now = Clock::now();
  std::lock_guard lock(typedKeysMutex);
  ForgetOld(now);
  typedKeys.push_back({keycode, down, as, now});
}

std::optional<TypedAs> TakeTyped(unsigned keycode, bool down) {
  std::lock_guard lock(typedKeysMutex);
  ForgetOld(Clock::now());
  const size_t window = std::min(typedKeys.size(), kMatchWindow);
  for (size_t i = 0; i < window; ++i) {
    if (typedKeys[i].keycode != keycode || typedKeys[i].down != down) continue;
    // Older expectations whose events never came (the server drops a press of a key that is
    // already down) are passed: events come back in the order they were injected.
    const TypedAs as = typedKeys[i].as;
    typedKeys.erase(typedKeys.begin(), typedKeys.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return as;
  }
  return std::nullopt;
}

void SetTypedKeysListening(bool on) {
  listening.store(on, std::memory_order_release);
  if (!on) {
    std::lock_guard lock(typedKeysMutex);
    typedKeys.clear();
  }
}

}  // namespace quendle::keyboard::x11
