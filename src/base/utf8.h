// UTF-8 decoding shared by every layer that looks at text code point by code point.
#pragma once

#include <cstddef>
#include <string_view>

namespace quendle::base {

// Decodes one sequence at s[i]; returns its length, or 0 when s[i] does not start a valid one
// (stray continuation byte, truncated or overlong sequence, encoded surrogate, value above
// U+10FFFF).
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp);

}  // namespace quendle::base
