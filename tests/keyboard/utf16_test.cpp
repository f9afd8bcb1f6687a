#include "app/keyboard/utf16.h"

#include <gtest/gtest.h>

namespace quendle::keyboard {
namespace {

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

TEST(Utf16Test, Utf8ToUtf16DecodesValidAndReplacesEachInvalidByte) {
  const Utf8Case cases[] = {
      {"empty", "", u""},
      {"ascii", "hi\n", u"hi\n"},
      {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
      {"four bytes become a pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"truncated at end", "a\xE2\x82", u"a\uFFFD\uFFFD"},
      {"truncated before ascii", "\xE2\x82z", u"\uFFFD\uFFFDz"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid lead bytes", "\xF8\xFF", u"\uFFFD\uFFFD"},
      {"valid after invalid", "\xFF\xC3\xA9", u"\uFFFD\u00E9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
  }
}

TEST(Utf16Test, Utf16ToUtf8JoinsPairsAndReplacesLoneSurrogates) {
  const Utf8Case cases[] = {
      {"empty", "", u""},
      {"bmp", "h\xC3\xA9\xE2\x82\xAC", u"h\u00E9\u20AC"},
      {"pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"lone high at end", "a\xEF\xBF\xBD", u"a\xD83D"},
      {"lone high before ascii", "\xEF\xBF\xBDz", u"\xD83Dz"},
      {"lone low", "\xEF\xBF\xBD", u"\xDE00"},
      {"reversed pair", "\xEF\xBF\xBD\xEF\xBF\xBD", u"\xDE00\xD83D"},
      {"two highs then low", "\xEF\xBF\xBD\xF0\x9F\x98\x80", u"\xD83D\xD83D\xDE00"},
      {"embedded zero kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
  }
}

TEST(Utf16Test, ValidTextSurvivesTheRoundTrip) {
  const std::string text = "hello \xC3\xA9 \xC3\x9F \xF0\x9F\x98\x80 \xE4\xB8\xAD";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
}

}  // namespace
}  // namespace quendle::keyboard
