#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "app/microphone/microphone.h"
#include "scripted_stream.h"
#include "wav_bytes.h"

namespace quendle::microphone {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedOpener;

// Runs RecordWav on the test thread while another thread sends the stop signal once `ready`
// says so, as the input handler would.
struct Recording {
  base::StopSignal signal;
  std::future<void> sender;

  base::Result<std::shared_ptr<SeekableBuffer>> Run(ScriptedOpener& opener,
                                                    std::function<void()> beforeSend) {
    signal.Arm();
    sender = std::async(std::launch::async, [this, beforeSend] {
      beforeSend();
      signal.Send();
    });
    auto result = RecordWav(signal, opener.Opener());
    return result;
  }
};

void waitForReads(ScriptedOpener& opener, int reads) {
  while (opener.log->Reads() < reads) std::this_thread::sleep_for(1ms);
}

TEST(RecordWav, KeepsEveryBlockReadBeforeTheStopAndClosesAfterTheEncoder) {
  ScriptedOpener opener;
  opener.script.blocksAvailable = 5;  // the sixth read blocks until the stop
  Recording rec;
  auto wav = rec.Run(opener, [&] { waitForReads(opener, 6); });
  ASSERT_TRUE(wav.has_value()) << wav.error().Message();
  rec.sender.get();
  ASSERT_TRUE(opener.log->WaitClosed(5s));

  auto file = (*wav)->Bytes();
  const uint32_t d = 5 * 1536;
  ASSERT_EQ(file.size(), 44u + d);
  EXPECT_EQ(Le32(file, 4), 36u + d);
  EXPECT_EQ(Le32(file, 40), d);
  // Frame g was captured as the float g; every sample is clamped to 1.0 except frame 0.
  EXPECT_EQ(file[44], 0);
  EXPECT_EQ(file[47 + 2], 0x7F);
  EXPECT_EQ(opener.log->Events(),
            (std::vector<std::string>{"start", "read", "read", "read", "read", "read", "read",
                                      "stop", "read failed", "close"}));
}

TEST(RecordWav, ClosesOnlyAfterTheEncoderHasReturned) {
  // Reads never wait, so the stop lands while the encoder is still pulling; the read that
  // finds the stream stopped is slow. Closing before the encoder returns would put "close"
  // before that read's end.
  ScriptedOpener opener;
  opener.script.stoppedReadDelay = 50ms;
  Recording rec;
  auto wav = rec.Run(opener, [&] { waitForReads(opener, 20); });
  ASSERT_TRUE(wav.has_value());
  rec.sender.get();
  ASSERT_TRUE(opener.log->WaitClosed(5s));
  auto events = opener.log->Events();
  EXPECT_EQ(events.back(), "close");
  EXPECT_EQ(std::count(events.begin(), events.end(), "close"), 1);
  EXPECT_EQ(events[events.size() - 2], "read failed");
  auto stop = std::find(events.begin(), events.end(), "stop");
  ASSERT_NE(stop, events.end());
  const auto blocks = std::count(events.begin(), events.end(), "read") - 1;
  EXPECT_EQ((*wav)->Len(), 44u + 1536u * blocks);
}

TEST(RecordWav, NoBlockBeforeTheStopGivesAnEmptyFile) {
  for (bool startFails : {false, true}) {
    ScriptedOpener opener;
    opener.script.blocksAvailable = 0;
    opener.script.startFails = startFails;
    Recording rec;
    auto wav = rec.Run(opener, [&] { waitForReads(opener, 1); });
    ASSERT_TRUE(wav.has_value());
    rec.sender.get();
    ASSERT_TRUE(opener.log->WaitClosed(5s));
    auto file = (*wav)->Bytes();
    ASSERT_EQ(file.size(), 44u) << startFails;
    EXPECT_EQ(Le32(file, 4), 36u);
    EXPECT_EQ(Le32(file, 40), 0u);
  }
}

TEST(RecordWav, FailedOpenReturnsAtOnceWithoutTakingTheSignal) {
  base::StopSignal signal;
  signal.Arm();
  StreamOpener refuse = [](int, std::span<float* const>)
      -> base::Result<std::unique_ptr<portaudioStream>> {
    return base::Fail("no default input device");
  };
  auto wav = RecordWav(signal, refuse);
  ASSERT_FALSE(wav.has_value());
  EXPECT_EQ(wav.error().Message(), "no default input device");
  // Had RecordWav listened, this send would wait for a receiver that never comes.
  signal.Release();
  auto send = std::async(std::launch::async, [&] { signal.Send(); });
  EXPECT_EQ(send.wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace quendle::microphone
