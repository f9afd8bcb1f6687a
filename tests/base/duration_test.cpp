#include "base/duration.h"

#include <gtest/gtest.h>

#include <limits>

namespace quendle::base {
namespace {

using std::chrono::nanoseconds;

TEST(FormatDuration, ShortForm) {
  struct Case {
    int64_t ns;
    const char* want;
  };
  const Case cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {100, "100ns"},
      {999, "999ns"},
      {1000, "1\u00b5s"},
      {1500, "1.5\u00b5s"},
      {1001, "1.001\u00b5s"},
      {1'000'000, "1ms"},
      {333'333'333, "333.333333ms"},
      {499'999'999, "499.999999ms"},
      {1'000'000'000, "1s"},
      {1'234'000'000, "1.234s"},
      {1'500'000'000, "1.5s"},
      {1'000'000'001, "1.000000001s"},
      {60'000'000'000, "1m0s"},
      {90'000'000'000, "1m30s"},
      {120'000'000'000, "2m0s"},
      {3'600'000'000'000, "1h0m0s"},
      {3'661'500'000'000, "1h1m1.5s"},
      {-1'500'000'000, "-1.5s"},
      {-100, "-100ns"},
      {-333'333'333, "-333.333333ms"},
      {std::numeric_limits<int64_t>::min(), "-2562047h47m16.854775808s"},
      {std::numeric_limits<int64_t>::max(), "2562047h47m16.854775807s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDuration(nanoseconds(c.ns)), c.want) << c.ns;
  }
}

}  // namespace
}  // namespace quendle::base
