// The stop signal of the push-to-talk recordings: a rendezvous without payload. The input
// handler's Send waits until the running recording's capture takes it.
//
// Each recording is one round, opened by Arm before the recording task starts. The capture
// registers with Listen once its stream is open and takes the signal with Receiver::Wait. A
// recording whose capture never opened calls Release as it ends, and from then on a Send for
// that round returns at once instead of waiting for a receiver that will never come. A send
// belongs to the round in which it was made, so it can never end a later recording.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quendle::base {

class StopSignal {
 public:
  class Receiver {
   public:
    // Waits for this round's send and takes it.
    void Wait();

   private:
    friend class StopSignal;
    Receiver(StopSignal* signal, uint64_t round) : signal_(signal), round_(round) {}
    StopSignal* signal_;
    uint64_t round_;
  };

  // A new recording starts: a new round whose stop waits for its receiver.
  void Arm();
  // The current round's capture is open and will take the signal.
  Receiver Listen();
  // Waits until the current round's receiver has taken the signal, or the round has been
  // released without a receiver. Returns at once when no round is armed.
  void Send();
  // The current recording has ended. If its capture never listened, sends stop waiting.
  void Release();

 private:
  bool SendIsMoot() const { return released_ && !listening_; }

  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t round_ = 0;
  bool listening_ = false;
  bool sent_ = false;
  bool taken_ = false;
  bool released_ = true;  // no recording yet: nothing to wait for
};

}  // namespace quendle::base
