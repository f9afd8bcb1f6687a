#include "word_errors.h"

#include <algorithm>
#include <cctype>

namespace quendle::bench {
namespace {

const char* const kOnes[] = {"zero",    "one",     "two",       "three",    "four",
                             "five",    "six",     "seven",     "eight",    "nine",
                             "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                             "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
const char* const kTens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy",
                             "eighty", "ninety"};

// A whole number as it is read out: 28 -> "twenty eight", 1234 -> "one thousand two hundred
// thirty four". Longer numbers than the clips hold are read digit by digit.
std::string NumberInWords(std::string_view digits) {
  if (digits.size() > 6) {
    std::string spoken;
    for (char d : digits) spoken += std::string(kOnes[d - '0']) + " ";
    return spoken;
  }
  long n = std::stol(std::string(digits));
  auto below_thousand = [](long v) {
    std::string s;
    if (v >= 100) s += std::string(kOnes[v / 100]) + " hundred ", v %= 100;
    if (v >= 20) s += std::string(kTens[v / 10]) + " ", v %= 10;
    if (v > 0 || s.empty()) s += std::string(kOnes[v]) + " ";
    return s;
  };
  if (n < 1000) return below_thousand(n);
  std::string s = below_thousand(n / 1000) + "thousand ";
  if (n % 1000 != 0) s += below_thousand(n % 1000);
  return s;
}

}  // namespace

std::vector<std::string> NormalisedWords(std::string_view text) {
  std::string spaced;
  int bracket_depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = text[i];
    if (c == '(' || c == '[') ++bracket_depth;
    if (bracket_depth > 0) {
      if ((c == ')' || c == ']') && --bracket_depth == 0) spaced += ' ';
      continue;
    }
    if (std::isdigit(c)) {
      size_t end = i;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      spaced += " " + NumberInWords(text.substr(i, end - i));
      // "28.8" is read "twenty eight point eight".
      if (end + 1 < text.size() && text[end] == '.' &&
          std::isdigit(static_cast<unsigned char>(text[end + 1]))) {
        spaced += "point ";
        ++end;
      }
      i = end - 1;
    } else if (std::isalpha(c) || c == '\'') {
      spaced += static_cast<char>(std::tolower(c));
    } else {
      spaced += ' ';  // hyphens and other punctuation separate words
    }
  }
  std::vector<std::string> words;
  size_t start = 0;
  while (start < spaced.size()) {
    size_t end = spaced.find(' ', start);
    if (end == std::string::npos) end = spaced.size();
    std::string word = spaced.substr(start, end - start);
    // Quotes around a word are punctuation; an apostrophe inside ("don't") is part of it.
    while (!word.empty() && word.front() == '\'') word.erase(word.begin());
    while (!word.empty() && word.back() == '\'') word.pop_back();
    if (!word.empty()) words.push_back(word);
    start = end + 1;
  }
  return words;
}

size_t WordErrors(const std::vector<std::string>& reference,
                  const std::vector<std::string>& heard) {
  std::vector<size_t> row(heard.size() + 1);
  for (size_t j = 0; j <= heard.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= reference.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= heard.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1,
                         diagonal + (reference[i - 1] != heard[j - 1] ? 1 : 0)});
      diagonal = above;
    }
  }
  return row[heard.size()];
}

}  // namespace quendle::bench
