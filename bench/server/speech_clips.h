// The speech the recogniser benchmarks measure: recorded clips listed in a TSV (name and
// transcript), read with ffmpeg, and short game-chat phrases spoken by festival. Both come
// out as the program uploads audio: a WAV of 44100 Hz, 24-bit, mono.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace quendle::bench {

struct SpeechClip {
  std::string name;        // the file's name without its extension, e.g. "digits/1"
  std::string transcript;  // what is said, as written in the list
  std::string wav;         // the program's WAV
  double seconds = 0.0;
};

// Reads "name<TAB>transcript" lines ('#' starts a comment line) and decodes
// `<sounds_dir>/<name><extension>` for each with ffmpeg.
base::Result<std::vector<SpeechClip>> LoadClips(const std::filesystem::path& list,
                                                const std::filesystem::path& sounds_dir,
                                                const std::string& extension);

// Game-chat phrases spoken by festival (text2wave) and converted by sox.
std::vector<SpeechClip> GamePhrases();

// Player slang ("gg wp", "gank mid now") spoken by festival; the transcript is what a player
// would type, which differs from what festival is asked to say for spelled abbreviations.
std::vector<SpeechClip> SlangPhrases();

}  // namespace quendle::bench
