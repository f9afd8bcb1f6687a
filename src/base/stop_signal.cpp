#include "base/stop_signal.h"

namespace quendle::base {

void StopSignal::Arm() {
  std::lock_guard<std::mutex> hold(mutex_);
  ++round_;
  listening_ = sent_ = taken_ = released_ = false;
  changed_.notify_all();
}

StopSignal::Receiver StopSignal::Listen() {
  std::lock_guard<std::mutex> hold(mutex_);
  listening_ = true;
  return Receiver(this, round_);
}

void StopSignal::Receiver::Wait() {
  std::unique_lock<std::mutex> hold(signal_->mutex_);
  signal_->changed_.wait(hold, [&] { return signal_->round_ != round_ || signal_->sent_; });
  if (signal_->round_ == round_) {
    signal_->taken_ = true;
    signal_->changed_.notify_all();
  }
}

void StopSignal::Send() {
  std::unique_lock<std::mutex> hold(mutex_);
  if (SendIsMoot() || taken_) return;
  const uint64_t round = round_;
  sent_ = true;
  changed_.notify_all();
  changed_.wait(hold, [&] { return round_ != round || taken_ || SendIsMoot(); });
}

void StopSignal::Release() {
  std::lock_guard<std::mutex> hold(mutex_);
  released_ = true;
  changed_.notify_all();
}

}  // namespace quendle::base
