// Shared pieces of the tests that run against a real audio server (scripts/with-audio.sh):
// PortAudio set up once per binary and the tone measurement, besides the helpers of
// real_audio.h.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "app/microphone/portaudio.h"
#include "real_audio.h"

namespace quendle::microphone::testing {

// PortAudio for the whole binary.
class AudioEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!HaveAudioServer()) return;
    auto init = Initialize();
    ASSERT_TRUE(init.has_value()) << init.error().Message();
    initialised_ = true;
  }
  void TearDown() override {
    if (initialised_) Terminate();
  }

 private:
  bool initialised_ = false;
};

// The amplitude of the `hz` component of x (Goertzel), for a sine of amplitude A about A.
inline double ToneAmplitude(std::span<const double> x, double hz, double rate) {
  const double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (double v : x) {
    const double s = v + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(x.size());
}

}  // namespace quendle::microphone::testing
