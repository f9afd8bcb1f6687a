// The recogniser decoding festival speech in-process: a decode's result must not depend on what
// the decoder heard before, in either cepstral mean normalisation, and a caller's -cmn and
// -cmninit must be the values in force although the model's feat.params sets its own.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/platform.h"
#include "server/recogniser.h"
#include "server/resampler.h"
#include "server/wav_reader.h"
#include "speech.h"

namespace quendle::server {
namespace {

std::vector<int16_t> Speech(const std::string& text) {
  auto audio = ReadWav(testing::SpeakWav(text));
  if (!audio) throw std::runtime_error(audio.error().Message());
  auto pcm = ResampleForRecogniser(audio->mono, audio->sample_rate);
  if (!pcm) throw std::runtime_error(pcm.error().Message());
  return *std::move(pcm);
}

struct Heard {
  std::string text;
  std::vector<double> times;
  bool operator==(const Heard&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Heard& heard) {
    out << '"' << heard.text << "\" at";
    for (double t : heard.times) out << ' ' << t;
    return out;
  }
};

Heard Decode(Recogniser& recogniser, const std::vector<int16_t>& pcm) {
  auto result = recogniser.Recognise(pcm);
  if (!result) throw std::runtime_error(result.error().Message());
  Heard heard{result->Text(), {}};
  for (const auto& word : result->words) heard.times.insert(heard.times.end(), {word.start, word.end});
  return heard;
}

class RecogniserTest : public ::testing::TestWithParam<DecoderSettings> {};

// Between two decodes of the same speech the decoder hears other speech (a loud, long
// sentence), uploaded and streamed (the stream's search is another one), and a decode that is
// stopped half way.
TEST_P(RecogniserTest, ResultDoesNotDependOnEarlierDecodes) {
  auto recogniser = Recogniser::Load(DefaultModelDir(), GetParam());
  ASSERT_TRUE(recogniser) << recogniser.error().Message();
  const auto hello = Speech("hello world");
  auto other = Speech("the baron is up, group mid now and push the top lane together");
  for (auto& sample : other) sample = static_cast<int16_t>(sample / 4);  // another level

  const Heard first = Decode(**recogniser, hello);
  ASSERT_NE(first.text, "");
  Decode(**recogniser, other);
  ASSERT_TRUE((*recogniser)->StartUtterance());
  ASSERT_TRUE((*recogniser)->FeedUtterance(other));
  auto streamed = (*recogniser)->FinishUtterance();
  ASSERT_TRUE(streamed) << streamed.error().Message();
  EXPECT_NE(streamed->Text(), "");
  int blocks = 0;
  auto stopped = (*recogniser)->Recognise(other, [&blocks] { return ++blocks < 3; });
  EXPECT_FALSE(stopped);
  EXPECT_EQ(Decode(**recogniser, hello), first);
}

// Both normalisations, and the flat pass the defaults leave out (without it an upload's
// decode once heard nothing).
INSTANTIATE_TEST_SUITE_P(Settings, RecogniserTest,
                         ::testing::Values(DecoderSettings{},
                                           DecoderSettings{{"-cmn", "live"}},
                                           DecoderSettings{{"-fwdflat", "yes"}}));

TEST(RecogniserSettingsTest, CepstralMeanSettingsTakeEffectOrAreRefused) {
  struct Case {
    DecoderSettings overrides;
    bool loads;
    std::string cmn, cmninit;  // read back when it loads
  };
  const std::string model_mean = "41.00,-5.29,-0.12,5.09,2.48,-4.07,-1.37,-1.78,-5.08,-2.05,"
                                 "-6.45,-1.42,1.17";
  const Case cases[] = {
      {{}, true, "batch", model_mean},
      {{{"-cmn", "live"}}, true, "live", model_mean},
      {{{"-cmn", "live"}, {"-cmninit", "50,4,10"}}, true, "live", "50,4,10"},
      {{{"-cmn", "prior"}}, false, "", ""},
      {{{"-cmn", "live"}, {"-cmninit", "50,x"}}, false, "", ""},
      {{{"-cmn", "live"}, {"-cmninit", "1,2,3,4,5,6,7,8,9,10,11,12,13,14"}}, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overrides.empty() ? "defaults" : c.overrides.back().second);
    auto recogniser = Recogniser::Load(DefaultModelDir(), c.overrides);
    ASSERT_EQ(static_cast<bool>(recogniser), c.loads);
    if (!recogniser) {
      EXPECT_NE(recogniser.error().Message().find("failed to load speech model"), std::string::npos);
      continue;
    }
    EXPECT_EQ((*recogniser)->TextSetting("-cmn"), c.cmn);
    EXPECT_EQ((*recogniser)->TextSetting("-cmninit"), c.cmninit);
  }
}


// A vocabulary's words enter the decoder's dictionary and language model: an abbreviation the
// dictionary lacks is heard, spelled letter by letter. A plain recogniser in the same process
// hears the same speech as before the vocabulary's was loaded and after it is gone.
TEST(VocabularyTest, VocabularyWordIsHeardWithoutDisturbingOtherRecognisers) {
  const auto speech = Speech("G G, W P. our jungler is A F K");
  auto plain = Recogniser::Load(DefaultModelDir());
  ASSERT_TRUE(plain) << plain.error().Message();
  const Heard before = Decode(**plain, speech);
  {
    auto vocabulary = ParseVocabulary("gg wp\nour jungler is afk\njungler = JH AH NG G L ER\n");
    ASSERT_TRUE(vocabulary) << vocabulary.error().Message();
    auto favouring = Recogniser::Load(DefaultModelDir(), {}, *vocabulary);
    ASSERT_TRUE(favouring) << favouring.error().Message();
    const Heard heard = Decode(**favouring, speech);
    EXPECT_EQ(heard.text, "gg wp our jungler is afk");
    EXPECT_EQ(Decode(**plain, speech), before);
    EXPECT_EQ(Decode(**favouring, speech), heard);
  }
  EXPECT_EQ(Decode(**plain, speech), before);
}

// Words the recogniser cannot pronounce are refused, not dropped.
TEST(VocabularyTest, UnpronounceableWordsAreRefused) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"jungler\n",
       "failed to load vocabulary: no pronunciation for \"jungler\"; give one as "
       "\"jungler = PHONES\""},
      {"gank = G AE NG KX\n",
       "failed to load vocabulary: cannot add \"gank\" as \"G AE NG KX\": the phones must be "
       "the model's"},
  };
  for (const auto& c : cases) {
    auto vocabulary = ParseVocabulary(c.text);
    ASSERT_TRUE(vocabulary) << c.text;
    auto loaded = Recogniser::Load(DefaultModelDir(), {}, *vocabulary);
    ASSERT_FALSE(loaded) << c.text;
    EXPECT_EQ(loaded.error().Message(), c.error);
  }
}

}  // namespace
}  // namespace quendle::server
