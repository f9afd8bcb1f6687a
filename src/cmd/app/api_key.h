// The transcription service's API key: set and cleared from the command line, and read from
// the system's credential store at start-up. The key never appears in the settings file, in a
// log line or on the console.
#pragma once

#include <optional>
#include <string>

namespace quendle::app {
class State;
}

namespace quendle::cmd {

// `quendle --set-api-key` stores the first line of standard input as the key;
// `quendle --clear-api-key` removes it. Returns the process's exit status when argv holds one
// of these options, none otherwise (the program then starts as usual).
std::optional<int> RunKeyCommand(int argc, char** argv);

// The stored key when the OpenAI form is chosen; empty otherwise, when none is stored, or when
// the store cannot be read (which is logged, and the upload goes without a key).
std::string TranscriptionKeyForStart(const app::State& state);

}  // namespace quendle::cmd
