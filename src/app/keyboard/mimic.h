// Chat typing: Enter, the text as Unicode key-downs, Enter, through SendInput.
#pragma once

#include <cstdint>
#include <string_view>

namespace quendle::keyboard {

inline constexpr uint16_t RETURN = 28;  // scan code of the main Enter key

// Types Enter, msg (UTF-8) as chat text (see chat_text.h: text only, at most one chat
// message; a cut is logged), Enter into the window with the keyboard focus; returns when done.
void SendMessage(std::string_view msg);
void PressScanCode(uint16_t sc);
void SendInputUnicode(uint16_t unit);

}  // namespace quendle::keyboard
