#include "app/keyboard/chat_text.h"

#include "app/keyboard/utf16.h"
#include "base/escape.h"
#include "base/utf8.h"

namespace quendle::keyboard {
namespace {

bool IsLineBreakOrTab(char32_t cp) {
  return cp == '\t' || cp == '\n' || cp == '\v' || cp == '\f' || cp == '\r' || cp == 0x85 ||
         cp == 0x2028 || cp == 0x2029;
}

}  // namespace

ChatText ToChatText(std::string_view transcript) {
  ChatText chat;
  size_t kept = 0;
  for (size_t i = 0; i < transcript.size();) {
    char32_t cp = 0;
    size_t len = base::DecodeUtf8(transcript, i, cp);
    if (len == 0) {
      cp = kReplacementChar;
      len = 1;
    } else if (cp == '\r' && i + 1 < transcript.size() && transcript[i + 1] == '\n') {
      len = 2;  // CR LF is one line break
    }
    i += len;
    if (IsLineBreakOrTab(cp)) {
      cp = ' ';
    } else if (base::IsDisplayControl(cp)) {
      continue;
    }
    if (kept == kMaxChatCharacters) {
      ++chat.cut;
      continue;
    }
    AppendUtf8(chat.text, cp);
    ++kept;
  }
  return chat;
}

}  // namespace quendle::keyboard
