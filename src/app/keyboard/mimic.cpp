#include "app/keyboard/mimic.h"

#include <chrono>
#include <string>

#include "app/keyboard/chat_text.h"
#include "app/keyboard/pause.h"
#include "app/keyboard/syscalls.h"
#include "app/keyboard/utf16.h"
#include "base/console.h"

namespace quendle::keyboard {
namespace {

using namespace std::chrono_literals;

constexpr auto kEnterPause = 10ms;
constexpr auto kUnitPause = 200us;

// One keyboard record per call: keystrokes of the user may fall between the typed ones.
// Returns the number of records not inserted (0 or 1): the system refuses input meant for a
// window of higher rights (a game running as administrator) without any other sign.
size_t Send(uint16_t scan, uint32_t flags) {
  syscalls::INPUT input{};
  input.type = syscalls::INPUT_KEYBOARD;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  return syscalls::SendInput(1, &input, static_cast<int32_t>(sizeof(syscalls::INPUT))) == 1 ? 0
                                                                                           : 1;
}

}  // namespace

size_t PressScanCode(uint16_t sc) {
  return Send(sc, syscalls::KEYEVENTF_SCANCODE) +
         Send(sc, syscalls::KEYEVENTF_SCANCODE | syscalls::KEYEVENTF_KEYUP);
}

size_t SendInputUnicode(uint16_t unit) { return Send(unit, syscalls::KEYEVENTF_UNICODE); }

Typed SendMessage(std::string_view msg) {
  const ChatText chat = ToChatText(msg);
  if (chat.cut > 0) {
    base::LogLine("the message is longer than one chat message: typing its first " +
                  std::to_string(kMaxChatCharacters) + " characters, leaving out the last " +
                  std::to_string(chat.cut));
  }
  // The pauses are minimums, and as short as the system allows beyond that.
  TypingPauses pauses;
  // The typing goes on to the end with all its pauses even when records are refused.
  const std::u16string units = Utf8ToUtf16(chat.text);
  Typed typed{units.size() + 4, 0};
  typed.refused += PressScanCode(RETURN);
  pauses.AtLeast(kEnterPause);
  for (char16_t unit : units) {
    typed.refused += SendInputUnicode(static_cast<uint16_t>(unit));
    pauses.AtLeast(kUnitPause);
  }
  typed.refused += PressScanCode(RETURN);
  pauses.AtLeast(kEnterPause);
  return typed;
}

}  // namespace quendle::keyboard
