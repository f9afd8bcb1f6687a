#include "app/streamed_upload.h"

namespace quendle::app {

StreamedUpload::StreamedUpload(const api::client::Client& client, LiveRecording& recording)
    : recording_(recording) {
  std::promise<std::optional<base::Result<api::client::TranscriptionResponse>>> promise;
  answer_ = promise.get_future();
  thread_ = std::thread([&client, &recording, promise = std::move(promise)]() mutable {
    if (!client.Streams()) {
      promise.set_value(std::nullopt);
      return;
    }
    promise.set_value(client.TranscribeStream(recording));
  });
}

StreamedUpload::~StreamedUpload() {
  // Once the answer has been taken this changes nothing; before that (a short recording, a
  // failed capture, an exception) it ends the request at once.
  recording_.Abandon();
  thread_.join();
}

std::optional<base::Result<api::client::TranscriptionResponse>> StreamedUpload::Answer() {
  return answer_.get();
}

}  // namespace quendle::app
