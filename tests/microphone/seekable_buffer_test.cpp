#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "app/microphone/seekable_buffer.h"

namespace quendle::microphone {
namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> values) {
  return std::vector<uint8_t>(values.begin(), values.end());
}

// Ten bytes 0..9, position at the end.
SeekableBuffer tenBytes() {
  SeekableBuffer b;
  std::vector<uint8_t> content(10);
  std::iota(content.begin(), content.end(), 0);
  b.Write(content);
  return b;
}

TEST(SeekableBuffer, SeekFollowsWhenceAndRefusesBadRequestsWithoutMoving) {
  struct Case {
    int64_t start, offset;
    int whence;
    int64_t want;
    const char* error;
  };
  const Case cases[] = {
      {3, 4, 0, 4, nullptr},   {3, 4, 1, 7, nullptr},  {3, -4, 2, 6, nullptr},
      {3, 5, 2, 15, nullptr},  {3, -3, 1, 0, nullptr}, {3, 0, 3, 3, "seek: invalid whence"},
      {3, 0, -1, 3, "seek: invalid whence"},           {3, -1, 0, 3, "seek: negative position"},
      {3, -11, 2, 3, "seek: negative position"},       {3, -4, 1, 3, "seek: negative position"},
  };
  for (const Case& c : cases) {
    SeekableBuffer b = tenBytes();
    ASSERT_TRUE(b.Seek(c.start, 0).has_value());
    auto got = b.Seek(c.offset, c.whence);
    if (c.error != nullptr) {
      ASSERT_FALSE(got.has_value()) << c.offset << "," << c.whence;
      EXPECT_EQ(got.error().Message(), c.error);
    } else {
      ASSERT_TRUE(got.has_value()) << c.offset << "," << c.whence;
      EXPECT_EQ(*got, c.want);
    }
    EXPECT_EQ(b.Position(), c.want) << c.offset << "," << c.whence;
  }
}

TEST(SeekableBuffer, WriteReplacesInPlaceAndGrowsPastTheEnd) {
  SeekableBuffer b = tenBytes();
  ASSERT_TRUE(b.Seek(2, 0).has_value());
  EXPECT_EQ(b.Write(bytes({0xA0, 0xA1, 0xA2, 0xA3})), 4u);
  EXPECT_EQ(b.Position(), 6);
  EXPECT_EQ(std::vector<uint8_t>(b.Bytes().begin(), b.Bytes().end()),
            bytes({0, 1, 0xA0, 0xA1, 0xA2, 0xA3, 6, 7, 8, 9}));

  ASSERT_TRUE(b.Seek(8, 0).has_value());
  EXPECT_EQ(b.Write(bytes({0xB0, 0xB1, 0xB2, 0xB3})), 4u);
  EXPECT_EQ(b.Len(), 12u);
  EXPECT_EQ(b.Position(), 12);
  EXPECT_EQ(b.Bytes()[7], 7);
  EXPECT_EQ(b.Bytes()[11], 0xB3);

  // Past the end the gap is zero-filled.
  ASSERT_TRUE(b.Seek(2, 2).has_value());
  b.Write(bytes({0xC0}));
  EXPECT_EQ(std::vector<uint8_t>(b.Bytes().begin() + 12, b.Bytes().end()), bytes({0, 0, 0xC0}));
}

TEST(SeekableBuffer, ReadCopiesWhatIsLeftThenReportsEOF) {
  SeekableBuffer b = tenBytes();
  std::vector<uint8_t> p(4);
  auto atEnd = b.Read(p);
  ASSERT_FALSE(atEnd.has_value());
  EXPECT_TRUE(atEnd.error().Is(ErrEOF));

  ASSERT_TRUE(b.Seek(7, 0).has_value());
  auto got = b.Read(p);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, 3u);
  EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 3), bytes({7, 8, 9}));
  EXPECT_EQ(b.Position(), 10);
  EXPECT_TRUE(b.Read(p).error().Is(ErrEOF));

  ASSERT_TRUE(b.Seek(20, 0).has_value());
  EXPECT_TRUE(b.Read(p).error().Is(ErrEOF));
  EXPECT_TRUE(SeekableBuffer().Read(p).error().Is(ErrEOF));
}

TEST(SeekableBuffer, WriteToHandsOverTheWholeContentInOneCallWhateverThePosition) {
  SeekableBuffer b = tenBytes();
  ASSERT_TRUE(b.Seek(4, 0).has_value());
  int calls = 0;
  std::vector<uint8_t> received;
  auto n = b.WriteTo([&](std::span<const uint8_t> p) -> base::Result<size_t> {
    ++calls;
    received.assign(p.begin(), p.end());
    return p.size();
  });
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(*n, 10u);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(received, bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  const base::Error sinkError("disk full");
  auto failed = b.WriteTo([&](std::span<const uint8_t>) -> base::Result<size_t> {
    return base::Fail(sinkError);
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().Is(sinkError));
}

}  // namespace
}  // namespace quendle::microphone
