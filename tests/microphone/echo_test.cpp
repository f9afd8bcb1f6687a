#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/microphone/echo.h"

namespace quendle::microphone {
namespace {

TEST(Echo, DelayLineLengthIsTheTruncatedThirdOfASecond) {
  EXPECT_EQ(echo::LengthFor(44100), 14699u);
  EXPECT_EQ(echo::LengthFor(48000), 15999u);
  EXPECT_EQ(echo::LengthFor(0), 0u);

  DeviceInfo at44{}, at48{};
  at44.DefaultSampleRate = 44100;
  at48.DefaultSampleRate = 48000;
  EXPECT_EQ(EchoSampleRate(&at44, &at48), 48000);
  EXPECT_EQ(EchoSampleRate(&at48, &at44), 48000);
  EXPECT_EQ(EchoSampleRate(&at44, nullptr), 44100);
  EXPECT_EQ(EchoSampleRate(nullptr, nullptr), 0);
}

// Feeds a numbered signal through the line in callbacks of varying size and checks that
// every output sample is the input of N frames earlier times 0.7f, and silence before that.
TEST(Echo, OutputIsTheInputOfNFramesEarlierAtGainPointSeven) {
  echo line(44100);
  const size_t n = line.Length();
  ASSERT_EQ(n, 14699u);
  const size_t total = 3 * n + 17;
  std::vector<float> input(total), output(total, -1.0f);
  for (size_t k = 0; k < total; ++k) input[k] = static_cast<float>(k % 1000) / 1000.0f + 0.001f;

  const size_t sizes[] = {1, 256, 441, 4096, 7, 1024};
  for (size_t at = 0, call = 0; at < total; ++call) {
    const size_t frames = std::min(sizes[call % std::size(sizes)], total - at);
    line.processAudio(std::span<const float>(input).subspan(at, frames),
                      std::span<float>(output).subspan(at, frames));
    at += frames;
  }
  for (size_t k = 0; k < total; ++k) {
    const float want = k < n ? 0.0f : input[k - n] * 0.7f;
    ASSERT_EQ(output[k], want) << "frame " << k;
  }
}

TEST(Echo, ShortOrMissingInputIsSilenceAndNeverReadPast) {
  // Vectors of exact size, so that AddressSanitizer sees any read past the end of `in`.
  echo line(30);  // N = trunc(9.99999999) = 9
  ASSERT_EQ(line.Length(), 9u);
  std::vector<float> in(4, 0.5f), first(20, -1.0f), second(20, -1.0f);
  line.processAudio(in, first);
  line.processAudio({}, second);
  std::vector<float> all(first);
  all.insert(all.end(), second.begin(), second.end());
  for (size_t frame = 0; frame < all.size(); ++frame) {
    const float want = (frame >= 9 && frame < 13) ? 0.5f * 0.7f : 0.0f;
    EXPECT_EQ(all[frame], want) << frame;
  }
  // An input-only stream has no output to fill.
  line.processAudio(in, {});
}

// A scripted stream: Start answers in turn from `starts` ("" for success, else the error), and
// Active() from `active` (then true). Everything done to it goes into `calls`.
struct EchoScript {
  std::vector<std::string> starts;
  std::vector<bool> active;
  std::vector<std::string> calls;
};

class ScriptedEchoStream final : public EchoStream {
 public:
  explicit ScriptedEchoStream(EchoScript& script) : script_(script) {}
  ~ScriptedEchoStream() override { script_.calls.push_back("close"); }
  base::Status Start() override {
    script_.calls.push_back("start");
    const std::string error = starts_ < script_.starts.size() ? script_.starts[starts_] : "";
    ++starts_;
    if (!error.empty()) return base::Fail(error);
    return {};
  }
  bool Active() override {
    return actives_ < script_.active.size() ? script_.active[actives_++] : true;
  }
  void Stop() override { script_.calls.push_back("stop"); }

 private:
  EchoScript& script_;
  size_t starts_ = 0, actives_ = 0;
};

class EchoRun : public ::testing::Test {
 protected:
  void TearDown() override { EchoStreamSource() = defaultSource_; }
  EchoStreamOpener defaultSource_ = EchoStreamSource();
};

// A stream that does not start fails the test at once; one that stops by itself is started
// again with a log line, and one that keeps stopping fails the test and says so.
TEST_F(EchoRun, StartFailuresAndStopsOfTheStreamAreReportedOrRecovered) {
  const std::string restartLine = "echo test: the audio stream stopped by itself; starting it again";
  const struct {
    const char* name;
    std::vector<std::string> starts;
    std::vector<bool> active;
    std::string error;  // "" for success
    std::vector<std::string> calls;
    size_t logLines;
  } cases[] = {
      {"runs through", {}, {}, "", {"start", "close"}, 0},
      {"does not start", {"Device unavailable"}, {}, "failed to start stream: Device unavailable",
       {"start", "close"}, 0},
      {"stops once", {}, {true, false}, "", {"start", "stop", "start", "close"}, 1},
      {"cannot start again", {"", "Host error"}, {false}, "failed to restart stream: Host error",
       {"start", "stop", "start", "close"}, 1},
      {"keeps stopping", {}, {false, false, false, false},
       "the audio stream stopped by itself 4 times",
       {"start", "stop", "start", "stop", "start", "stop", "start", "close"}, 3},
  };
  DeviceInfo mic{};
  mic.DefaultSampleRate = 48000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EchoScript script{c.starts, c.active, {}};
    double openedAt = 0;
    EchoStreamSource() = [&](const DeviceInfo&, const DeviceInfo*, double rate, echo& line) {
      openedAt = rate;
      EXPECT_EQ(line.Length(), 15999u);
      return base::Result<std::unique_ptr<EchoStream>>(
          std::make_unique<ScriptedEchoStream>(script));
    };
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const base::Status status = StartEcho(&mic, nullptr, std::chrono::milliseconds(300));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(openedAt, 48000);
    EXPECT_EQ(printed, "Starting echo with delay 333.333333ms\n");
    if (c.error.empty()) {
      EXPECT_TRUE(status.has_value()) << status.error().Message();
    } else {
      ASSERT_FALSE(status.has_value());
      EXPECT_EQ(status.error().Message(), c.error);
    }
    EXPECT_EQ(script.calls, c.calls);
    size_t lines = 0;
    for (size_t at = log.find(restartLine); at != std::string::npos;
         at = log.find(restartLine, at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, c.logLines) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), static_cast<long>(c.logLines)) << log;
  }
}

}  // namespace
}  // namespace quendle::microphone
