// The simple Unicode upper-case mapping of one code point, independent of the C locale and of
// any library: key names must read the same on every machine and in every build.
#pragma once

namespace quendle::keyboard {

// The code point's simple upper-case mapping (one code point to one, so ß stays ß), or the code
// point itself when it has none.
char32_t SimpleUpperCase(char32_t cp);

}  // namespace quendle::keyboard
