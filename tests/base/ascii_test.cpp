#include "base/ascii.h"

#include <gtest/gtest.h>

namespace quendle::base {
namespace {

// Only A-Z and a-z fold; every other byte, UTF-8 or Latin-1, must match exactly (a
// locale-dependent fold would match the Latin-1 pair under a Latin-1 locale).
TEST(Ascii, CaseFoldsAsciiLettersOnly) {
  struct Case {
    const char* text;
    const char* prefix;
    bool equal;
    bool startsWith;
  } cases[] = {
      {"HTTPS://host", "https://", false, true},
      {"https", "HTTPS", true, true},
      {"Location: x", "location:", false, true},
      {"http", "https", false, false},
      {"", "", true, true},
      {"\xC4", "\xE4", false, false},  // Latin-1 A and a with diaeresis
      {"\xC3\x84", "\xC3\xA4", false, false},  // the same two in UTF-8
      {"@", "`", false, false},  // the bytes just before 'A' and 'a'
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsNoCase(c.text, c.prefix), c.equal) << c.text << " / " << c.prefix;
    EXPECT_EQ(StartsWithNoCase(c.text, c.prefix), c.startsWith) << c.text << " / " << c.prefix;
  }
}

}  // namespace
}  // namespace quendle::base
