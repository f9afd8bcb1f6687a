// Reading the recording's WAV bytes back in tests: little-endian fields and the 44-byte header.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

namespace quendle::microphone {

inline uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline uint16_t Le16(std::span<const uint8_t> b, size_t at) { return b[at] | b[at + 1] << 8; }

// The header of a 24-bit mono 44100 Hz file with these two size fields.
inline void ExpectRecordingHeader(std::span<const uint8_t> h, uint32_t fileSize, uint32_t dataSize) {
  ASSERT_GE(h.size(), 44u);
  EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(h, 4), fileSize);
  EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le32(h, 16), 16u);
  EXPECT_EQ(Le16(h, 20), 1u);
  EXPECT_EQ(Le16(h, 22), 1u);
  EXPECT_EQ(Le32(h, 24), 44100u);
  EXPECT_EQ(Le32(h, 28), 132300u);
  EXPECT_EQ(Le16(h, 32), 3u);
  EXPECT_EQ(Le16(h, 34), 24u);
  EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "data");
  EXPECT_EQ(Le32(h, 40), dataSize);
}

}  // namespace quendle::microphone
