// The upload's multipart/form-data body: one file part holding the recording (by default the
// local service's "audio", named "audio.wav"), then any plain text fields. The body is never
// assembled in one buffer: it reads as the part's head, the recording's own bytes and the rest
// (fields and closing delimiter) in turn, so the recording is not held twice and the body's
// length is known before sending.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api/client/client.h"
#include "base/error.h"

namespace quendle::api::client {

// The part that carries the recording.
struct FormFile {
  std::string Name = "audio";
  std::string FileName = "audio.wav";
  std::string ContentType = "application/octet-stream";
};

// A plain text field after the recording's part.
struct FormField {
  std::string Name;
  std::string Value;
};

class MultipartBody final : public AudioSource {
 public:
  static constexpr size_t kBoundaryRandomBytes = 30;

  // A fresh random boundary for every body; fails only when the random source fails.
  static base::Result<std::string> NewBoundary();

  // `audio` must outlive the body.
  MultipartBody(std::string boundary, const AudioSource& audio, const FormFile& file = {},
                const std::vector<FormField>& fields = {});

  const std::string& Boundary() const { return boundary_; }
  // "multipart/form-data; boundary=..."
  std::string ContentType() const;

  uint64_t Len() const override;
  base::Result<size_t> ReadAt(uint64_t offset, std::span<uint8_t> out) const override;

  // The recording's read error, if a read of the recording failed; the upload then stops.
  const std::optional<base::Error>& AudioError() const { return audioError_; }

 private:
  std::string boundary_;
  std::string head_;
  const AudioSource& audio_;
  std::string tail_;
  mutable std::optional<base::Error> audioError_;
};

}  // namespace quendle::api::client
