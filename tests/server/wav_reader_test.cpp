#include "server/wav_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "wav_builder.h"

namespace quendle::server {
namespace {

using testing::Chunk;
using testing::FmtChunk;
using testing::PutU16;
using testing::PutU32;
using testing::Riff;
using testing::Wav;
using testing::WavSpec;

std::string S16(std::initializer_list<int16_t> values) {
  std::string out;
  for (int16_t v : values) PutU16(out, static_cast<uint16_t>(v));
  return out;
}
std::string S24(std::initializer_list<int32_t> values) {
  std::string out;
  for (int32_t v : values) {
    uint32_t u = static_cast<uint32_t>(v);
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>((u >> 8) & 0xFF);
    out += static_cast<char>((u >> 16) & 0xFF);
  }
  return out;
}
std::string S32(std::initializer_list<int32_t> values) {
  std::string out;
  for (int32_t v : values) PutU32(out, static_cast<uint32_t>(v));
  return out;
}
std::string F32(std::initializer_list<float> values) {
  std::string out;
  for (float v : values) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    PutU32(out, u);
  }
  return out;
}

// A file as a streaming writer leaves it: RIFF and data sizes both 0xFFFFFFFF.
std::string Streamed(const WavSpec& spec, const std::string& data) {
  std::string out = "RIFF";
  PutU32(out, 0xFFFFFFFF);
  out += "WAVE" + FmtChunk(spec) + "data";
  PutU32(out, 0xFFFFFFFF);
  return out + data;
}

struct Readable {
  const char* name;
  std::string bytes;
  int rate;
  int channels;
  std::vector<float> mono;
};

class ReadsFormats : public ::testing::TestWithParam<Readable> {};

TEST_P(ReadsFormats, DecodesSamplesToMono) {
  const Readable& c = GetParam();
  auto audio = ReadWav(c.bytes);
  ASSERT_TRUE(audio.has_value()) << audio.error().Message();
  EXPECT_EQ(audio->sample_rate, c.rate);
  EXPECT_EQ(audio->channels, c.channels);
  ASSERT_EQ(audio->mono.size(), c.mono.size());
  for (size_t i = 0; i < c.mono.size(); ++i) {
    EXPECT_NEAR(audio->mono[i], c.mono[i], 1e-6) << "sample " << i;
  }
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Wav, ReadsFormats,
    ::testing::Values(
        Readable{"U8Mono", Wav({.bits = 8}, std::string("\x00\x80\xC0\xFF", 4)), 16000, 1,
                 {-1.0f, 0.0f, 0.5f, 127 / 128.0f}},
        Readable{"S16StereoMixedDown",
                 Wav({.channels = 2, .rate = 8000}, S16({16384, -16384, 32767, 32767, -32768, 0})),
                 8000, 2, {0.0f, 32767 / 32768.0f, -0.5f}},
        Readable{"S24Mono", Wav({.rate = 44100, .bits = 24}, S24({-8388608, 4194304, -1})), 44100,
                 1, {-1.0f, 0.5f, -1 / 8388608.0f}},
        // sox writes 24-bit files as WAVE_FORMAT_EXTENSIBLE.
        Readable{"S24Extensible",
                 Wav({.rate = 44100, .bits = 24, .extensible = true}, S24({4194304, -4194304})),
                 44100, 1, {0.5f, -0.5f}},
        Readable{"S32Stereo",
                 Wav({.channels = 2, .rate = 48000, .bits = 32},
                     S32({1073741824, 1073741824, std::numeric_limits<int32_t>::min(), 0})),
                 48000, 2, {0.5f, -0.5f}},
        // Non-finite floats become silence instead of poisoning the resampler.
        Readable{"F32Mono", Wav({.tag = 3, .rate = 22050, .bits = 32}, F32({0.25f, -1.5f, kNaN})),
                 22050, 1, {0.25f, -1.5f, 0.0f}},
        Readable{"F32ExtensibleStereo",
                 Wav({.tag = 3, .channels = 2, .bits = 32, .extensible = true},
                     F32({1.0f, 0.0f})),
                 16000, 2, {0.5f}},
        // Odd-sized chunks are padded; a LIST chunk before the data must not shift it.
        Readable{"OddChunkBeforeData",
                 Riff(FmtChunk({}) + Chunk("LIST", "abc") + Chunk("data", S16({16384}))), 16000,
                 1, {0.5f}},
        Readable{"OddDataAtEndWithoutPadByte",
                 [] {
                   std::string w = Wav({.bits = 8}, std::string("\x80\x80\xFF", 3));
                   w.pop_back();  // drop the pad byte and fix the RIFF size
                   w[4] = static_cast<char>(w.size() - 8);
                   return w;
                 }(),
                 16000, 1, {0.0f, 0.0f, 127 / 128.0f}},
        Readable{"StreamedSizesReadToEndDroppingPartialFrame",
                 Streamed({}, S16({16384, -16384}) + std::string("\x01", 1)), 16000, 1,
                 {0.5f, -0.5f}},
        Readable{"NoSamples", Wav({}, ""), 16000, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Unreadable {
  const char* name;
  std::string bytes;
  bool unsupported;  // false: malformed
  const char* says;  // part of the message
};

class RejectsFiles : public ::testing::TestWithParam<Unreadable> {};

TEST_P(RejectsFiles, WithAClearError) {
  const Unreadable& c = GetParam();
  auto audio = ReadWav(c.bytes);
  ASSERT_FALSE(audio.has_value());
  EXPECT_EQ(audio.error().Is(ErrUnsupportedWav()), c.unsupported) << audio.error().Message();
  EXPECT_EQ(audio.error().Is(ErrMalformedWav()), !c.unsupported) << audio.error().Message();
  EXPECT_NE(audio.error().Message().find(c.says), std::string::npos) << audio.error().Message();
}

std::string GoodFile() { return Wav({}, S16({1, 2, 3, 4, 5, 6, 7, 8})); }

std::string WithU32At(std::string bytes, size_t at, uint32_t v) {
  std::string field;
  PutU32(field, v);
  bytes.replace(at, 4, field);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Wav, RejectsFiles,
    ::testing::Values(
        Unreadable{"Empty", "", false, "no RIFF/WAVE header"},
        Unreadable{"Text", "this is not a sound file at all", false, "no RIFF/WAVE header"},
        Unreadable{"RiffButNotWave", "RIFF\x04\x00\x00\x00AVI ", false, "no RIFF/WAVE header"},
        // Header fields at 4 (RIFF size) and 40 (data size) of a 44-byte-header file.
        Unreadable{"RiffSizeBeyondFile", WithU32At(GoodFile(), 4, 1000), false, "RIFF size 1000"},
        Unreadable{"DataSizeBeyondFile", WithU32At(GoodFile(), 40, 1000), false,
                   "'data' chunk claims 1000 bytes but only 16 remain"},
        Unreadable{"CutInsideData", GoodFile().substr(0, 50), false, "RIFF size"},
        Unreadable{"CutInsideHeader", GoodFile().substr(0, 30), false, "RIFF size"},
        Unreadable{"NoFmtChunk", Riff(Chunk("data", S16({1}))), false, "no fmt chunk"},
        Unreadable{"NoDataChunk", Riff(FmtChunk({})), false, "no data chunk"},
        Unreadable{"ShortFmtChunk", Riff(Chunk("fmt ", "12345678") + Chunk("data", "")), false,
                   "too short"},
        Unreadable{"BlockAlignLies", Wav({.block_align = 4}, S16({1, 2})), false, "block align 4"},
        Unreadable{"PartialFrame", Wav({.channels = 2}, S16({1, 2, 3})), false,
                   "not a whole number of frames"},
        Unreadable{"NoChannels", Wav({.channels = 0}, ""), false, "no channels"},
        Unreadable{"Adpcm", Wav({.tag = 2, .bits = 4, .block_align = 1}, "xx"), true,
                   "format tag 0x0002 with 4 bits"},
        Unreadable{"Pcm12Bit", Wav({.bits = 12, .block_align = 2}, "xx"), true,
                   "format tag 0x0001 with 12 bits"},
        Unreadable{"Float64", Wav({.tag = 3, .bits = 64}, std::string(8, '\0')), true,
                   "format tag 0x0003 with 64 bits"},
        Unreadable{"ThreeChannels", Wav({.channels = 3}, S16({1, 2, 3})), true, "3 channels"},
        Unreadable{"ZeroRate", Wav({.rate = 0}, S16({1})), true, "sample rate 0 Hz"},
        Unreadable{"UnknownSubformat",
                   [] {
                     std::string w = Wav({.extensible = true}, S16({1}));
                     w[20 + 24 + 13] = 'X';  // inside the GUID tail
                     return w;
                   }(),
                   true, "subformat"}),
    [](const auto& info) { return std::string(info.param.name); });

// The head of a streamed file: none while it is cut short, then the format and where the
// samples start, read with the same conversion as a whole file.
TEST(ReadWavHead, WaitsForTheWholeHeadThenReadsTheFormat) {
  testing::WavSpec spec{.tag = 1, .channels = 2, .rate = 44100, .bits = 24, .extensible = true};
  std::string head = "RIFF\xFF\xFF\xFF\xFFWAVE" + Chunk("LIST", "abc") + FmtChunk(spec) + "data";
  PutU32(head, 0xFFFFFFFF);
  for (size_t cut : {size_t{0}, size_t{11}, size_t{20}, head.size() - 1}) {
    auto partial = ReadWavHead(std::string_view(head).substr(0, cut));
    ASSERT_TRUE(partial.has_value()) << cut << ": " << partial.error().Message();
    EXPECT_FALSE(partial->has_value()) << cut;
  }
  std::string frame;  // left 0.5, right -0.25 in 24 bits
  for (int32_t v : {0x400000, -0x200000}) {
    for (int b = 0; b < 3; ++b) frame += static_cast<char>((v >> (8 * b)) & 0xFF);
  }
  auto whole = ReadWavHead(head + frame + "\x01");
  ASSERT_TRUE(whole.has_value() && whole->has_value());
  const WavHead& h = **whole;
  EXPECT_EQ(h.sample_rate, 44100);
  EXPECT_EQ(h.channels, 2);
  EXPECT_EQ(h.data_offset, head.size());
  std::vector<float> mono;
  EXPECT_EQ(AppendMono(h, frame + "\x01", mono), 6u);  // the split frame waits
  ASSERT_EQ(mono.size(), 1u);
  EXPECT_FLOAT_EQ(mono[0], 0.125f);

  std::string no_format = "RIFF\xFF\xFF\xFF\xFFWAVEdata";
  PutU32(no_format, 0xFFFFFFFF);
  auto refused = ReadWavHead(no_format);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().Is(ErrMalformedWav()));
  EXPECT_FALSE(ReadWavHead("RIFX\xFF\xFF\xFF\xFFWAVE").has_value());
}

}  // namespace
}  // namespace quendle::server
