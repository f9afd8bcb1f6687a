// One PocketSphinx decoder with Debian's US English model. A decoder holds about 100 MB and
// takes most of a second to load, so the service keeps a few and reuses them; each call
// resets the decoder's stream state first, so a result never depends on earlier requests.
// Not thread-safe: one caller at a time (the pool hands each decoder to one request).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "server/recogniser_vocabulary.h"

struct ps_decoder_s;
struct cmd_ln_s;
struct ngram_model_s;

namespace quendle::server {

// Asked between blocks of audio while decoding; false ends the decode early.
using KeepDecoding = std::function<bool()>;

// A decode ended early because KeepDecoding said so.
const base::Error& ErrDecodeStopped();

struct RecognisedWord {
  std::string word;    // lower case, without alternate-pronunciation suffixes
  int32_t token = 0;   // the word's id in the language model
  double start = 0.0;  // seconds from the start of the audio
  double end = 0.0;
  double log_posterior = 0.0;  // natural log of the word's posterior probability
};

// PocketSphinx flags by name and value, e.g. {"-lw", "9"}; applied over the service's own.
using DecoderSettings = std::vector<std::pair<std::string, std::string>>;

struct Recognition {
  std::vector<RecognisedWord> words;  // only real words: no silence or noise fillers
  double no_speech = 1.0;             // share of the audio's frames not inside a word
  std::string Text() const;           // the words joined by single blanks
};

class Recogniser {
 public:
  // Loads the model from a directory laid out as Debian's pocketsphinx-en-us: the acoustic
  // model in en-us/, the language model en-us.lm.bin and the dictionary cmudict-en-us.dict.
  // `overrides` replace the service's settings; the benchmarks use them to compare settings.
  // A non-empty `vocabulary` is favoured over the general language model.
  // `model_dir` is UTF-8.
  static base::Result<std::unique_ptr<Recogniser>> Load(const std::string& model_dir,
                                                        const DecoderSettings& overrides = {},
                                                        const Vocabulary& vocabulary = {});
  ~Recogniser();
  Recogniser(const Recogniser&) = delete;
  Recogniser& operator=(const Recogniser&) = delete;

  // The value in force of a text flag such as "-cmn" or "-cmninit", once the model's own
  // feature settings and the overrides are applied; empty when it has none.
  std::string TextSetting(const std::string& name) const;

  // Decodes 16 kHz 16-bit mono audio as one utterance, fed in blocks of a quarter second so
  // that `keep_going` (when set) can end a decode nobody waits for any more. The cepstral
  // mean is taken over the whole utterance ("-cmn batch", the default); with "-cmn live" it
  // is estimated block by block from "-cmninit" on, as a decode of streamed audio must.
  base::Result<Recognition> Recognise(std::span<const int16_t> pcm,
                                      const KeepDecoding& keep_going = {});

  // The same decode for audio that arrives while it is spoken: StartUtterance, FeedUtterance
  // for each piece as it comes (any split), FinishUtterance for the final search and the
  // words. Its audio is normalised live; it gives what Recognise gives with "-cmn live".
  // An utterance left unfinished (its client went away) is ended at the decoder's next use.
  base::Status StartUtterance();
  base::Status FeedUtterance(std::span<const int16_t> pcm);
  base::Result<Recognition> FinishUtterance();

 private:
  Recogniser(cmd_ln_s* config, ps_decoder_s* decoder, ngram_model_s* lm,
             std::vector<float> live_mean_start, bool utterance_mean)
      : config_(config),
        decoder_(decoder),
        lm_(lm),
        live_mean_start_(std::move(live_mean_start)),
        utterance_mean_(utterance_mean) {}
  cmd_ln_s* config_;
  ps_decoder_s* decoder_;
  ngram_model_s* lm_;  // owned by the decoder
  std::vector<float> live_mean_start_;  // -cmninit: a live-normalised utterance's first mean
  bool utterance_mean_;  // -cmn batch: Recognise normalises by the whole utterance's mean
  bool utterance_open_ = false;  // a stopped decode's utterance, ended at the next use

  size_t fed_samples_ = 0;  // of the incremental utterance

  void EndStoppedUtterance();
  // The words of the utterance just ended, over `samples` samples of audio.
  Recognition CollectWords(size_t samples) const;
};

}  // namespace quendle::server
