#include <gtest/gtest.h>

#include <vector>

#include "app/microphone/echo.h"

namespace quendle::microphone {
namespace {

TEST(Echo, DelayLineLengthIsTheTruncatedThirdOfASecond) {
  EXPECT_EQ(echo::LengthFor(44100), 14699u);
  EXPECT_EQ(echo::LengthFor(48000), 15999u);
  EXPECT_EQ(echo::LengthFor(0), 0u);

  DeviceInfo at44{}, at48{};
  at44.DefaultSampleRate = 44100;
  at48.DefaultSampleRate = 48000;
  EXPECT_EQ(EchoSampleRate(&at44, &at48), 48000);
  EXPECT_EQ(EchoSampleRate(&at48, &at44), 48000);
  EXPECT_EQ(EchoSampleRate(&at44, nullptr), 44100);
  EXPECT_EQ(EchoSampleRate(nullptr, nullptr), 0);
}

// Feeds a numbered signal through the line in callbacks of varying size and checks that
// every output sample is the input of N frames earlier times 0.7f, and silence before that.
TEST(Echo, OutputIsTheInputOfNFramesEarlierAtGainPointSeven) {
  echo line(44100);
  const size_t n = line.Length();
  ASSERT_EQ(n, 14699u);
  const size_t total = 3 * n + 17;
  std::vector<float> input(total), output(total, -1.0f);
  for (size_t k = 0; k < total; ++k) input[k] = static_cast<float>(k % 1000) / 1000.0f + 0.001f;

  const size_t sizes[] = {1, 256, 441, 4096, 7, 1024};
  for (size_t at = 0, call = 0; at < total; ++call) {
    const size_t frames = std::min(sizes[call % std::size(sizes)], total - at);
    line.processAudio(std::span<const float>(input).subspan(at, frames),
                      std::span<float>(output).subspan(at, frames));
    at += frames;
  }
  for (size_t k = 0; k < total; ++k) {
    const float want = k < n ? 0.0f : input[k - n] * 0.7f;
    ASSERT_EQ(output[k], want) << "frame " << k;
  }
}

TEST(Echo, ShortOrMissingInputIsSilenceAndNeverReadPast) {
  // Vectors of exact size, so that AddressSanitizer sees any read past the end of `in`.
  echo line(30);  // N = trunc(9.99999999) = 9
  ASSERT_EQ(line.Length(), 9u);
  std::vector<float> in(4, 0.5f), first(20, -1.0f), second(20, -1.0f);
  line.processAudio(in, first);
  line.processAudio({}, second);
  std::vector<float> all(first);
  all.insert(all.end(), second.begin(), second.end());
  for (size_t frame = 0; frame < all.size(); ++frame) {
    const float want = (frame >= 9 && frame < 13) ? 0.5f * 0.7f : 0.0f;
    EXPECT_EQ(all[frame], want) << frame;
  }
  // An input-only stream has no output to fill.
  line.processAudio(in, {});
}

}  // namespace
}  // namespace quendle::microphone
