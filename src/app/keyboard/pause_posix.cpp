#include <thread>

#include "app/keyboard/pause.h"

namespace quendle::keyboard {

struct TypingPauses::Timer {};

TypingPauses::TypingPauses() = default;
TypingPauses::~TypingPauses() = default;

// A sleep may wake early (signals), so sleep again until the full time has passed.
void TypingPauses::AtLeast(std::chrono::nanoseconds pause) {
  const auto deadline = std::chrono::steady_clock::now() + pause;
  for (auto now = std::chrono::steady_clock::now(); now < deadline;
       now = std::chrono::steady_clock::now()) {
    std::this_thread::sleep_for(deadline - now);
  }
}

}  // namespace quendle::keyboard
