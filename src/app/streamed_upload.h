// The transcription of a recording while it is captured. Started with the recording, it asks
// the service whether it streams; if so it sends the recording as it grows, so that at the
// release only the service's last steps remain. Otherwise it does nothing, and the recording
// is uploaded whole once it has ended, as always.
#pragma once

#include <future>
#include <optional>
#include <thread>

#include "api/client/client.h"
#include "app/live_recording.h"

namespace quendle::app {

class StreamedUpload {
 public:
  // Starts the upload's thread. `client` and `recording` must outlive this object.
  StreamedUpload(const api::client::Client& client, LiveRecording& recording);
  // Abandons the recording, which ends a request whose answer was not taken, and waits for
  // the thread.
  ~StreamedUpload();
  StreamedUpload(const StreamedUpload&) = delete;
  StreamedUpload& operator=(const StreamedUpload&) = delete;

  // Waits for the service's answer to the streamed recording (call after the recording's End),
  // or for the finding that the service does not stream: then nothing was sent (nullopt).
  std::optional<base::Result<api::client::TranscriptionResponse>> Answer();

 private:
  LiveRecording& recording_;
  std::future<std::optional<base::Result<api::client::TranscriptionResponse>>> answer_;
  std::thread thread_;
};

}  // namespace quendle::app
