// Builds WAV files in memory, byte by byte, so that a test can state exactly which header
// fields lie and which bytes are missing.
#pragma once

#include <cstdint>
#include <string>

namespace quendle::server::testing {

inline void PutU16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
inline void PutU32(std::string& out, uint32_t v) {
  PutU16(out, static_cast<uint16_t>(v & 0xFFFF));
  PutU16(out, static_cast<uint16_t>(v >> 16));
}

struct WavSpec {
  uint16_t tag = 1;  // 1 PCM, 3 float
  uint16_t channels = 1;
  uint32_t rate = 16000;
  uint16_t bits = 16;
  bool extensible = false;  // write tag 0xFFFE with `tag` as the subformat
  int block_align = -1;     // -1: channels * bits / 8
};

inline std::string FmtChunk(const WavSpec& s) {
  std::string body;
  uint16_t align = s.block_align >= 0 ? static_cast<uint16_t>(s.block_align)
                                      : static_cast<uint16_t>(s.channels * s.bits / 8);
  PutU16(body, s.extensible ? 0xFFFE : s.tag);
  PutU16(body, s.channels);
  PutU32(body, s.rate);
  PutU32(body, s.rate * align);
  PutU16(body, align);
  PutU16(body, s.bits);
  if (s.extensible) {
    PutU16(body, 22);
    PutU16(body, s.bits);  // valid bits
    PutU32(body, s.channels == 1 ? 0x4 : 0x3);
    PutU16(body, s.tag);
    body += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  }
  std::string chunk = "fmt ";
  PutU32(chunk, static_cast<uint32_t>(body.size()));
  return chunk + body;
}

inline std::string Chunk(const std::string& id, const std::string& body) {
  std::string chunk = id;
  PutU32(chunk, static_cast<uint32_t>(body.size()));
  chunk += body;
  if (body.size() % 2 == 1) chunk += '\0';
  return chunk;
}

// RIFF header + the given chunks, with a true RIFF size.
inline std::string Riff(const std::string& chunks) {
  std::string out = "RIFF";
  PutU32(out, static_cast<uint32_t>(chunks.size() + 4));
  return out + "WAVE" + chunks;
}

inline std::string Wav(const WavSpec& spec, const std::string& data) {
  return Riff(FmtChunk(spec) + Chunk("data", data));
}

}  // namespace quendle::server::testing
