// Which transcription API the client speaks and what it sends with it. Read from the settings
// (and the key from the system's credential store) once at start-up.
#pragma once

#include <string>

namespace quendle::api::client {

enum class TranscriptionAPI {
  // The local service's own form: POST <base>/transcribe with the part "audio".
  Quendle,
  // POST <base>/v1/audio/transcriptions with "file", "model", "response_format" and, when set,
  // "language"; spoken by whisper.cpp's server, faster-whisper servers, LocalAI, Groq, OpenAI.
  OpenAI,
};

struct ServiceOptions {
  TranscriptionAPI API = TranscriptionAPI::Quendle;
  std::string Model = "whisper-1";
  // An ISO-639-1 code; empty sends no "language".
  std::string Language;
  // Sent as "Authorization: Bearer <key>" in the OpenAI form when not empty. Never logged.
  std::string APIKey;
  // A PEM file of certificate authorities to trust instead of the system's; empty: the system's.
  std::string CAFile;
};

}  // namespace quendle::api::client
