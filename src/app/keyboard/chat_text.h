// What a transcript may type into a game's chat: text only, and no more than one chat message
// holds. A transcript comes from a service over the network, so it is not trusted to be plain
// words: a control character typed through SendInput is a key press (Return sends the message
// early, Escape or Backspace reach the game), and a bidirectional override reorders what the
// other players read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quendle::keyboard {

// About 60 s of fast speech (200 words a minute, six characters a word with its blank) with
// room to spare; typed in about a second.
inline constexpr size_t kMaxChatCharacters = 1500;

struct ChatText {
  std::string text;  // UTF-8, at most kMaxChatCharacters code points
  size_t cut = 0;    // code points left out at the end to keep within the limit
};

// Line breaks (CR LF as one) and tabs become blanks; every other display control is dropped
// (C0, DEL, C1, U+202A-U+202E, U+2066-U+2069); bytes that are not UTF-8 become U+FFFD. Then
// the text is cut after kMaxChatCharacters code points.
ChatText ToChatText(std::string_view transcript);

}  // namespace quendle::keyboard
