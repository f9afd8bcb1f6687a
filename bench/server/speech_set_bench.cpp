// Word errors and speed of a running quendle-transcribe on recorded human speech: every clip
// of a list is read with ffmpeg, uploaded as the program uploads (a 44100 Hz 24-bit mono WAV
// in the multipart field "audio") and its transcript scored against the list's text. Festival
// game-chat phrases are scored as well, so that gains on recorded speech do not cost them.
//
// Usage: speech_set_bench [--baseline PATH] [--candidate-arg ARG]... LIST SOUNDS_DIR
//   LIST: "name<TAB>transcript" lines; SOUNDS_DIR holds <name>.g722 (Debian's
//   asterisk-core-sounds-en-g722 keeps them in /usr/share/asterisk/sounds/en_US_f_Allison).
//   --baseline starts a second service, e.g. a build of the previous version; each clip then
//   goes to both, one after the other, so both are measured under the same machine load and
//   the real-time factors compare as a ratio.
// Both services run with one recogniser (--workers 1) and accept clips of any length. Prints
// per clip and in total: word errors, audio seconds, service seconds and real-time factor
// (service seconds / audio).
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "server/speech.h"
#include "service_process.h"
#include "speech_clips.h"
#include "word_errors.h"

namespace {

using namespace quendle;

struct Measured {
  Measured(std::string name, const std::string& executable, const std::vector<std::string>& args,
           const std::filesystem::path& log)
      : label(std::move(name)),
        service(std::make_unique<bench::ServiceProcess>(executable, args, log)) {}
  std::string label;
  std::unique_ptr<bench::ServiceProcess> service;
  bench::ErrorTally all, short_clips, long_clips, phrases;
  double service_seconds = 0.0;
};

struct Scored {
  size_t errors;
  double seconds;
  std::string heard;
};

Scored Score(Measured& measured, const bench::SpeechClip& clip,
             const std::vector<std::string>& reference) {
  auto [heard, seconds] = bench::Transcribe(measured.service->Port(), clip.wav);
  return {bench::WordErrors(reference, bench::NormalisedWords(heard)), seconds, heard};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc), positional, candidate_args;
  std::string baseline;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--baseline" && i + 1 < args.size()) {
      baseline = args[++i];
    } else if (args[i] == "--candidate-arg" && i + 1 < args.size()) {
      candidate_args.push_back(args[++i]);
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 2) {
    std::cerr << "usage: speech_set_bench [--baseline PATH] [--candidate-arg ARG]... LIST "
                 "SOUNDS_DIR\n";
    return 2;
  }
  auto clips = bench::LoadClips(positional[0], positional[1], ".g722");
  if (!clips) {
    std::cerr << clips.error().Message() << "\n";
    return 1;
  }
  const auto phrases = bench::GamePhrases();

  server::testing::TempDir logs;
  std::vector<Measured> services;
  // The dev set has clips of over a minute, more than the service accepts by default.
  const std::vector<std::string> common = {"--workers", "1", "--max-audio-seconds", "3600"};
  candidate_args.insert(candidate_args.begin(), common.begin(), common.end());
  services.emplace_back("candidate", QUENDLE_TRANSCRIBE_PATH, candidate_args,
                        logs.Path() / "candidate.log");
  if (!baseline.empty()) {
    services.emplace_back("baseline", baseline, common, logs.Path() / "baseline.log");
  }

  std::printf("%-28s %7s", "clip", "audio_s");
  for (const auto& m : services) {
    std::printf("  %9s:%-6s %9s %6s", m.label.c_str(), "errors", "service_s", "rtf");
  }
  std::printf("  heard (%s)\n", services[0].label.c_str());
  double audio_seconds = 0.0;
  for (size_t c = 0; c < clips->size(); ++c) {
    const auto& clip = (*clips)[c];
    const auto reference = bench::NormalisedWords(clip.transcript);
    audio_seconds += clip.seconds;
    std::vector<Scored> scored(services.size());
    // Alternate which service goes first, so neither gains from a warm cache.
    for (size_t k = 0; k < services.size(); ++k) {
      const size_t s = (c + k) % services.size();
      scored[s] = Score(services[s], clip, reference);
    }
    std::printf("%-28s %7.2f", clip.name.c_str(), clip.seconds);
    for (size_t s = 0; s < services.size(); ++s) {
      auto& m = services[s];
      m.all.Add(reference.size(), scored[s].errors);
      (clip.seconds < 4 ? m.short_clips : m.long_clips).Add(reference.size(), scored[s].errors);
      m.service_seconds += scored[s].seconds;
      std::printf("  %9zu/%-6zu %9.2f %6.3f", scored[s].errors, reference.size(),
                  scored[s].seconds, scored[s].seconds / clip.seconds);
    }
    std::printf("  \"%s\"\n", scored[0].heard.c_str());
  }
  std::printf("\n== festival game-chat phrases ==\n");
  for (size_t p = 0; p < phrases.size(); ++p) {
    const auto reference = bench::NormalisedWords(phrases[p].transcript);
    std::printf("%-24s", phrases[p].transcript.c_str());
    for (size_t k = 0; k < services.size(); ++k) {
      const size_t s = (p + k) % services.size();
      Scored scored = Score(services[s], phrases[p], reference);
      services[s].phrases.Add(reference.size(), scored.errors);
      std::printf("  %s: \"%s\"", services[s].label.c_str(), scored.heard.c_str());
    }
    std::printf("\n");
  }

  std::printf("\n== totals: %zu clips, %.1f s of audio, %zu words ==\n", clips->size(),
              audio_seconds, services[0].all.words);
  std::printf("%-10s %7s %7s %7s %10s %9s %7s %9s\n", "service", "wer%", "<4s%", ">=4s%",
              "service_s", "rtf", "ratio", "phrase%");
  for (const auto& m : services) {
    const double rtf = m.service_seconds / audio_seconds;
    std::printf("%-10s %7.1f %7.1f %7.1f %10.1f %9.3f %7.2f %9.1f\n", m.label.c_str(),
                m.all.Percent(), m.short_clips.Percent(), m.long_clips.Percent(),
                m.service_seconds, rtf, m.service_seconds / services.back().service_seconds,
                m.phrases.Percent());
  }
  std::printf("(ratio: service seconds over the last service's; phrase%%: festival word "
              "errors)\n");
  return 0;
}
