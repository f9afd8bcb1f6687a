#include <gtest/gtest.h>

#include <vector>

#include "app/microphone/microphone.h"
#include "scripted_stream.h"

namespace quendle::microphone {
namespace {

using testing::Script;
using testing::ScriptedOpener;

OpenedStream open(ScriptedOpener& opener, int channels = 1) {
  auto opened = OpenDefaultStream(44100, channels, opener.Opener());
  EXPECT_TRUE(opened.has_value());
  EXPECT_TRUE(opened->s->Start().has_value());
  return *opened;
}

// Each pull in a sequence: how many frames are asked for, and the global frame numbers and
// reads expected after it.
struct PullCase {
  const char* name;
  std::vector<size_t> pulls;
  std::vector<size_t> firstFrame;  // frame number expected at samples[0] of each pull
  std::vector<int> readsAfter;
};

class StreamerPulls : public ::testing::TestWithParam<PullCase> {};

TEST_P(StreamerPulls, HandsOutEveryFrameOnceInOrder) {
  const PullCase& c = GetParam();
  ScriptedOpener opener;
  OpenedStream opened = open(opener);
  for (size_t p = 0; p < c.pulls.size(); ++p) {
    std::vector<Frame> samples(c.pulls[p], Frame{-7, -7});
    auto [n, more] = opened.s->Stream(samples);
    EXPECT_TRUE(more);
    ASSERT_EQ(n, c.pulls[p]);
    for (size_t k = 0; k < n; ++k) {
      ASSERT_EQ(samples[k].Left, static_cast<double>(c.firstFrame[p] + k)) << "pull " << p;
      ASSERT_EQ(samples[k].Right, samples[k].Left);
    }
    EXPECT_EQ(opener.log->Reads(), c.readsAfter[p]) << "pull " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pulls, StreamerPulls,
    ::testing::Values(
        PullCase{"Empty", {0, 0}, {0, 0}, {0, 0}},
        PullCase{"WholeBlocks", {512, 512, 512}, {0, 512, 1024}, {1, 2, 3}},
        PullCase{"ThreeHundredTwice", {300, 300, 212}, {0, 300, 600}, {1, 2, 2}},
        // 1200 frames take three reads (512, 512, 176 used); the next 336 come from block 3.
        PullCase{"LargerThanTwoBlocks", {1200, 336, 1}, {0, 1200, 1536}, {3, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Streamer, StereoTakesLeftFromChannelZeroAndRightFromChannelOne) {
  ScriptedOpener opener;
  OpenedStream opened = open(opener, 2);
  EXPECT_EQ(opener.channelsSeen, 2);
  EXPECT_EQ(opened.format.NumChannels, 2);
  std::vector<Frame> samples(600);
  ASSERT_EQ(opened.s->Stream(samples).first, 600u);
  EXPECT_EQ(samples[599].Left, 599.0);
  EXPECT_EQ(samples[599].Right, -599.0);
}

TEST(Streamer, MonoWidensTheFloatSampleExactly) {
  // A scripted stream writes 0.1f; the frame must carry (double)0.1f, not 0.1.
  std::vector<float> channel(bufferSize, 0.1f);
  struct OneValue : portaudioStream {
    base::Status Close() override { return {}; }
    base::Status Read() override { return {}; }
    base::Status Start() override { return {}; }
    base::Status Stop() override { return {}; }
  };
  Streamer s({channel}, std::make_unique<OneValue>());
  std::vector<Frame> samples(3);
  ASSERT_TRUE(s.Stream(samples).second);
  EXPECT_EQ(samples[2].Left, static_cast<double>(0.1f));
  EXPECT_EQ(samples[2].Right, static_cast<double>(0.1f));
}

TEST(Streamer, ReadFailingMidPullLosesThatPullAndEndsTheStream) {
  ScriptedOpener opener;
  opener.script.failAtRead = 2;
  OpenedStream opened = open(opener);
  std::vector<Frame> samples(300);
  ASSERT_EQ(opened.s->Stream(samples), std::make_pair(size_t{300}, true));  // read 0
  // Needs reads 1 and 2; read 2 fails, so the 212 + 512 frames copied already are dropped.
  std::vector<Frame> big(1000);
  EXPECT_EQ(opened.s->Stream(big), std::make_pair(size_t{0}, false));
  ASSERT_TRUE(opened.s->Err().has_value());
  EXPECT_EQ(opened.s->Err()->Message(), "read failed");
  // Finished for good: no further read, even for an empty pull.
  EXPECT_EQ(opened.s->Stream(samples), std::make_pair(size_t{0}, false));
  EXPECT_EQ(opened.s->Stream(std::span<Frame>()), std::make_pair(size_t{0}, false));
  EXPECT_EQ(opener.log->Reads(), 3);
}

TEST(Streamer, StreamThatDidNotStartFailsTheFirstPull) {
  ScriptedOpener opener;
  opener.script.startFails = true;
  auto opened = OpenDefaultStream(44100, 1, opener.Opener());
  ASSERT_TRUE(opened.has_value());
  EXPECT_FALSE(opened->s->Start().has_value());
  std::vector<Frame> samples(512);
  EXPECT_EQ(opened->s->Stream(samples), std::make_pair(size_t{0}, false));
}

TEST(OpenDefaultStream, RejectsChannelCountsOtherThanOneOrTwoWithoutOpening) {
  for (int channels : {0, 3, -1}) {
    ScriptedOpener opener;
    auto opened = OpenDefaultStream(44100, channels, opener.Opener());
    ASSERT_FALSE(opened.has_value());
    EXPECT_TRUE(opened.error().Is(invalidAmountOfInputChannelsError));
    EXPECT_EQ(opened.error().Message(),
              "invalid amount of inputChannels specified. microphone.OpenDefaultStream func "
              "expects exactly 2 or 1");
    EXPECT_EQ(opener.opens, 0) << channels;
  }
}

TEST(OpenDefaultStream, PassesTheOpenErrorOnAndGivesPrecisionThree) {
  StreamOpener refuse = [](int, std::span<float* const>)
      -> base::Result<std::unique_ptr<portaudioStream>> {
    return base::Fail("no default input device");
  };
  auto refused = OpenDefaultStream(44100, 1, refuse);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message(), "no default input device");

  ScriptedOpener opener;
  auto opened = OpenDefaultStream(44100, 1, opener.Opener());
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->format.SampleRate, 44100);
  EXPECT_EQ(opened->format.NumChannels, 1);
  EXPECT_EQ(opened->format.Precision, 3);
}

}  // namespace
}  // namespace quendle::microphone
