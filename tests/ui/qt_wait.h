// Waiting in widget tests: runs the GUI thread's event loop until a condition holds.
#pragma once

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <functional>

namespace quendle::app::testing {

// Processes events until `done` holds or `limit` has passed; returns whether it holds.
inline bool ProcessEventsUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace quendle::app::testing
