#include "base/error.h"

#include <gtest/gtest.h>

namespace quendle::base {
namespace {

TEST(Error, WrapPrefixesContextAndKeepsTheCause) {
  const Error eof("EOF");
  Error inner = Error::Wrap("failed to decode response", eof);
  Error outer = Error::Wrap("failed to transcribe audio", inner);

  EXPECT_EQ(outer.Message(), "failed to transcribe audio: failed to decode response: EOF");
  ASSERT_NE(outer.Cause(), nullptr);
  EXPECT_EQ(outer.Cause()->Message(), "failed to decode response: EOF");
  EXPECT_TRUE(outer.Is(eof));
  EXPECT_TRUE(outer.Is(inner));
  EXPECT_EQ(eof.Cause(), nullptr);
}

TEST(Error, IsComparesIdentityNotText) {
  const Error sentinel("EOF");
  const Error lookalike("EOF");
  EXPECT_FALSE(Error::Wrap("failed to read", lookalike).Is(sentinel));
  EXPECT_TRUE(sentinel.Is(sentinel));
}

TEST(Error, ResultCarriesValueOrError) {
  auto half = [](int x) -> Result<int> {
    if (x % 2 != 0) return Fail("odd");
    return x / 2;
  };
  EXPECT_EQ(half(4).value(), 2);
  ASSERT_FALSE(half(3).has_value());
  EXPECT_EQ(half(3).error().Message(), "odd");
}

}  // namespace
}  // namespace quendle::base
