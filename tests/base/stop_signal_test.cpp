#include "base/stop_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace quendle::base {
namespace {

using namespace std::chrono_literals;

bool Finishes(std::future<void>& f, std::chrono::milliseconds within) {
  return f.wait_for(within) == std::future_status::ready;
}

TEST(StopSignal, SendWaitsUntilTheListeningCaptureTakesIt) {
  StopSignal s;
  s.Arm();
  auto send = std::async(std::launch::async, [&] { s.Send(); });
  // The capture has not opened yet: the send must wait for it (rendezvous).
  EXPECT_FALSE(Finishes(send, 50ms));
  auto receiver = s.Listen();
  receiver.Wait();
  EXPECT_TRUE(Finishes(send, 2000ms));
}

TEST(StopSignal, ReceiverWaitsForTheSend) {
  StopSignal s;
  s.Arm();
  auto receiver = s.Listen();
  auto wait = std::async(std::launch::async, [&] { receiver.Wait(); });
  EXPECT_FALSE(Finishes(wait, 50ms));
  s.Send();
  EXPECT_TRUE(Finishes(wait, 2000ms));
}

TEST(StopSignal, ARecordingWithoutCaptureReleasesAPendingSend) {
  StopSignal s;
  s.Arm();
  auto send = std::async(std::launch::async, [&] { s.Send(); });
  EXPECT_FALSE(Finishes(send, 50ms));
  s.Release();  // the capture failed to open; the recording ends
  EXPECT_TRUE(Finishes(send, 2000ms));
  // A send after the release does not wait either.
  auto late = std::async(std::launch::async, [&] { s.Send(); });
  EXPECT_TRUE(Finishes(late, 2000ms));
}

TEST(StopSignal, ASendNeverEndsALaterRecording) {
  StopSignal s;
  s.Arm();
  s.Release();
  s.Send();  // meant for the first recording, which had no capture: returns at once
  s.Arm();   // the next recording
  auto receiver = s.Listen();
  auto wait = std::async(std::launch::async, [&] { receiver.Wait(); });
  EXPECT_FALSE(Finishes(wait, 100ms)) << "the old send must not stop the new capture";
  s.Send();
  EXPECT_TRUE(Finishes(wait, 2000ms));
}

TEST(StopSignal, ReleaseAfterListeningStillLetsTheCaptureTakeTheSend) {
  StopSignal s;
  s.Arm();
  auto receiver = s.Listen();
  s.Release();  // the recording ended early; its companion still waits for the stop
  auto wait = std::async(std::launch::async, [&] { receiver.Wait(); });
  EXPECT_FALSE(Finishes(wait, 50ms));
  s.Send();
  EXPECT_TRUE(Finishes(wait, 2000ms));
}

TEST(StopSignal, SendWithNoRecordingReturns) {
  StopSignal s;
  auto send = std::async(std::launch::async, [&] { s.Send(); });
  EXPECT_TRUE(Finishes(send, 2000ms));
}

}  // namespace
}  // namespace quendle::base
