#include "server/transcription.h"

#include <zlib.h>

#include <cmath>
#include <vector>

#include "server/resampler.h"
#include "server/wav_reader.h"

namespace quendle::server {
namespace {

// Text length over its deflated length: high values flag repetitive, looping output.
double CompressionRatio(const std::string& text) {
  if (text.empty()) return 0.0;
  uLongf size = compressBound(text.size());
  std::vector<Bytef> packed(size);
  if (compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(),
                Z_BEST_COMPRESSION) != Z_OK || size == 0) {
    return 0.0;
  }
  return static_cast<double>(text.size()) / static_cast<double>(size);
}

}  // namespace

nlohmann::json TranscriptionJson(const Recognition& recognition, double duration) {
  using nlohmann::json;
  const std::string text = recognition.Text();
  json words = json::array();
  json tokens = json::array();
  double logprob_sum = 0.0;
  for (const auto& w : recognition.words) {
    words.push_back({{"word", w.word}, {"start", w.start}, {"end", w.end}});
    tokens.push_back(static_cast<int64_t>(w.token));
    logprob_sum += w.log_posterior;
  }
  json segments = json::array();
  if (!recognition.words.empty()) {
    // The upload is decoded as one utterance, so it forms one segment.
    segments.push_back({
        {"id", int64_t{0}},
        {"seek", int64_t{0}},
        {"start", 0.0},
        {"end", duration},
        {"text", text},
        {"tokens", tokens},
        {"temperature", 0.0},
        {"avg_logprob", logprob_sum / static_cast<double>(recognition.words.size())},
        {"compression_ratio", CompressionRatio(text)},
        {"no_speech_prob", recognition.no_speech},
        {"transient", false},
    });
  }
  return json{{"task", "transcribe"}, {"language", "en"},    {"duration", duration},
              {"segments", segments}, {"words", words}, {"text", text}};
}

base::Result<nlohmann::json> TranscribeWav(std::string_view wav, RecogniserPool& pool,
                                           double max_seconds, const KeepDecoding& keep_going) {
  auto audio = ReadWav(wav, max_seconds);
  if (!audio) return base::Wrapped("failed to read WAV", audio.error());
  auto pcm = ResampleForRecogniser(audio->mono, audio->sample_rate);
  if (!pcm) return std::unexpected(pcm.error());
  const double duration = audio->DurationSeconds();
  // The float samples are no longer needed; free them before the long decode.
  audio->mono = {};
  auto lease = pool.Acquire();
  auto recognition = lease->Recognise(*pcm, keep_going);
  if (!recognition) return base::Wrapped("failed to recognise speech", recognition.error());
  return TranscriptionJson(*recognition, duration);
}

}  // namespace quendle::server
