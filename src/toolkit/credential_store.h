// The system's credential store, for secrets that must not sit in the preferences file: the
// Secret Service (through QtKeychain) on Linux, the Windows Credential Manager on Windows. One
// implementation per platform, chosen by CMake.
//
// The Linux implementation talks D-Bus through Qt: a QCoreApplication must exist, and each call
// blocks its thread (running a local event loop) until the store has answered. Error texts never
// contain the secret.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"

namespace quendle::toolkit {

// The entry that holds the transcription service's API key.
inline constexpr const char* kTranscriptionKeyName = "TranscriptionAPIKey";

// The secret stored under `name`, none when there is no such entry, or the store's error.
base::Result<std::optional<std::string>> ReadCredential(const std::string& name);
// Creates or replaces the entry `name`.
base::Status WriteCredential(const std::string& name, const std::string& secret);
// Removes the entry `name`; removing an entry that does not exist succeeds.
base::Status DeleteCredential(const std::string& name);

}  // namespace quendle::toolkit
