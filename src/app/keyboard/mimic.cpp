#include "app/keyboard/mimic.h"

#include <chrono>
#include <thread>

#include "app/keyboard/chat_text.h"
#include "app/keyboard/syscalls.h"
#include "app/keyboard/utf16.h"
#include "base/console.h"

namespace quendle::keyboard {
namespace {

using namespace std::chrono_literals;

constexpr auto kEnterPause = 10ms;
constexpr auto kUnitPause = 200us;

// The pauses are minimums: a sleep may wake early (signals, clock granularity), so check the
// monotonic clock and sleep again until the full time has passed.
void PauseAtLeast(std::chrono::nanoseconds pause) {
  const auto deadline = std::chrono::steady_clock::now() + pause;
  for (auto now = std::chrono::steady_clock::now(); now < deadline;
       now = std::chrono::steady_clock::now()) {
    std::this_thread::sleep_for(deadline - now);
  }
}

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
  const ChatText chat = ToChatText(msg);
  if (chat.cut > 0) {
    base::LogLine("the message is longer than one chat message: typing its first " +
                  std::to_string(kMaxChatCharacters) + " characters, leaving out the last " +
                  std::to_string(chat.cut));
  }
  PressScanCode(RETURN);
  PauseAtLeast(kEnterPause);
  for (char16_t unit : Utf8ToUtf16(chat.text)) {
    SendInputUnicode(static_cast<uint16_t>(unit));
    PauseAtLeast(kUnitPause);
  }
  PressScanCode(RETURN);
  PauseAtLeast(kEnterPause);
}

}  // namespace quendle::keyboard
