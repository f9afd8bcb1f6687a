#include "app/keyboard/mimic.h"

#include <chrono>

#include "app/keyboard/pause.h"
#include "app/keyboard/syscalls.h"
#include "app/keyboard/utf16.h"

namespace quendle::keyboard {
namespace {

using namespace std::chrono_literals;

constexpr auto kEnterPause = 10ms;
constexpr auto kUnitPause = 200us;

// One keyboard record per call: keystrokes of the user may fall between the typed ones.
void Send(uint16_t scan, uint32_t flags) {
  syscalls::INPUT input{};
  input.type = syscalls::INPUT_KEYBOARD;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  // Whether the system inserted the record is not looked at: the typing goes on regardless.
  syscalls::SendInput(1, &input, static_cast<int32_t>(sizeof(syscalls::INPUT)));
}

}  // namespace

void PressScanCode(uint16_t sc) {
  Send(sc, syscalls::KEYEVENTF_SCANCODE);
  Send(sc, syscalls::KEYEVENTF_SCANCODE | syscalls::KEYEVENTF_KEYUP);
}

void SendInputUnicode(uint16_t unit) { Send(unit, syscalls::KEYEVENTF_UNICODE); }

void SendMessage(std::string_view msg) {
  // The pauses are minimums, and as short as the system allows beyond that.
  TypingPauses pauses;
  PressScanCode(RETURN);
  pauses.AtLeast(kEnterPause);
  for (char16_t unit : Utf8ToUtf16(msg)) {
    SendInputUnicode(static_cast<uint16_t>(unit));
    pauses.AtLeast(kUnitPause);
  }
  PressScanCode(RETURN);
  pauses.AtLeast(kEnterPause);
}

}  // namespace quendle::keyboard
