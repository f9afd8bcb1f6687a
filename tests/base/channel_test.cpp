#include "base/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quendle::base {
namespace {

TEST(SpscChannel, KeepsOrderAcrossThreadsAndWraps) {
  SpscChannel<int> ch(7);  // small, so the indices wrap many times
  constexpr int kCount = 100000;
  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i) ch.Send(i);
  });
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(ch.Receive(), i);
  producer.join();
  EXPECT_EQ(ch.Size(), 0u);
}

TEST(SpscChannel, FullChannelMakesTheProducerWait) {
  SpscChannel<int> ch(3);
  for (int i = 0; i < 3; ++i) ch.Send(i);
  std::atomic<bool> sent{false};
  std::thread producer([&] {
    ch.Send(3);
    sent = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(sent.load()) << "a send into a full channel must wait";
  EXPECT_EQ(ch.Receive(), 0);
  producer.join();
  EXPECT_TRUE(sent.load());
  ASSERT_EQ(ch.Size(), 3u);
  for (int want = 1; want <= 3; ++want) EXPECT_EQ(ch.Receive(), want);
  EXPECT_EQ(ch.Size(), 0u);
}

}  // namespace
}  // namespace quendle::base
