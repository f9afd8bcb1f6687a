// A user vocabulary: the words and phrases players say ("gg", "gank", "baron", "push mid")
// that the recogniser should favour over the general language model. A plain text file, one
// entry a line, '#' starts a comment:
//   gank bottom lane          a phrase (each word is favoured, and the words in this order)
//   gank = G AE NG K          a word with its pronunciation in the model's phones
// A word the dictionary lacks needs a pronunciation, except a short abbreviation of up to
// four letters ("gg", "afk"), which is spelled letter by letter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace quendle::server {

struct Vocabulary {
  std::vector<std::vector<std::string>> phrases;  // lower-case words, one list per entry
  std::vector<std::pair<std::string, std::string>> pronunciations;  // word, "G AE NG K"
  bool Empty() const { return phrases.empty(); }
};

// Errors name the line: "line 3: ...".
base::Result<Vocabulary> ParseVocabulary(std::string_view text);
base::Result<Vocabulary> ReadVocabularyFile(const std::string& path);

// The word's letters named one by one ("gg" -> "JH IY JH IY"), for abbreviations of up to
// four letters; nullopt for anything else.
std::optional<std::string> SpelledPronunciation(std::string_view word);

// The phrases as a small bigram language model in ARPA text, which the recogniser mixes into
// its general model so that these words and word orders become likelier.
std::string VocabularyArpa(const Vocabulary& vocabulary);

}  // namespace quendle::server
