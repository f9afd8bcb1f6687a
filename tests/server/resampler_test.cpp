#include "server/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace quendle::server {
namespace {

// Counts upward zero crossings, a frequency estimate that needs no FFT.
int RisingCrossings(const std::vector<int16_t>& pcm) {
  int n = 0;
  for (size_t i = 1; i < pcm.size(); ++i) n += pcm[i - 1] < 0 && pcm[i] >= 0;
  return n;
}

class ResamplesTo16k : public ::testing::TestWithParam<int> {};

// One second of a 440 Hz tone must come out as one second of a 440 Hz tone at 16 kHz: a
// wrong ratio changes the length or the pitch, a broken filter the amplitude.
TEST_P(ResamplesTo16k, KeepsLengthPitchAndLevel) {
  const int rate = GetParam();
  std::vector<float> tone(rate);
  for (int i = 0; i < rate; ++i) {
    tone[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / rate));
  }
  auto pcm = ResampleForRecogniser(tone, rate);
  ASSERT_TRUE(pcm.has_value()) << pcm.error().Message();
  EXPECT_NEAR(static_cast<double>(pcm->size()), kRecogniserRate, 2.0);
  EXPECT_NEAR(RisingCrossings(*pcm), 440, 2);
  int16_t peak = 0;
  for (size_t i = 1000; i + 1000 < pcm->size(); ++i) peak = std::max<int16_t>(peak, (*pcm)[i]);
  EXPECT_NEAR(peak, 0.5 * 32767, 0.02 * 32767);
}

INSTANTIATE_TEST_SUITE_P(Rates, ResamplesTo16k, ::testing::Values(8000, 16000, 22050, 44100, 96000));

TEST(Resampler, ClipsLoudSamplesAndDithersSilenceTheSameWayEachTime) {
  std::vector<float> input = {2.0f, -2.0f, 0.5f, -0.5f};
  input.resize(1000, 0.0f);  // digital silence, as a muted microphone gives
  auto first = ResampleForRecogniser(input, kRecogniserRate);
  ASSERT_TRUE(first.has_value());
  EXPECT_GE((*first)[0], 32766);
  EXPECT_LE((*first)[1], -32766);
  EXPECT_NEAR((*first)[2], 16384, 1);
  EXPECT_NEAR((*first)[3], -16384, 1);
  int nonzero = 0;
  for (size_t i = 4; i < first->size(); ++i) {
    EXPECT_LE(std::abs((*first)[i]), 1);
    nonzero += (*first)[i] != 0;
  }
  EXPECT_GT(nonzero, 100) << "silence must carry a little dither";
  EXPECT_EQ(*first, *ResampleForRecogniser(input, kRecogniserRate));
}

// The service resamples a streamed recording piece by piece as it arrives; the filter and
// dither state carried between pieces must give exactly the whole file's samples.
TEST(Resampler, PieceByPieceGivesTheSamplesOfTheWhole) {
  for (int rate : {44100, 22050, 16000}) {
    std::vector<float> audio(rate * 13 / 10);
    uint32_t noise = 1;
    for (size_t i = 0; i < audio.size(); ++i) {
      noise = noise * 1664525u + 1013904223u;
      audio[i] = 0.3f * static_cast<float>(std::sin(i * 0.05)) +
                 0.1f * (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f);
    }
    auto whole = ResampleForRecogniser(audio, rate);
    ASSERT_TRUE(whole.has_value());
    auto resampler = Resampler::ForRate(rate);
    ASSERT_TRUE(resampler.has_value());
    std::vector<int16_t> pieces;
    const size_t sizes[] = {1, 7, 511, 1365, 4096, 10000};
    for (size_t at = 0, step = 0; at < audio.size(); ++step) {
      const size_t n = std::min(sizes[step % std::size(sizes)], audio.size() - at);
      ASSERT_TRUE(resampler->Process(std::span(audio).subspan(at, n), pieces).has_value());
      at += n;
    }
    ASSERT_TRUE(resampler->Flush(pieces).has_value());
    EXPECT_EQ(pieces, *whole) << rate << " Hz";
  }
}

}  // namespace
}  // namespace quendle::server
