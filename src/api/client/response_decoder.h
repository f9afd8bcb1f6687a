// Decodes the service's JSON answer. Only the first JSON value of the body is read; anything
// after it is ignored. Member names match exactly, else without regard to ASCII letter case;
// unknown members are ignored; null or a missing member leaves the field empty; a member of the
// wrong JSON type fails the whole decoding even when the program never reads it. Each invalid
// UTF-8 byte and each lone surrogate escape reads as U+FFFD; the rest of the text is kept.
#pragma once

#include <string_view>

#include "api/client/client.h"
#include "base/error.h"

namespace quendle::api::client {

// An empty (or blank) body fails with the cause "EOF".
base::Result<TranscriptionResponse> DecodeTranscriptionResponse(std::string_view body);

// An OpenAI-compatible service's 200 answer: only "text" is read, and it must be there as a
// string; every other member is optional and left unread, whatever its type, since each server
// adds its own ("usage", "segments", "duration"...). The same parsing rules as above.
base::Result<TranscriptionResponse> DecodeOpenAIResponse(std::string_view body);

}  // namespace quendle::api::client
