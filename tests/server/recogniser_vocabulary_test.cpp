#include "server/recogniser_vocabulary.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "speech.h"

namespace quendle::server {
namespace {

using Phrases = std::vector<std::vector<std::string>>;
using Pronunciations = std::vector<std::pair<std::string, std::string>>;

TEST(VocabularyTest, ParsesPhrasesPronunciationsAndComments) {
  auto vocabulary = ParseVocabulary(
      "# my game\n"
      "GG\n"
      "  push   Mid  # where the team meets\n"
      "\n"
      "gank = g ae ng k\r\n"
      "don't feed");
  ASSERT_TRUE(vocabulary) << vocabulary.error().Message();
  EXPECT_EQ(vocabulary->phrases,
            (Phrases{{"gg"}, {"push", "mid"}, {"gank"}, {"don't", "feed"}}));
  EXPECT_EQ(vocabulary->pronunciations, (Pronunciations{{"gank", "G AE NG K"}}));
}

TEST(VocabularyTest, RejectsMalformedLinesNamingTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"gg\nl33t\n", "line 2: \"l33t\" has characters other than letters and apostrophes"},
      {"gank mid = G AE NG K", "line 1: a pronunciation is one word, '=', then its phones"},
      {"gank =", "line 1: a pronunciation is one word, '=', then its phones"},
      {"= G AE NG K", "line 1: a pronunciation is one word, '=', then its phones"},
      {"ok\n\nmid-lane", "line 3: \"mid-lane\" has characters other than letters and apostrophes"},
  };
  for (const auto& c : cases) {
    auto vocabulary = ParseVocabulary(c.text);
    ASSERT_FALSE(vocabulary) << c.text;
    EXPECT_EQ(vocabulary.error().Message(), c.error) << c.text;
  }
}

TEST(VocabularyTest, ReadsAFileAndRefusesMissingOrHugeOnes) {
  testing::TempDir dir;
  const auto small = dir.Path() / "small.txt", huge = dir.Path() / "huge.txt";
  std::ofstream(small) << "baron\n";
  std::ofstream(huge) << std::string(300 * 1024, 'a');
  auto read = ReadVocabularyFile(small.string());
  ASSERT_TRUE(read) << read.error().Message();
  EXPECT_EQ(read->phrases, (Phrases{{"baron"}}));
  auto missing = ReadVocabularyFile((dir.Path() / "none.txt").string());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().Message().find("cannot open"), std::string::npos);
  auto too_big = ReadVocabularyFile(huge.string());
  ASSERT_FALSE(too_big);
  EXPECT_NE(too_big.error().Message().find("larger than 256 KiB"), std::string::npos);
}

TEST(VocabularyTest, SpellsOnlyShortAbbreviations) {
  EXPECT_EQ(SpelledPronunciation("gg"), "JH IY JH IY");
  EXPECT_EQ(SpelledPronunciation("AFK"), "EY EH F K EY");
  EXPECT_EQ(SpelledPronunciation("noobs"), std::nullopt);
  EXPECT_EQ(SpelledPronunciation("o'k"), std::nullopt);
  EXPECT_EQ(SpelledPronunciation(""), std::nullopt);
}

}  // namespace
}  // namespace quendle::server
