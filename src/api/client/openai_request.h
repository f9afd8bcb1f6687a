// The OpenAI-compatible transcription request: where it goes and which form fields ride along
// with the recording. The recording itself is the same WAV as in the local service's form.
#pragma once

#include <vector>

#include "api/client/multipart_body.h"
#include "api/client/service_options.h"

namespace quendle::api::client {

inline constexpr const char* kOpenAIPath = "/v1/audio/transcriptions";

// The recording's part: "file", named "audio.wav", of type audio/wav.
FormFile OpenAIFile();

// "model", "response_format" = "json", and "language" when one is set, in that order.
std::vector<FormField> OpenAIFields(const ServiceOptions& options);

}  // namespace quendle::api::client
