// The window's event task: one worker thread that runs the widget handlers' actions one at a
// time, in the order they were posted. A slow action (the four-second echo test) holds back the
// actions behind it but never the GUI thread, which only enqueues.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quendle::app {

class EventTask {
 public:
  // Starts the worker thread.
  EventTask();
  // Runs what is already queued, then joins the worker. Never called while the program runs;
  // tests use it to end the task before the objects its actions use go away.
  ~EventTask();
  EventTask(const EventTask&) = delete;
  EventTask& operator=(const EventTask&) = delete;

  // Queues `action`; returns at once. Callable from any thread.
  void Post(std::function<void()> action);

 private:
  void Run();

  std::mutex queueLock_;
  std::condition_variable queueChanged_;
  std::deque<std::function<void()>> queue_;  // guarded by queueLock_
  bool stopping_ = false;                    // guarded by queueLock_
  std::thread worker_;
};

}  // namespace quendle::app
