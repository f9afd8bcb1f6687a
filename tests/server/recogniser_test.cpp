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

INSTANTIATE_TEST_SUITE_P(Normalisation, RecogniserTest,
                         ::testing::Values(DecoderSettings{},
                                           DecoderSettings{{"-cmn", "live"}}));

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

}  // namespace
}  // namespace quendle::server
