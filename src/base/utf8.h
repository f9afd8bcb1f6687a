// UTF-8 decoding and encoding shared by every layer that reads text from outside (typed text,
// the service's answer, console lines). Whatever cannot be decoded becomes U+FFFD where a text
// is kept, so a text is never lost or cut short because of one bad byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quendle::base {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes one sequence at s[i]; returns its length, or 0 when s[i] does not start a valid one
// (stray continuation byte, truncated or overlong sequence, encoded surrogate, value above
// U+10FFFF).
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp);

// Appends the UTF-8 form of one code point (U+FFFD for a surrogate or a value out of range).
void AppendUtf8(std::string& out, char32_t cp);

// Calls visit(bytes, cp, valid) for each code point of `text` in order: `bytes` is its
// sequence; a byte that does not start a valid sequence comes alone, with valid false and cp
// U+FFFD.
template <class Visit>
void ForEachUtf8(std::string_view text, Visit visit) {
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = DecodeUtf8(text, i, cp);
    if (len == 0) {
      visit(text.substr(i, 1), kReplacementChar, false);
      ++i;
    } else {
      visit(text.substr(i, len), cp, true);
      i += len;
    }
  }
}

// `text` with every byte that is not part of a valid sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

}  // namespace quendle::base
