#include "app/event_task.h"

#include <utility>

namespace quendle::app {

EventTask::EventTask() : worker_([this] { Run(); }) {}

EventTask::~EventTask() {
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    stopping_ = true;
  }
  queueChanged_.notify_one();
  worker_.join();
}

void EventTask::Post(std::function<void()> action) {
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    queue_.push_back(std::move(action));
  }
  queueChanged_.notify_one();
}

void EventTask::Run() {
  for (;;) {
    std::function<void()> action;
    {
      std::unique_lock<std::mutex> hold(queueLock_);
      queueChanged_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to run
      action = std::move(queue_.front());
      queue_.pop_front();
    }
    action();
  }
}

}  // namespace quendle::app
