#include "base/escape.h"

#include <cstdio>

#include "base/utf8.h"

namespace quendle::base {
namespace {

void AppendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%0*x", prefix, digits, value);
  out += buf;
}

}  // namespace

bool IsDisplayControl(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachUtf8(text, [&out](std::string_view bytes, char32_t cp, bool valid) {
    if (!valid) {
      AppendHex(out, "\\x", static_cast<unsigned char>(bytes[0]), 2);
    } else if (!IsDisplayControl(cp)) {
      out.append(bytes);
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x80) {
      AppendHex(out, "\\x", static_cast<unsigned>(cp), 2);
    } else {
      AppendHex(out, "\\u", static_cast<unsigned>(cp), 4);
    }
  });
  return out;
}

}  // namespace quendle::base
