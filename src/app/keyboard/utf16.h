// UTF-8 <-> UTF-16 conversion for the keyboard layer and its callers. Both directions accept any
// input: what cannot be decoded becomes U+FFFD, so a text never gets lost or cut short.
#pragma once

#include <string>
#include <string_view>

#include "base/utf8.h"

namespace quendle::keyboard {

using base::kReplacementChar;

// Every byte that is not part of a valid UTF-8 sequence (stray continuation byte, truncated or
// overlong sequence, encoded surrogate, value above U+10FFFF) becomes one U+FFFD. Code points
// above U+FFFF become a surrogate pair, high unit first.
std::u16string Utf8ToUtf16(std::string_view utf8);

// A surrogate pair becomes its one code point; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
std::u32string Utf16ToCodePoints(std::u16string_view utf16);

using base::AppendUtf8;

}  // namespace quendle::keyboard
