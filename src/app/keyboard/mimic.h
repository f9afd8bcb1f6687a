// Chat typing: Enter, the text as Unicode key-downs, Enter, through SendInput.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/keyboard/syscalls.h"

// windows.h defines SendMessage as a macro (SendMessageW), which would rename the function
// below in that file only and fail at link time: include windows.h, #undef SendMessage, then
// this header.
#ifdef SendMessage
#error "windows.h's SendMessage macro is defined: #undef SendMessage before including mimic.h"
#endif

namespace quendle::keyboard {

inline constexpr uint16_t RETURN = syscalls::kEnterScanCode;

// How many SendInput records one message took, and how many of them the system refused.
struct Typed {
  size_t sent = 0;
  size_t refused = 0;
};

// Types Enter, msg (UTF-8) as chat text (see chat_text.h: text only, at most one chat
// message; a cut is logged), Enter into the window with the keyboard focus; returns when done.
Typed SendMessage(std::string_view msg);
// Each returns how many of its records the system refused.
size_t PressScanCode(uint16_t sc);
size_t SendInputUnicode(uint16_t unit);

}  // namespace quendle::keyboard
