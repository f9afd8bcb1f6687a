#include "app/keyboard/chat_text.h"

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
  bool afterCr = false;
  // Bytes that are not UTF-8 come as U+FFFD and are typed as such.
  base::ForEachUtf8(transcript, [&](std::string_view, char32_t cp, bool) {
    const bool crlf = afterCr && cp == '\n';  // CR LF is one line break
    afterCr = cp == '\r';
    if (crlf) return;
    if (IsLineBreakOrTab(cp)) {
      cp = ' ';
    } else if (base::IsDisplayControl(cp)) {
      return;
    }
    if (kept == kMaxChatCharacters) {
      ++chat.cut;
      return;
    }
    base::AppendUtf8(chat.text, cp);
    ++kept;
  });
  return chat;
}

}  // namespace quendle::keyboard
