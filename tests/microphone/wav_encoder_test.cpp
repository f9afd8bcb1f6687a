#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/microphone/wav_encoder.h"
#include "wav_bytes.h"

namespace quendle::microphone {
namespace {

const Format kRecording{44100, 1, 3};

TEST(WavEncoder, SamplesAreTruncatedClampedTwentyFourBitValues) {
  struct Case {
    Frame frame;
    std::vector<uint8_t> want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {{1.0, 1.0}, {0xFF, 0xFF, 0x7F}},   {{-1.0, -1.0}, {0x01, 0x00, 0x80}},
      {{0.5, 0.5}, {0xFF, 0xFF, 0x3F}},   {{-0.5, -0.5}, {0x01, 0x00, 0xC0}},
      {{0.0, 0.0}, {0x00, 0x00, 0x00}},   {{-1e-9, -1e-9}, {0x00, 0x00, 0x00}},
      {{1.5, 1.5}, {0xFF, 0xFF, 0x7F}},   {{-1.5, -1.5}, {0x01, 0x00, 0x80}},
      {{1.0, 0.0}, {0xFF, 0xFF, 0x3F}},   // the mean of left and right
      {{nan, nan}, {0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(3);
    EncodeSample(c.frame, 3, out.data());
    EXPECT_EQ(out, c.want) << c.frame.Left << "," << c.frame.Right;
  }
}

TEST(WavEncoder, HeaderCarriesTheLayoutAndSizes) {
  for (int32_t data : {-1, 0, 1536 * 3}) {
    const auto h = WavHeader(kRecording, data);
    ExpectRecordingHeader(h, data < 0 ? 0xFFFFFFFFu : 36u + data, static_cast<uint32_t>(data));
  }
}

// A frame source of `blocks` pulls of 512 frames, each frame of value `value`.
class ConstantSource : public FrameSource {
 public:
  ConstantSource(int blocks, double value) : blocks_(blocks), value_(value) {}
  std::pair<size_t, bool> Stream(std::span<Frame> samples) override {
    pulls.push_back(samples.size());
    if (blocks_-- <= 0) return {0, false};
    for (Frame& f : samples) f = Frame{value_, value_};
    return {samples.size(), true};
  }
  std::vector<size_t> pulls;

 private:
  int blocks_;
  double value_;
};

// Records what the encoder does to its target, and can fail the n-th call.
class LoggingTarget : public WavTarget {
 public:
  explicit LoggingTarget(int failAt = -1) : failAt_(failAt) {}
  base::Result<size_t> Write(std::span<const uint8_t> p) override {
    if (calls_++ == failAt_) return base::Fail("disk full");
    log.push_back("write " + std::to_string(p.size()));
    writes.emplace_back(p.begin(), p.end());
    return buffer.Write(p);
  }
  base::Result<int64_t> Seek(int64_t offset, int whence) override {
    if (calls_++ == failAt_) return base::Fail("seek failed");
    log.push_back("seek " + std::to_string(offset) + "," + std::to_string(whence));
    return buffer.Seek(offset, whence);
  }
  SeekableBuffer buffer;
  std::vector<std::string> log;
  std::vector<std::vector<uint8_t>> writes;

 private:
  int calls_ = 0;
  int failAt_;
};

TEST(WavEncoder, WritesProvisionalHeaderThenSamplesThenTrueSizes) {
  for (int blocks : {0, 1, 3}) {
    ConstantSource source(blocks, -0.5);
    LoggingTarget target;
    ASSERT_TRUE(EncodeWav(target, source, kRecording).has_value());

    const size_t d = 1536u * blocks;
    ASSERT_EQ(target.writes.front().size(), kWavHeaderSize);
    EXPECT_EQ(Le32(target.writes.front(), 4), 0xFFFFFFFFu);
    EXPECT_EQ(Le32(target.writes.front(), 40), 0xFFFFFFFFu);
    ASSERT_GE(target.log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(target.log.end() - 3, target.log.end()),
              (std::vector<std::string>{"seek 0,0", "write 44", "seek 0,2"}));
    for (size_t p : source.pulls) EXPECT_EQ(p, 512u);

    auto file = target.buffer.Bytes();
    ASSERT_EQ(file.size(), kWavHeaderSize + d);
    EXPECT_EQ(target.buffer.Position(), static_cast<int64_t>(file.size()));
    EXPECT_EQ(Le32(file, 4), 36u + d);
    EXPECT_EQ(Le32(file, 40), d);
    for (size_t at = kWavHeaderSize; at < file.size(); at += 3) {
      ASSERT_EQ(file[at], 0x01);
      ASSERT_EQ(file[at + 1], 0x00);
      ASSERT_EQ(file[at + 2], 0xC0);
    }
  }
}

TEST(WavEncoder, FailuresAreReportedWithTheWavPrefix) {
  struct Case {
    Format format;
    int failAt;
    const char* want;
  };
  const Case cases[] = {
      {{44100, 0, 3}, -1, "wav: invalid number of channels (less than 1)"},
      {{44100, 1, 4}, -1, "wav: unsupported precision, 1, 2 or 3 is supported"},
      {{44100, 1, 0}, -1, "wav: unsupported precision, 1, 2 or 3 is supported"},
      {kRecording, 0, "wav: disk full"},     // the first header
      {kRecording, 2, "wav: disk full"},     // the second block of samples
      {kRecording, 3, "wav: seek failed"},   // the seek back to the start
  };
  for (const Case& c : cases) {
    ConstantSource source(2, 0.25);
    LoggingTarget target(c.failAt);
    auto status = EncodeWav(target, source, c.format);
    ASSERT_FALSE(status.has_value()) << c.want;
    EXPECT_EQ(status.error().Message(), c.want);
  }
}

}  // namespace
}  // namespace quendle::microphone
