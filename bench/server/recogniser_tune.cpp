// Compares recogniser settings in-process, on the same code path as the service (read the
// WAV, resample, decode), so that many settings can be tried on the dev clips quickly.
// Every clip is decoded with every setting in turn, so all settings see the same machine load;
// the CPU time of each decode is the decoding thread's own.
//
// Usage: recogniser_tune [--threads N] LIST SOUNDS_DIR SETTING...
//   LIST: "name<TAB>transcript" lines; SOUNDS_DIR holds <name>.g722
//   SETTING: "label=-flag value -flag value ..."; "base=" is the service's own settings;
//   "--vocabulary FILE" among the flags loads a user vocabulary.
//   The first setting is the baseline the others' CPU time is compared with.
#include <time.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/platform.h"
#include "server/recogniser.h"
#include "server/recogniser_vocabulary.h"
#include "server/resampler.h"
#include "server/wav_reader.h"
#include "decoder_flags.h"
#include "speech_clips.h"
#include "word_errors.h"

namespace {

using namespace quendle;

struct Setting {
  std::string label;
  server::DecoderSettings flags;
  server::Vocabulary vocabulary;
  std::string vocabulary_file;
  std::unique_ptr<server::Recogniser> recogniser;
  bench::ErrorTally all, short_clips, long_clips, phrases, slang;
  double cpu_seconds = 0.0;
};

struct Audio {
  std::vector<int16_t> pcm;
  std::vector<std::string> reference;
  double seconds;
};

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

Setting ParseSetting(const std::string& text) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) {
    std::cerr << "a setting is label=-flag value ...: " << text << "\n";
    std::exit(2);
  }
  Setting setting;
  setting.label = text.substr(0, equals);
  for (auto& [flag, value] : bench::ParseDecoderFlags(text.substr(equals + 1))) {
    if (flag != "--vocabulary") {
      setting.flags.emplace_back(flag, value);
      continue;
    }
    auto vocabulary = server::ReadVocabularyFile(value);
    if (!vocabulary) {
      std::cerr << vocabulary.error().Message() << "\n";
      std::exit(2);
    }
    setting.vocabulary = *std::move(vocabulary);
    setting.vocabulary_file = value;
  }
  return setting;
}

std::vector<Audio> Prepare(const std::vector<bench::SpeechClip>& clips) {
  std::vector<Audio> prepared;
  for (const auto& clip : clips) {
    auto audio = server::ReadWav(clip.wav);
    auto pcm = audio ? server::ResampleForRecogniser(audio->mono, audio->sample_rate)
                     : base::Result<std::vector<int16_t>>(std::unexpected(audio.error()));
    if (!pcm) {
      std::cerr << clip.name << ": " << pcm.error().Message() << "\n";
      std::exit(1);
    }
    prepared.push_back({std::move(*pcm), bench::NormalisedWords(clip.transcript), clip.seconds});
  }
  return prepared;
}

// Decodes and returns the word errors.
size_t Decode(Setting& setting, const Audio& audio) {
  const double start = ThreadCpuSeconds();
  auto heard = setting.recogniser->Recognise(audio.pcm);
  setting.cpu_seconds += ThreadCpuSeconds() - start;
  if (!heard) {
    std::cerr << setting.label << ": " << heard.error().Message() << "\n";
    std::exit(1);
  }
  return bench::WordErrors(audio.reference, bench::NormalisedWords(heard->Text()));
}

void PrintTable(const std::vector<Setting>& settings, size_t clips, double seconds,
                size_t phrases, size_t slang) {
  std::printf(
      "%zu clips, %.1f s of audio, %zu words; %zu festival phrases, %zu words; %zu slang "
      "phrases, %zu words\n",
      clips, seconds, settings[0].all.words, phrases, settings[0].phrases.words, slang,
      settings[0].slang.words);
  std::printf("%-14s %7s %7s %7s %9s %7s %7s %7s  %s\n", "setting", "wer%", "<4s%", ">=4s%",
              "phrase%", "slang%", "cpu_s", "ratio", "flags");
  for (const auto& s : settings) {
    std::string flags;
    for (const auto& [name, value] : s.flags) flags += name + " " + value + " ";
    if (!s.vocabulary_file.empty()) flags += "--vocabulary " + s.vocabulary_file;
    std::printf("%-14s %7.1f %7.1f %7.1f %9.1f %7.1f %7.1f %7.2f  %s\n", s.label.c_str(),
                s.all.Percent(), s.short_clips.Percent(), s.long_clips.Percent(),
                s.phrases.Percent(), s.slang.Percent(), s.cpu_seconds,
                s.cpu_seconds / settings[0].cpu_seconds, flags.c_str());
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int threads = 1;
  if (args.size() > 1 && args[0] == "--threads") {
    threads = std::stoi(args[1]);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() < 3) {
    std::cerr << "usage: recogniser_tune [--threads N] LIST SOUNDS_DIR SETTING...\n";
    return 2;
  }
  auto clips = bench::LoadClips(args[0], args[1], ".g722");
  if (!clips) {
    std::cerr << clips.error().Message() << "\n";
    return 1;
  }
  const std::vector<Audio> dev = Prepare(*clips);
  const std::vector<Audio> phrases = Prepare(bench::GamePhrases());
  const std::vector<Audio> slang = Prepare(bench::SlangPhrases());
  double dev_seconds = 0;
  for (const auto& a : dev) dev_seconds += a.seconds;

  std::vector<Setting> settings;
  for (size_t i = 2; i < args.size(); ++i) {
    settings.push_back(ParseSetting(args[i]));
    auto loaded = server::Recogniser::Load(server::DefaultModelDir(), settings.back().flags,
                                           settings.back().vocabulary);
    if (!loaded) {
      std::cerr << settings.back().label << ": " << loaded.error().Message() << "\n";
      return 1;
    }
    settings.back().recogniser = std::move(*loaded);
    // The model's feat.params overrides some flags; show what is in force.
    std::printf("%s: -cmn %s -cmninit %s\n", settings.back().label.c_str(),
                settings.back().recogniser->TextSetting("-cmn").c_str(),
                settings.back().recogniser->TextSetting("-cmninit").c_str());
  }
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        for (const Audio& audio : phrases) {
          for (size_t s = t; s < settings.size(); s += threads) {
            settings[s].phrases.Add(audio.reference.size(), Decode(settings[s], audio));
          }
        }
        for (const Audio& audio : slang) {
          for (size_t s = t; s < settings.size(); s += threads) {
            settings[s].slang.Add(audio.reference.size(), Decode(settings[s], audio));
          }
        }
        for (size_t c = 0; c < dev.size(); ++c) {
          const Audio& audio = dev[c];
          for (size_t s = t; s < settings.size(); s += threads) {
            const size_t errors = Decode(settings[s], audio);
            settings[s].all.Add(audio.reference.size(), errors);
            (audio.seconds < 4 ? settings[s].short_clips : settings[s].long_clips)
                .Add(audio.reference.size(), errors);
          }
          // A running table, so that a long run on a busy machine shows where it stands.
          if (threads == 1 && (c + 1) % 10 == 0 && c + 1 < dev.size()) {
            PrintTable(settings, c + 1, 0.0, phrases.size(), slang.size());
          }
        }
      });
    }
  }
  PrintTable(settings, dev.size(), dev_seconds, phrases.size(), slang.size());
  return 0;
}
