#include "server/recogniser_vocabulary.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace quendle::server {
namespace {

// A vocabulary is a short list typed by hand; a bigger file is a mistake (a word list or a
// recording picked by accident) and would slow every recogniser's start.
constexpr size_t kMaxVocabularyBytes = 256 * 1024;

std::vector<std::string> SplitWords(std::string_view text) {
  std::istringstream in{std::string(text)};
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

base::Result<std::string> VocabularyWord(std::string word, size_t line) {
  for (char& c : word) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::isalpha(u) && c != '\'') {
      return base::Fail("line " + std::to_string(line) + ": \"" + word +
                        "\" has characters other than letters and apostrophes");
    }
    c = static_cast<char>(std::tolower(u));
  }
  return word;
}

// The names of the letters in the dictionary's phones.
const char* const kLetterNames[26] = {
    "EY", "B IY", "S IY", "D IY", "IY", "EH F", "JH IY", "EY CH", "AY", "JH EY", "K EY", "EH L",
    "EH M", "EH N", "OW", "P IY", "K Y UW", "AA R", "EH S", "T IY", "Y UW", "V IY",
    "D AH B AH L Y UW", "EH K S", "W AY", "Z IY"};

std::string Log10(double p) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", std::log10(p));
  return text;
}

}  // namespace

base::Result<Vocabulary> ParseVocabulary(std::string_view text) {
  Vocabulary vocabulary;
  size_t line_number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    const size_t equals = line.find('=');
    std::vector<std::string> words = SplitWords(line.substr(0, equals));
    if (equals != std::string_view::npos) {
      std::vector<std::string> phones = SplitWords(line.substr(equals + 1));
      if (words.size() != 1 || phones.empty()) {
        return base::Fail("line " + std::to_string(line_number) +
                          ": a pronunciation is one word, '=', then its phones");
      }
      std::string joined;
      for (std::string& phone : phones) {
        std::transform(phone.begin(), phone.end(), phone.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        joined += (joined.empty() ? "" : " ") + phone;
      }
      auto word = VocabularyWord(words[0], line_number);
      if (!word) return std::unexpected(word.error());
      vocabulary.pronunciations.emplace_back(*word, joined);
    }
    if (words.empty()) continue;
    std::vector<std::string> phrase;
    for (const std::string& w : words) {
      auto word = VocabularyWord(w, line_number);
      if (!word) return std::unexpected(word.error());
      phrase.push_back(*word);
    }
    vocabulary.phrases.push_back(std::move(phrase));
  }
  return vocabulary;
}

base::Result<Vocabulary> ReadVocabularyFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Wrapped("failed to read vocabulary", base::Error("cannot open " + path));
  std::string text;
  text.resize(kMaxVocabularyBytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxVocabularyBytes) {
    return base::Wrapped("failed to read vocabulary",
                         base::Error(path + " is larger than " +
                                     std::to_string(kMaxVocabularyBytes / 1024) + " KiB"));
  }
  auto vocabulary = ParseVocabulary(text);
  if (!vocabulary) return base::Wrapped("failed to read vocabulary " + path, vocabulary.error());
  return vocabulary;
}

std::optional<std::string> SpelledPronunciation(std::string_view word) {
  if (word.empty() || word.size() > 4) return std::nullopt;
  std::string phones;
  for (char c : word) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::isalpha(u)) return std::nullopt;
    phones += (phones.empty() ? "" : " ") + std::string(kLetterNames[std::tolower(u) - 'a']);
  }
  return phones;
}

std::string VocabularyArpa(const Vocabulary& vocabulary) {
  // Counts with sentence marks, then absolute discounting: each seen bigram gives up a share
  // that the word's back-off weight hands to the unigrams.
  constexpr double kDiscount = 0.5;
  std::map<std::string, double> unigrams = {{"<s>", 0}, {"</s>", 0}};
  std::map<std::pair<std::string, std::string>, double> bigrams;
  std::map<std::string, double> follows;  // how often a word starts a bigram
  double tokens = 0;
  for (const auto& phrase : vocabulary.phrases) {
    std::vector<std::string> marked = {"<s>"};
    marked.insert(marked.end(), phrase.begin(), phrase.end());
    marked.push_back("</s>");
    for (size_t i = 0; i < marked.size(); ++i) {
      if (i > 0) unigrams[marked[i]] += 1, tokens += 1;
      if (i + 1 < marked.size()) {
        bigrams[{marked[i], marked[i + 1]}] += 1;
        follows[marked[i]] += 1;
      }
    }
  }
  std::map<std::string, size_t> distinct_followers;
  for (const auto& [pair, count] : bigrams) ++distinct_followers[pair.first];

  std::string arpa = "\\data\\\nngram 1=" + std::to_string(unigrams.size()) +
                     "\nngram 2=" + std::to_string(bigrams.size()) + "\n\n\\1-grams:\n";
  // Add-one unigrams, so that even <s> has a probability the reader accepts.
  const double unigram_total = tokens + static_cast<double>(unigrams.size());
  for (const auto& [word, count] : unigrams) {
    const double backoff =
        follows.count(word) ? kDiscount * distinct_followers[word] / follows[word] : 1.0;
    arpa += Log10((count + 1) / unigram_total) + " " + word + " " + Log10(backoff) + "\n";
  }
  arpa += "\n\\2-grams:\n";
  for (const auto& [pair, count] : bigrams) {
    arpa += Log10((count - kDiscount) / follows[pair.first]) + " " + pair.first + " " +
            pair.second + "\n";
  }
  arpa += "\n\\end\\\n";
  return arpa;
}

}  // namespace quendle::server
