// Helpers for the tests that run against a real X desktop (under scripts/with-desktop.sh).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace quendle::keyboard::testing {

// True when DISPLAY names an X server that answers.
bool HaveDisplay();

// Presses or releases the key at an XKB position ("RTSH", "KPEN", ...) through XTest.
bool PressKeyAt(const std::string& keyName, bool down);
void TapKeyAt(const std::string& keyName);

// The core keyboard's modifiers: those of held keys (base) and those locked. The masks are
// X's (X.h cannot be included beside GoogleTest: it defines None).
inline constexpr unsigned kShiftMask = 1u << 0, kLockMask = 1u << 1, kControlMask = 1u << 2;
inline constexpr unsigned kNumLockMask = 1u << 4;  // Mod2 in the usual mappings
struct ModifierState {
  unsigned base = 0, locked = 0;
};
ModifierState Modifiers();

// Runs a shell command (xdotool, setxkbmap); returns its exit status.
int Run(const std::string& command);

// The typing target window (tests/support/typing_target), started with a title and an output
// file, and ended when this object goes.
class TypingTarget {
 public:
  TypingTarget(const std::string& title, const std::string& outputPath);
  ~TypingTarget();
  TypingTarget(const TypingTarget&) = delete;
  TypingTarget& operator=(const TypingTarget&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// The foreground window's title through the seam, as UTF-8.
std::string ForegroundTitle();
// Waits until the foreground window carries `title` and has the input focus; false after
// `timeout`.
bool WaitForForeground(const std::string& title, std::chrono::milliseconds timeout);
std::string ReadFile(const std::string& path);

}  // namespace quendle::keyboard::testing
