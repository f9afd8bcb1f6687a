// The window's event task: actions run one at a time in the order posted, posting never waits
// for a running action, and ending the task runs what was queued first.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/event_task.h"

namespace quendle::app {
namespace {

TEST(EventTask, RunsActionsOneAtATimeInPostOrder) {
  std::vector<int> order;  // written only by the task's actions
  std::atomic<int> running{0};
  std::atomic<int> mostAtOnce{0};
  {
    EventTask task;
    // Posted from two threads in turn so that no single poster's order hides a reordering.
    for (int i = 0; i < 40; ++i) {
      auto action = [&, i] {
        int now = ++running;
        if (now > mostAtOnce) mostAtOnce = now;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        order.push_back(i);
        --running;
      };
      if (i % 2 == 0) {
        task.Post(action);
      } else {
        std::thread([&task, action] { task.Post(action); }).join();
      }
    }
  }  // the destructor runs the queue to its end
  ASSERT_EQ(order.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(mostAtOnce.load(), 1);
}

TEST(EventTask, PostReturnsWhileAnActionIsRunning) {
  std::mutex lock;
  std::condition_variable changed;
  bool gateOpen = false;
  bool firstStarted = false;
  bool gateSeenOpen = false;
  std::atomic<bool> secondRan{false};
  {
    EventTask task;
    task.Post([&] {
      std::unique_lock<std::mutex> hold(lock);
      firstStarted = true;
      changed.notify_all();
      // Bounded, so a Post that blocked shows as a failure rather than a hang.
      gateSeenOpen = changed.wait_for(hold, std::chrono::seconds(10), [&] { return gateOpen; });
    });
    {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait(hold, [&] { return firstStarted; });
    }
    task.Post([&] { secondRan = true; });
    EXPECT_FALSE(secondRan.load()) << "the second action must wait for the first";
    {
      std::lock_guard<std::mutex> hold(lock);
      gateOpen = true;
    }
    changed.notify_all();
  }
  EXPECT_TRUE(gateSeenOpen);
  EXPECT_TRUE(secondRan.load());
}

}  // namespace
}  // namespace quendle::app
