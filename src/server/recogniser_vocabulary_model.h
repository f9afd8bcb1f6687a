// Puts a user vocabulary into a loaded decoder: its words into the dictionary and a small
// model of its phrases mixed into the general language model.
#pragma once

#include "base/error.h"
#include "server/recogniser_vocabulary.h"

struct ps_decoder_s;
struct cmd_ln_s;
struct ngram_model_s;

namespace quendle::server {

// Returns the language model now searched, owned by the decoder.
base::Result<ngram_model_s*> FavourVocabulary(ps_decoder_s* decoder, cmd_ln_s* config,
                                              const Vocabulary& vocabulary);

}  // namespace quendle::server
