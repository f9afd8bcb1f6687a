// Word error rate as the speech benchmarks count it: both texts are normalised (lower case,
// punctuation dropped, numbers as English words, hyphens as spaces, bracketed notes such as
// "(5 seconds of silence)" dropped because nobody says them), then aligned word by word.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quendle::bench {

std::vector<std::string> NormalisedWords(std::string_view text);

// Word-level edit distance: substitutions + deletions + insertions.
size_t WordErrors(const std::vector<std::string>& reference,
                  const std::vector<std::string>& heard);

// Errors over reference words, summed over many utterances.
struct ErrorTally {
  size_t words = 0;
  size_t errors = 0;
  void Add(size_t reference_words, size_t word_errors) {
    words += reference_words;
    errors += word_errors;
  }
  double Percent() const { return words == 0 ? 0.0 : 100.0 * errors / words; }
};

}  // namespace quendle::bench
