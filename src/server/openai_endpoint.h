// The OpenAI-compatible transcription endpoint, POST /v1/audio/transcriptions, so other
// dictation tools (and the program's OpenAI form) can use the local service. It takes the
// multipart fields "file" (a WAV file), "model" (accepted and ignored: there is one
// recogniser), "response_format" ("json", the default, answers {"text": ...}; "text" answers
// the bare transcript) and "language" (empty or "en": the recogniser knows English only).
// Refusals are OpenAI-shaped: {"error": {"message", "type", "param", "code"}}.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace httplib {
class Server;
}

namespace quendle::server {

inline constexpr const char* kOpenAIPath = "/v1/audio/transcriptions";

// Turns one uploaded WAV file into the service's transcription JSON (with its "text").
using TranscribeUpload = std::function<base::Result<nlohmann::json>(std::string_view wav)>;
// The HTTP status for a failed TranscribeUpload.
using StatusForError = std::function<int(const base::Error&)>;

void RouteOpenAI(httplib::Server& server, TranscribeUpload transcribe, StatusForError statusFor);

// The body of a refusal of `status` for a request to `path`: OpenAI-shaped under /v1/, the
// service's own {"error": "..."} elsewhere.
std::string ErrorBodyFor(std::string_view path, int status, const std::string& message);

}  // namespace quendle::server
