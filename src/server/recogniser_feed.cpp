#include "server/recogniser_feed.h"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace quendle::server {
namespace {

constexpr int32 kBlockFrames = 25;  // a quarter second as cepstra (100 per second)

// How many frames the starting mean weighs against the utterance's own frames while live CMN
// follows the utterance; the estimate is renewed after every block.
constexpr int32 kLivePriorFrames = 100;

struct CepstraDeleter {
  void operator()(mfcc_t** cepstra) const { ckd_free_2d(cepstra); }
};
using Cepstra = std::unique_ptr<mfcc_t*[], CepstraDeleter>;

// The decoder's own front end turns the audio into cepstra, as it would during a decode.
Cepstra ComputeCepstra(fe_t* fe, std::span<const int16_t> pcm, int32* frames) {
  const int16* data = pcm.data();
  size_t samples = pcm.size();
  int32 expected = 0;
  if (fe_process_frames(fe, nullptr, &samples, nullptr, &expected, nullptr) < 0) return nullptr;
  // One more row for the partial frame that ending the utterance flushes.
  Cepstra cepstra(static_cast<mfcc_t**>(
      ckd_calloc_2d(expected + 1, fe_get_output_size(fe), sizeof(mfcc_t))));
  fe_start_utt(fe);
  int32 got = expected;
  if (fe_process_frames(fe, &data, &samples, cepstra.get(), &got, nullptr) < 0) return nullptr;
  int32 tail = 0;
  fe_end_utt(fe, cepstra[got], &tail);
  *frames = got + tail;
  return cepstra;
}

}  // namespace

Fed FeedWithUtteranceMean(ps_decoder_t* decoder, std::span<const int16_t> pcm,
                          const KeepDecoding& keep_going) {
  int32 frames = 0;
  Cepstra cepstra = ComputeCepstra(ps_get_fe(decoder), pcm, &frames);
  if (!cepstra) return Fed::kFailed;
  feat_t* feat = ps_get_feat(decoder);
  // PocketSphinx's mean skips frames without energy and divides by the rest: at least one.
  const bool has_energy = std::any_of(cepstra.get(), cepstra.get() + frames,
                                      [](const mfcc_t* frame) { return frame[0] >= 0; });
  if (feat->cmn_struct != nullptr && has_energy) {
    cmn(feat->cmn_struct, cepstra.get(), FALSE, frames);
  }
  feat->cmn = CMN_NONE;  // normalised above, once
  // Without the flat pass the decoder keeps its features in a ring, which ps_process_cep
  // mishandles: the search gets nothing and every word is lost. Asking for no search of zero
  // frames makes the decoder keep the whole utterance's features, as the flat pass does.
  if (ps_process_cep(decoder, cepstra.get(), 0, TRUE, FALSE) < 0) return Fed::kFailed;
  for (int32 at = 0; at < frames; at += kBlockFrames) {
    if (keep_going && !keep_going()) return Fed::kStopped;
    if (ps_process_cep(decoder, cepstra.get() + at, std::min(kBlockFrames, frames - at), FALSE,
                       FALSE) < 0) {
      return Fed::kFailed;
    }
  }
  return Fed::kAll;
}

void StartLiveMean(ps_decoder_t* decoder, std::span<const float> start) {
  feat_t* feat = ps_get_feat(decoder);
  cmn_t* live = feat->cmn_struct;
  if (live == nullptr) return;
  feat->cmn = CMN_LIVE;
  const size_t size = std::min(start.size(), static_cast<size_t>(live->veclen));
  for (size_t i = 0; i < size; ++i) {
    live->cmn_mean[i] = start[i];
    live->sum[i] = start[i] * kLivePriorFrames;
  }
  live->nframe = kLivePriorFrames;
}

bool FeedLiveAudio(ps_decoder_t* decoder, std::span<const int16_t> pcm) {
  return ps_process_raw(decoder, pcm.data(), pcm.size(), FALSE, FALSE) >= 0;
}

void RenewLiveMean(ps_decoder_t* decoder) {
  // PocketSphinx itself renews the live mean only every few seconds; short push-to-talk
  // utterances would keep the starting mean throughout.
  cmn_t* live = ps_get_feat(decoder)->cmn_struct;
  if (live != nullptr && live->nframe > 0) {
    for (int32 i = 0; i < live->veclen; ++i) live->cmn_mean[i] = live->sum[i] / live->nframe;
  }
}

Fed FeedWithLiveMean(ps_decoder_t* decoder, std::span<const float> start,
                     std::span<const int16_t> pcm, const KeepDecoding& keep_going) {
  StartLiveMean(decoder, start);
  for (size_t at = 0; at < pcm.size(); at += kLiveMeanSamples) {
    if (keep_going && !keep_going()) return Fed::kStopped;
    if (!FeedLiveAudio(decoder, pcm.subspan(at, std::min(kLiveMeanSamples, pcm.size() - at)))) {
      return Fed::kFailed;
    }
    RenewLiveMean(decoder);
  }
  return Fed::kAll;
}

base::Result<std::vector<float>> ParseCepstralMean(std::string_view text, size_t size) {
  std::vector<float> mean;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    float value = 0;
    auto [next, ec] = std::from_chars(at, end, value);
    if (ec != std::errc() || (next != end && *next != ',')) {
      return base::Fail("invalid cepstral mean \"" + std::string(text) + "\"");
    }
    mean.push_back(value);
    at = next == end ? end : next + 1;
  }
  if (mean.empty() || mean.size() > size) {
    return base::Fail("a cepstral mean has 1 to " + std::to_string(size) + " values, not " +
                      std::to_string(mean.size()));
  }
  mean.resize(size, 0.0f);  // as PocketSphinx reads a shorter -cmninit
  return mean;
}

}  // namespace quendle::server
