#include "server/wav_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/escape.h"

namespace quendle::server {
namespace {

constexpr uint16_t kFormatPcm = 0x0001;
constexpr uint16_t kFormatFloat = 0x0003;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kToEndOfFile = 0xFFFFFFFF;
constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 768000;
// The 14 bytes that follow the format tag in every KSDATAFORMAT_SUBTYPE GUID.
constexpr unsigned char kSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t U16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               static_cast<unsigned char>(b[at + 1]) << 8);
}
uint32_t U32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(U16(b, at)) | static_cast<uint32_t>(U16(b, at + 2)) << 16;
}

std::unexpected<base::Error> Malformed(std::string detail) {
  return base::Wrapped(detail, ErrMalformedWav());
}
std::unexpected<base::Error> Unsupported(std::string detail) {
  return base::Wrapped(detail, ErrUnsupportedWav());
}

struct Format {
  uint16_t tag = 0;
  int channels = 0;
  int sample_rate = 0;
  int block_align = 0;
  int bits = 0;
};

base::Result<Format> ParseFormat(std::string_view chunk) {
  if (chunk.size() < 16) {
    return Malformed("fmt chunk of " + std::to_string(chunk.size()) + " bytes is too short");
  }
  Format f;
  f.tag = U16(chunk, 0);
  f.channels = U16(chunk, 2);
  uint32_t rate = U32(chunk, 4);
  f.block_align = U16(chunk, 12);
  f.bits = U16(chunk, 14);
  if (f.tag == kFormatExtensible) {
    if (chunk.size() < 40 || U16(chunk, 16) < 22) {
      return Malformed("extensible fmt chunk lacks its subformat");
    }
    if (std::memcmp(chunk.data() + 26, kSubformatTail, sizeof kSubformatTail) != 0) {
      return Unsupported("extensible subformat is not a standard audio format");
    }
    f.tag = U16(chunk, 24);
  }
  if (f.channels == 0) return Malformed("fmt chunk declares no channels");
  if (f.channels > 2) {
    return Unsupported(std::to_string(f.channels) + " channels (only mono and stereo are read)");
  }
  if (rate < kMinSampleRate || rate > kMaxSampleRate) {
    return Unsupported("sample rate " + std::to_string(rate) + " Hz");
  }
  f.sample_rate = static_cast<int>(rate);
  bool pcm = f.tag == kFormatPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  bool flt = f.tag == kFormatFloat && f.bits == 32;
  if (!pcm && !flt) {
    char tag[8];
    std::snprintf(tag, sizeof tag, "0x%04X", static_cast<unsigned>(f.tag));
    return Unsupported(std::string("format tag ") + tag + " with " + std::to_string(f.bits) +
                       " bits per sample");
  }
  if (f.block_align != f.channels * f.bits / 8) {
    return Malformed("block align " + std::to_string(f.block_align) + " does not match " +
                     std::to_string(f.channels) + " channels of " + std::to_string(f.bits) +
                     " bits");
  }
  return f;
}

float Sample(const unsigned char* p, const Format& f) {
  switch (f.bits) {
    case 8:
      return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16:
      return static_cast<int16_t>(p[0] | p[1] << 8) / 32768.0f;
    case 24: {
      int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 |
                                       static_cast<uint32_t>(p[1]) << 16 |
                                       static_cast<uint32_t>(p[2]) << 24) >> 8;
      return v / 8388608.0f;
    }
    default: {
      uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                   static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
      if (f.tag == kFormatFloat) {
        float v;
        std::memcpy(&v, &u, sizeof v);
        // NaN or infinity would poison the resampler's filter state for the whole file.
        return std::isfinite(v) ? v : 0.0f;
      }
      return static_cast<float>(static_cast<int32_t>(u) / 2147483648.0);
    }
  }
}

WavHead HeadOf(const Format& f, size_t data_offset) {
  return WavHead{.sample_rate = f.sample_rate,
                 .channels = f.channels,
                 .bits = f.bits,
                 .is_float = f.tag == kFormatFloat,
                 .block_align = static_cast<size_t>(f.block_align),
                 .data_offset = data_offset,
                 .tag = f.tag};
}

}  // namespace

const base::Error& ErrMalformedWav() {
  static const base::Error error("malformed WAV file");
  return error;
}

const base::Error& ErrUnsupportedWav() {
  static const base::Error error("unsupported WAV encoding");
  return error;
}

const base::Error& ErrAudioTooLong() {
  static const base::Error error("audio too long");
  return error;
}

