#include "app/keyboard/utf16.h"

#include <cstddef>
#include <cstdint>

#include "base/utf8.h"

namespace quendle::keyboard {
namespace {

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  // A byte that is not UTF-8 comes as U+FFFD.
  base::ForEachUtf8(utf8, [&out](std::string_view, char32_t cp, bool) { AppendUtf16(out, cp); });
  return out;
}

std::u32string Utf16ToCodePoints(std::u16string_view utf16) {
  std::u32string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char32_t u = utf16[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      out.push_back(0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back(kReplacementChar);
    } else {
      out.push_back(u);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (char32_t cp : Utf16ToCodePoints(utf16)) base::AppendUtf8(out, cp);
  return out;
}

}  // namespace quendle::keyboard
