// A recording-like byte fixture for the upload tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quendle::api::client::testing {

// "RIFF", a plausible header, then `dataBytes` bytes cycling through every byte value (so CR,
// LF and "--" occur inside the recording, as they do in real audio).
inline std::vector<uint8_t> FakeWav(size_t dataBytes) {
  std::string head = "RIFF....WAVEfmt ";
  std::vector<uint8_t> wav(head.begin(), head.end());
  for (size_t i = 0; i < dataBytes; ++i) wav.push_back(static_cast<uint8_t>(i * 7 + (i >> 8)));
  return wav;
}

inline std::string AsString(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace quendle::api::client::testing
