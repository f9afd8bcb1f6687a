#include "server/recogniser_vocabulary_model.h"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/ngram_model.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "server/platform.h"

namespace quendle::server {
namespace {

// How much of the language model's probability goes to the vocabulary's own model.
constexpr float kVocabularyWeight = 0.05f;

base::Status AddWords(ps_decoder_t* decoder, const Vocabulary& vocabulary) {
  for (const auto& [word, phones] : vocabulary.pronunciations) {
    // A pronunciation for a known word is added beside the dictionary's own ones.
    std::string name = word;
    for (int n = 2;; ++n) {
      char* known = ps_lookup_word(decoder, name.c_str());
      if (known == nullptr) break;
      ckd_free(known);
      name = word + "(" + std::to_string(n) + ")";
    }
    if (ps_add_word(decoder, name.c_str(), phones.c_str(), FALSE) < 0) {
      return base::Fail("cannot add \"" + word + "\" as \"" + phones +
                        "\": the phones must be the model's");
    }
  }
  for (const auto& phrase : vocabulary.phrases) {
    for (const std::string& word : phrase) {
      char* known = ps_lookup_word(decoder, word.c_str());
      if (known != nullptr) {
        ckd_free(known);
        continue;
      }
      auto spelled = SpelledPronunciation(word);
      if (!spelled) {
        return base::Fail("no pronunciation for \"" + word + "\"; give one as \"" + word +
                          " = PHONES\"");
      }
      if (ps_add_word(decoder, word.c_str(), spelled->c_str(), FALSE) < 0) {
        return base::Fail("cannot add \"" + word + "\"");
      }
    }
  }
  return {};
}

// sphinxbase reads language models from files only; a temporary file holds it.
ngram_model_t* ReadArpa(const std::string& arpa, cmd_ln_t* config, logmath_t* logmath) {
  std::random_device random;
  const auto path = std::filesystem::temp_directory_path() /
                    ("quendle-vocabulary-" + std::to_string(random()) + std::to_string(random()));
  {
    std::ofstream out(path, std::ios::binary);
    if (!(out << arpa)) return nullptr;
  }
  auto name = CLibraryPath(path);
  ngram_model_t* model =
      name ? ngram_model_read(config, name->c_str(), NGRAM_ARPA, logmath) : nullptr;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return model;
}

}  // namespace

base::Result<ngram_model_t*> FavourVocabulary(ps_decoder_t* decoder, cmd_ln_t* config,
                                              const Vocabulary& vocabulary) {
  if (auto added = AddWords(decoder, vocabulary); !added) return std::unexpected(added.error());
  ngram_model_t* general = ps_get_lm(decoder, "_default");
  ngram_model_t* own = ReadArpa(VocabularyArpa(vocabulary), config, ps_get_logmath(decoder));
  if (own == nullptr) return base::Fail("cannot build the vocabulary's language model");
  ngram_model_t* models[] = {general, own};
  char general_name[] = "general", own_name[] = "vocabulary";
  char* names[] = {general_name, own_name};
  const float32 weights[] = {1.0f - kVocabularyWeight, kVocabularyWeight};
  // The mix takes its own reference to each model it mixes.
  ngram_model_t* mixed = ngram_model_set_init(config, models, names, weights, 2);
  ngram_model_free(own);
  if (mixed == nullptr) return base::Fail("cannot mix the vocabulary into the language model");
  const bool set = ps_set_lm(decoder, "vocabulary", mixed) == 0 &&
                   ps_set_search(decoder, "vocabulary") == 0;
  ngram_model_free(mixed);  // the search holds its own reference
  if (!set) return base::Fail("cannot search with the vocabulary's language model");
  ps_unset_search(decoder, "_default");
  return ps_get_lm(decoder, "vocabulary");
}

}  // namespace quendle::server
