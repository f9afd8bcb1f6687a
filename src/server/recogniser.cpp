#include "server/recogniser.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/ngram_model.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "base/path_text.h"
#include "server/platform.h"
#include "server/recogniser_feed.h"
#include "server/recogniser_vocabulary_model.h"

namespace quendle::server {
namespace {

bool IsFiller(std::string_view word) {
  // <s>, </s>, <sil>, [NOISE], [SPEECH] and the model's +NOISE+ style fillers.
  return word.empty() || word.front() == '<' || word.front() == '[' || word.front() == '+';
}

// "hello(2)" names the second pronunciation of "hello".
std::string BaseWord(std::string_view word) {
  size_t paren = word.find('(');
  if (paren != std::string_view::npos && paren > 0 && word.back() == ')') {
    word = word.substr(0, paren);
  }
  std::string lower(word);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

const base::Error& ErrDecodeStopped() {
  static const base::Error error("decoding stopped");
  return error;
}

std::string Recognition::Text() const {
  std::string text;
  for (const auto& w : words) {
    if (!text.empty()) text += ' ';
    text += w.word;
  }
  return text;
}

base::Result<std::unique_ptr<Recogniser>> Recogniser::Load(const std::string& model_dir,
                                                           const DecoderSettings& overrides,
                                                           const Vocabulary& vocabulary) {
  namespace fs = std::filesystem;
  const fs::path dir = base::PathFromUtf8(model_dir);
  const fs::path hmm = dir / "en-us", lm = dir / "en-us.lm.bin", dict = dir / "cmudict-en-us.dict";
  for (const fs::path& p : {hmm / "mdef", lm, dict}) {
    std::error_code ec;
    if (!fs::exists(p, ec)) {
      return base::Wrapped("failed to load speech model",
                           base::Error(base::PathText(p) + " is missing"));
    }
  }
  // PocketSphinx opens the files itself, by char* names.
  std::string names[3];
  const fs::path* paths[3] = {&hmm, &lm, &dict};
  for (int i = 0; i < 3; ++i) {
    auto name = CLibraryPath(*paths[i]);
    if (!name) return base::Wrapped("failed to load speech model", name.error());
    names[i] = *std::move(name);
  }
  // PocketSphinx logs every step of every decode; this service logs one line per request.
  static std::once_flag quiet;
  std::call_once(quiet, [] { err_set_logfp(nullptr); });

  DecoderSettings settings = {{"-hmm", names[0]}, {"-lm", names[1]}, {"-dict", names[2]},
                              // Keep every frame so that word times match the audio.
                              {"-remove_silence", "no"},
                              // Measured on recorded speech: fewer word errors on short and
                              // long clips alike at about 0.7 of the CPU, and no more errors on
                              // game phrases. Without the flat pass the search at the end of a
                              // streamed utterance is short; the noise filter hurt clean speech.
                              {"-fwdflat", "no"},
                              {"-remove_noise", "no"},
                              {"-wip", "0.3"},
                              {"-bestpathlw", "12"},
                              {"-maxhmmpf", "10000"},
                              {"-maxwpf", "20"}};
  for (const auto& [name, value] : overrides) {
    // PocketSphinx refuses a flag given twice, so an override replaces the value in place.
    auto same = std::find_if(settings.begin(), settings.end(),
                             [&name](const auto& setting) { return setting.first == name; });
    if (same != settings.end()) {
      same->second = value;
    } else {
      settings.emplace_back(name, value);
    }
  }
  std::vector<char*> argv;
  for (auto& [name, value] : settings) {
    argv.push_back(name.data());
    argv.push_back(value.data());
  }
  cmd_ln_t* config =
      cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(argv.size()), argv.data(), TRUE);
  if (config == nullptr) {
    return base::Wrapped("failed to load speech model", base::Error("invalid decoder settings"));
  }
  ps_decoder_t* decoder = ps_init(config);
  if (decoder == nullptr) {
    cmd_ln_free_r(config);
    return base::Wrapped("failed to load speech model",
                         base::Error("PocketSphinx could not read " + model_dir));
  }
  // The decoder's one search is named "_default". (Asking the decoder for its current search
  // name instead leaks an iterator inside PocketSphinx on every call.)
  ngram_model_t* language_model = ps_get_lm(decoder, "_default");
  if (language_model == nullptr) {
    ps_free(decoder);
    cmd_ln_free_r(config);
    return base::Wrapped("failed to load speech model",
                         base::Error("the decoder has no language model"));
  }
  if (!vocabulary.Empty()) {
    auto favoured = FavourVocabulary(decoder, config, vocabulary);
    if (!favoured) {
      ps_free(decoder);
      cmd_ln_free_r(config);
      return base::Wrapped("failed to load vocabulary", favoured.error());
    }
    language_model = *favoured;
  }
  // ps_init replaces -cmn and -cmninit with the model's feat.params; a caller's own choice is
  // applied afterwards so that it takes effect and reads back as the value in force.
  for (const auto& [name, value] : overrides) {
    if (name == "-cmn" || name == "-cmninit") cmd_ln_set_str_r(config, name.c_str(), value.c_str());
  }
  const std::string normalisation = cmd_ln_str_r(config, "-cmn");
  // Streamed audio is always normalised live, from this mean; whole audio only with -cmn live.
  const char* start = cmd_ln_str_r(config, "-cmninit");
  auto live_mean_start = ParseCepstralMean(start ? start : "", feat_cepsize(ps_get_feat(decoder)));
  if (!live_mean_start || (normalisation != "batch" && normalisation != "live")) {
    ps_free(decoder);
    cmd_ln_free_r(config);
    return base::Wrapped("failed to load speech model",
                         live_mean_start ? base::Error("-cmn is batch or live, not " + normalisation)
                                         : live_mean_start.error());
  }
  return std::unique_ptr<Recogniser>(new Recogniser(config, decoder, language_model,
                                                    *std::move(live_mean_start),
                                                    normalisation == "batch"));
}

std::string Recogniser::TextSetting(const std::string& name) const {
  const char* value = cmd_ln_exists_r(config_, name.c_str()) ? cmd_ln_str_r(config_, name.c_str())
                                                             : nullptr;
  return value ? value : "";
}

Recogniser::~Recogniser() {
  EndStoppedUtterance();
  ps_free(decoder_);
  cmd_ln_free_r(config_);
}

void Recogniser::EndStoppedUtterance() {
  if (!utterance_open_) return;
  ps_end_utt(decoder_);
  utterance_open_ = false;
}

base::Result<Recognition> Recogniser::Recognise(std::span<const int16_t> pcm,
                                                const KeepDecoding& keep_going) {
  Recognition result;
  if (pcm.empty()) return result;
  EndStoppedUtterance();
  // A fresh stream resets the noise estimate and the frame counter left by earlier requests.
  if (ps_start_stream(decoder_) < 0 || ps_start_utt(decoder_) < 0) {
    return base::Fail("failed to start decoding");
  }
  const Fed fed = utterance_mean_
                      ? FeedWithUtteranceMean(decoder_, pcm, keep_going)
                      : FeedWithLiveMean(decoder_, live_mean_start_, pcm, keep_going);
  if (fed == Fed::kStopped) {
    // Ending an utterance runs the decoder's final pass over all of it, seconds for a long
    // recording; a stopped decode leaves that to the decoder's next use, so a stop is quick.
    utterance_open_ = true;
    return std::unexpected(ErrDecodeStopped());
  }
  if (ps_end_utt(decoder_) < 0 || fed == Fed::kFailed) return base::Fail("failed to decode audio");
  return CollectWords(pcm.size());
}

base::Status Recogniser::StartUtterance() {
  EndStoppedUtterance();
  if (ps_start_stream(decoder_) < 0 || ps_start_utt(decoder_) < 0) {
    return base::Fail("failed to start decoding");
  }
  StartLiveMean(decoder_, live_mean_start_);
  utterance_open_ = true;
  fed_samples_ = 0;
  return {};
}

base::Status Recogniser::FeedUtterance(std::span<const int16_t> pcm) {
  if (!utterance_open_) return base::Fail("failed to decode audio: no utterance started");
  // Decoded at once, whatever the split; the mean is renewed where a whole upload renews it,
  // so both give the same words.
  while (!pcm.empty()) {
    const size_t n =
        std::min(pcm.size(), kLiveMeanSamples - fed_samples_ % kLiveMeanSamples);
    if (!FeedLiveAudio(decoder_, pcm.first(n))) return base::Fail("failed to decode audio");
    fed_samples_ += n;
    pcm = pcm.subspan(n);
    if (fed_samples_ % kLiveMeanSamples == 0) RenewLiveMean(decoder_);
  }
  return {};
}

base::Result<Recognition> Recogniser::FinishUtterance() {
  if (!utterance_open_) return base::Fail("failed to decode audio: no utterance started");
  utterance_open_ = false;
  if (fed_samples_ % kLiveMeanSamples != 0) RenewLiveMean(decoder_);
  if (ps_end_utt(decoder_) < 0) return base::Fail("failed to decode audio");
  return CollectWords(fed_samples_);
}

Recognition Recogniser::CollectWords(size_t samples) const {
  Recognition result;
  if (samples == 0) return result;
  const double frame_rate = static_cast<double>(cmd_ln_int32_r(config_, "-frate"));
  logmath_t* logmath = ps_get_logmath(decoder_);
  const double total_frames = static_cast<double>(samples) * frame_rate / 16000.0;
  bool first = true;
  int origin = 0;
  double word_frames = 0.0;
  for (ps_seg_t* seg = ps_seg_iter(decoder_); seg != nullptr; seg = ps_seg_next(seg)) {
    int sf = 0, ef = 0;
    ps_seg_frames(seg, &sf, &ef);
    if (first) {
      // The first segment opens the utterance; times count from there.
      origin = sf;
      first = false;
    }
    const char* raw = ps_seg_word(seg);
    if (raw == nullptr || IsFiller(raw)) continue;
    int32 ascr = 0, lscr = 0, lback = 0;
    int32 posterior = ps_seg_prob(seg, &ascr, &lscr, &lback);
    RecognisedWord word;
    word.word = BaseWord(raw);
    word.token = ngram_wid(lm_, word.word.c_str());
    word.start = (sf - origin) / frame_rate;
    word.end = (ef + 1 - origin) / frame_rate;
    word.log_posterior = std::min(0.0, logmath_log_to_ln(logmath, posterior));
    word_frames += ef + 1 - sf;
    result.words.push_back(std::move(word));
  }
  result.no_speech = total_frames > 0 ? std::clamp(1.0 - word_frames / total_frames, 0.0, 1.0) : 1.0;
  return result;
}

}  // namespace quendle::server
