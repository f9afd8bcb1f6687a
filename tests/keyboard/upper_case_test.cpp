#include "app/keyboard/upper_case.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <clocale>

namespace quendle::keyboard {
namespace {

TEST(UpperCaseTest, MapsBySimpleMapping) {
  const struct {
    char32_t in, out;
  } cases[] = {
      {U'a', U'A'},         {U'z', U'Z'},         {U'A', U'A'},
      {U'1', U'1'},         {U'\r', U'\r'},       {U'\u00E9', U'\u00C9'},  // é -> É
      {U'\u00DF', U'\u00DF'},                                            // ß has none
      {U'\u00FF', U'\u0178'},                                            // ÿ -> Ÿ
      {U'\u0101', U'\u0100'},                                            // stride-2 run
      {U'\u0100', U'\u0100'},  {U'\u03C3', U'\u03A3'},  {U'\u0436', U'\u0416'},
      {U'\U00010428', U'\U00010400'},  // Deseret, above U+FFFF
      {U'\U0001E922', U'\U0001E900'},  // Adlam
      {U'\U0001F600', U'\U0001F600'},  // emoji: none
      {0x10FFFF, 0x10FFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(SimpleUpperCase(c.in)), static_cast<uint32_t>(c.out))
        << std::hex << static_cast<uint32_t>(c.in);
  }
}

TEST(UpperCaseTest, DoesNotDependOnTheCLocale) {
  // The C locale upper-cases nothing outside ASCII; the mapping must not follow it.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(SimpleUpperCase(U'\u00E9'), U'\u00C9');
}

TEST(UpperCaseTest, AgreesWithIcuForEveryCodePoint) {
  int mismatches = 0;
  for (UChar32 cp = 0; cp <= 0x10FFFF; ++cp) {
    const auto want = static_cast<char32_t>(u_toupper(cp));
    if (SimpleUpperCase(static_cast<char32_t>(cp)) != want && ++mismatches <= 10) {
      ADD_FAILURE() << "U+" << std::hex << cp;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace quendle::keyboard
