#include "speech_clips.h"

#include <cstdlib>
#include <fstream>

#include "server/speech.h"
#include "server/wav_reader.h"

namespace quendle::bench {
namespace {

namespace fs = std::filesystem;

const char* const kGamePhrases[] = {
    "good game",   "nice shot",   "push top lane", "I need help",    "dragon is up",
    "group mid now", "well played", "back off",      "on my way",      "ward the river",
    "the baron is up", "gank bottom lane", "they are all dead", "one more minute",
    "defend the base now"};

// Player slang, as festival says it and as a player would type it; the words a user
// vocabulary (game_vocabulary.txt) is for.
const struct {
  const char* said;
  const char* written;
} kSlangPhrases[] = {
    {"G G, W P", "gg wp"},
    {"our jungler is A F K", "our jungler is afk"},
    {"gank mid now", "gank mid now"},
    {"baron is up, push mid", "baron is up push mid"},
    {"my ult is ready", "my ult is ready"},
    {"B R B", "brb"},
    {"ward dragon", "ward dragon"},
    {"take the inhib", "take the inhib"},
    {"minions are pushing bot", "minions are pushing bot"},
};

double Seconds(const std::string& wav) {
  auto audio = server::ReadWav(wav);
  return audio ? audio->DurationSeconds() : 0.0;
}

SpeechClip Spoken(const std::string& said, const std::string& written) {
  std::string wav = server::testing::SpeakWav(said);
  const double seconds = Seconds(wav);
  return {written, written, std::move(wav), seconds};
}

}  // namespace

base::Result<std::vector<SpeechClip>> LoadClips(const fs::path& list, const fs::path& sounds_dir,
                                                const std::string& extension) {
  std::ifstream in(list);
  if (!in) return base::Fail("cannot read " + list.string());
  server::testing::TempDir scratch;
  const fs::path wav_path = scratch.Path() / "clip.wav";
  std::vector<SpeechClip> clips;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.front() == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) return base::Fail("no tab in line: " + line);
    SpeechClip clip{line.substr(0, tab), line.substr(tab + 1), "", 0.0};
    const fs::path source = sounds_dir / (clip.name + extension);
    const std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + source.string() +
                                "' -ac 1 -ar 44100 -c:a pcm_s24le '" + wav_path.string() + "'";
    if (std::system(command.c_str()) != 0) return base::Fail("ffmpeg failed: " + command);
    clip.wav = server::testing::ReadFile(wav_path);
    clip.seconds = Seconds(clip.wav);
    clips.push_back(std::move(clip));
  }
  return clips;
}

std::vector<SpeechClip> GamePhrases() {
  std::vector<SpeechClip> phrases;
  for (const char* text : kGamePhrases) phrases.push_back(Spoken(text, text));
  return phrases;
}

std::vector<SpeechClip> SlangPhrases() {
  std::vector<SpeechClip> phrases;
  for (const auto& phrase : kSlangPhrases) phrases.push_back(Spoken(phrase.said, phrase.written));
  return phrases;
}

}  // namespace quendle::bench
