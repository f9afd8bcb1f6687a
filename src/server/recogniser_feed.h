// How the audio of one utterance reaches a PocketSphinx decoder, in blocks so that a decode
// can be stopped between two of them, and with which cepstral mean normalisation (CMN).
//
// The model was trained with the mean taken over each whole utterance. Feeding raw audio in
// blocks makes PocketSphinx switch to its live CMN for good: it keeps the model's starting
// mean through a short utterance and carries its estimate from one request to the next, so
// results depend on earlier requests and a voice far from the model's mean is misheard until
// the estimate has caught up. Whole audio is therefore turned into cepstra first, normalised
// over the utterance and then fed block by block. Streamed audio cannot wait for its end; it
// uses the live form, restarted for every utterance and renewed after every block.
//
// Callers hold the decoder between ps_start_utt and ps_end_utt.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "server/recogniser.h"

typedef struct ps_decoder_s ps_decoder_t;

namespace quendle::server {

enum class Fed { kAll, kStopped, kFailed };

// Feeds all of `pcm` normalised by its own cepstral mean.
Fed FeedWithUtteranceMean(ps_decoder_t* decoder, std::span<const int16_t> pcm,
                          const KeepDecoding& keep_going);

// Starts live CMN for a new utterance from `start`, so that the result does not depend on
// what the decoder heard before. The estimate then follows the utterance block by block.
void StartLiveMean(ps_decoder_t* decoder, std::span<const float> start);

// The live mean is renewed after every this many samples (a quarter second) and at the end.
inline constexpr size_t kLiveMeanSamples = 4000;

// Feeds streamed audio after StartLiveMean, in any split, without renewing the mean; false
// when PocketSphinx fails.
bool FeedLiveAudio(ps_decoder_t* decoder, std::span<const int16_t> pcm);
// Renews the live mean from the frames seen so far.
void RenewLiveMean(ps_decoder_t* decoder);

// StartLiveMean and then all of `pcm` in blocks of kLiveMeanSamples, renewing the mean after
// each.
Fed FeedWithLiveMean(ps_decoder_t* decoder, std::span<const float> start,
                     std::span<const int16_t> pcm, const KeepDecoding& keep_going);

// "41.00,-5.29,..." as PocketSphinx's -cmninit writes a mean: up to `size` comma-separated
// numbers; missing ones are zero.
base::Result<std::vector<float>> ParseCepstralMean(std::string_view text, size_t size);

}  // namespace quendle::server
