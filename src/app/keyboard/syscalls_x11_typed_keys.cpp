#include "app/keyboard/syscalls_x11_typed_keys.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>

namespace quendle::keyboard::x11 {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kForgetAfter = std::chrono::seconds(2);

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
  if (typedKeys.empty()) return std::nullopt;
  const Expected& oldest = typedKeys.front();
  if (oldest.keycode != keycode || oldest.down != down) return std::nullopt;
  const TypedAs as = oldest.as;
  typedKeys.pop_front();
  return as;
}

void SetTypedKeysListening(bool on) {
  listening.store(on, std::memory_order_release);
  if (!on) {
    std::lock_guard lock(typedKeysMutex);
    typedKeys.clear();
  }
}

}  // namespace quendle::keyboard::x11