base::Error AudioTooLong(double seconds, double max_seconds) {
  char text[96];
  std::snprintf(text, sizeof text, "%.1f s of audio is more than the %g s accepted", seconds,
                max_seconds);
  return base::Error::Wrap(text, ErrAudioTooLong());
}

base::Result<PcmAudio> ReadWav(std::string_view bytes, double max_seconds) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    return Malformed("no RIFF/WAVE header");
  }
  uint32_t riff_size = U32(bytes, 4);
  size_t end = bytes.size();
  if (riff_size != kToEndOfFile) {
    if (riff_size < 4 || riff_size > bytes.size() - 8) {
      return Malformed("RIFF size " + std::to_string(riff_size) + " does not fit the file of " +
                       std::to_string(bytes.size()) + " bytes");
    }
    end = static_cast<size_t>(riff_size) + 8;
  }

  std::string_view fmt_chunk, data;
  bool have_fmt = false, have_data = false, streamed = false;
  size_t pos = 12;
  while (end - pos >= 8) {
    std::string_view id = bytes.substr(pos, 4);
    uint32_t size = U32(bytes, pos + 4);
    size_t body = pos + 8;
    if (id == "data" && size == kToEndOfFile) {
      data = bytes.substr(body);
      have_data = streamed = true;
      break;
    }
    if (size > end - body) {
      return Malformed("'" + base::EscapeControls(id) + "' chunk claims " + std::to_string(size) +
                       " bytes but only " + std::to_string(end - body) + " remain");
    }
    if (id == "fmt " && !have_fmt) {
      fmt_chunk = bytes.substr(body, size);
      have_fmt = true;
    } else if (id == "data" && !have_data) {
      data = bytes.substr(body, size);
      have_data = true;
    }
    // Chunks start on even offsets; the pad byte after an odd chunk may be missing at the end.
    pos = body + size;
    if (size % 2 == 1 && pos < end) ++pos;
  }
  if (!have_fmt) return Malformed("no fmt chunk");
  if (!have_data) return Malformed("no data chunk");

  auto format = ParseFormat(fmt_chunk);
  if (!format) return std::unexpected(format.error());
  const Format& f = *format;
  size_t frames = data.size() / f.block_align;
  // A streamed file may end inside a frame when its writer stopped; that frame is dropped.
  if (data.size() % f.block_align != 0 && !streamed) {
    return Malformed("data size " + std::to_string(data.size()) +
                     " is not a whole number of frames of " + std::to_string(f.block_align) +
                     " bytes");
  }

  const double seconds = static_cast<double>(frames) / f.sample_rate;
  if (seconds > max_seconds) return std::unexpected(AudioTooLong(seconds, max_seconds));

  PcmAudio audio;
  audio.sample_rate = f.sample_rate;
  audio.channels = f.channels;
  audio.bits = f.bits;
  audio.is_float = f.tag == kFormatFloat;
  audio.mono.reserve(frames);
  AppendMono(HeadOf(f, 0), data.substr(0, frames * f.block_align), audio.mono);
  return audio;
}

base::Result<std::optional<WavHead>> ReadWavHead(std::string_view bytes) {
  if (bytes.size() < 12) return std::nullopt;
  if (bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    return Malformed("no RIFF/WAVE header");
  }
  std::optional<Format> format;
  size_t pos = 12;
  while (bytes.size() - pos >= 8) {
    const std::string_view id = bytes.substr(pos, 4);
    const uint32_t size = U32(bytes, pos + 4);
    const size_t body = pos + 8;
    if (id == "data") {
      if (!format) return Malformed("no fmt chunk before the samples");
      return HeadOf(*format, body);
    }
    // Chunks before the samples must arrive whole; they are small (format, list, fact).
    if (size > bytes.size() - body) return std::nullopt;
    if (id == "fmt " && !format) {
      auto parsed = ParseFormat(bytes.substr(body, size));
      if (!parsed) return std::unexpected(parsed.error());
      format = *parsed;
    }
    pos = body + size + size % 2;
  }
  return std::nullopt;
}

size_t AppendMono(const WavHead& head, std::string_view data, std::vector<float>& out) {
  const Format f{.tag = head.tag,
                 .channels = head.channels,
                 .sample_rate = head.sample_rate,
                 .block_align = static_cast<int>(head.block_align),
                 .bits = head.bits};
  const size_t frames = data.size() / head.block_align;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const int step = f.bits / 8;
  for (size_t i = 0; i < frames; ++i, p += f.block_align) {
    float sum = 0.0f;
    for (int c = 0; c < f.channels; ++c) sum += Sample(p + c * step, f);
    out.push_back(sum / static_cast<float>(f.channels));
  }
  return frames * head.block_align;
}

}  // namespace quendle::server
