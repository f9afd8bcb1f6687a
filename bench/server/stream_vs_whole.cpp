// The streamed decode against the whole-file decode, on the same clips: the words each gives,
// their word errors, and how long the service works once the audio has ended (the wait after
// the key's release): the whole decode for an upload, only the last steps for a stream.
// Two recognisers see the same clips in the same order, so both carry the same history of the
// voice from clip to clip and any difference comes from the streaming itself. The stream is
// fed as the program sends it: the WAV in 4096-byte pieces, its head's sizes unknown.
//
// Usage: stream_vs_whole [--clips N] [--flags "-flag value ..."] [--stream-setting FLAG VALUE]...
//                        LIST SOUNDS_DIR
//   LIST: "name<TAB>transcript" lines; SOUNDS_DIR holds <name>.g722. --clips N takes the
//   first N clips of the list (default all). --flags replace the service's decoder settings in
//   both recognisers. --stream-setting gives the streaming recogniser a decoder flag of its own
//   (e.g. -fwdflat no), to weigh its cost in words against the time it saves after the audio.
//   Festival game-chat phrases run first.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "server/platform.h"
#include "server/recogniser_pool.h"
#include "server/stream_transcription.h"
#include "server/transcription.h"
#include "decoder_flags.h"
#include "speech_clips.h"
#include "word_errors.h"

namespace {

using namespace quendle;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Group {
  bench::ErrorTally whole, streamed;
  size_t clips = 0, same_text = 0;
  std::vector<double> whole_ms, tail_ms;  // after the audio's end
  void Print(const char* name) const {
    std::printf("%-22s %5zu %9zu %9.1f %9.1f %11.1f %11.1f\n", name, clips, same_text,
                whole.Percent(), streamed.Percent(), Median(whole_ms), Median(tail_ms));
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  size_t limit = SIZE_MAX;
  server::DecoderSettings flags, stream_settings;
  for (;;) {
    if (args.size() > 1 && args[0] == "--clips") {
      limit = std::stoul(args[1]);
      args.erase(args.begin(), args.begin() + 2);
    } else if (args.size() > 1 && args[0] == "--flags") {
      flags = bench::ParseDecoderFlags(args[1]);
      args.erase(args.begin(), args.begin() + 2);
    } else if (args.size() > 2 && args[0] == "--stream-setting") {
      stream_settings.emplace_back(args[1], args[2]);
      args.erase(args.begin(), args.begin() + 3);
    } else {
      break;
    }
  }
  if (args.size() != 2) {
    std::cerr << "usage: stream_vs_whole [--clips N] [--flags \"-flag value ...\"] "
                 "[--stream-setting FLAG VALUE]... LIST SOUNDS_DIR\n";
    return 2;
  }
  auto clips = bench::LoadClips(args[0], args[1], ".g722");
  if (!clips) {
    std::cerr << clips.error().Message() << "\n";
    return 1;
  }
  if (clips->size() > limit) clips->resize(limit);
  // The stream's own flags come last, so they replace the shared ones.
  server::DecoderSettings stream_flags = flags;
  stream_flags.insert(stream_flags.end(), stream_settings.begin(), stream_settings.end());
  auto whole_pool = server::RecogniserPool::Load(server::DefaultModelDir(), 1, flags);
  auto stream_pool = server::RecogniserPool::Load(server::DefaultModelDir(), 1, stream_flags);
  if (!whole_pool || !stream_pool) {
    std::cerr << "cannot load the recogniser\n";
    return 1;
  }

  Group phrases, short_clips, long_clips;
  auto run = [&](const bench::SpeechClip& clip, Group& group) {
    const auto reference = bench::NormalisedWords(clip.transcript);
    const auto whole_start = Clock::now();
    auto whole = server::TranscribeWav(clip.wav, **whole_pool);
    const double whole_ms = Ms(Clock::now() - whole_start);

    server::StreamTranscription stream((*stream_pool)->Acquire(), 600.0);
    for (size_t at = 0; at < clip.wav.size(); at += 4096) {
      if (auto added = stream.Add(std::string_view(clip.wav).substr(at, 4096)); !added) {
        std::cerr << clip.name << ": " << added.error().Message() << "\n";
        std::exit(1);
      }
    }
    const auto tail_start = Clock::now();
    auto streamed = stream.Finish();
    const double tail_ms = Ms(Clock::now() - tail_start);
    if (!whole || !streamed) {
      std::cerr << clip.name << ": decode failed\n";
      std::exit(1);
    }
    const std::string whole_text = (*whole)["text"], streamed_text = (*streamed)["text"];
    group.clips++;
    group.same_text += whole_text == streamed_text;
    group.whole.Add(reference.size(),
                    bench::WordErrors(reference, bench::NormalisedWords(whole_text)));
    group.streamed.Add(reference.size(),
                       bench::WordErrors(reference, bench::NormalisedWords(streamed_text)));
    group.whole_ms.push_back(whole_ms);
    group.tail_ms.push_back(tail_ms);
    if (whole_text != streamed_text) {
      std::printf("differs %s: whole \"%s\" streamed \"%s\"\n", clip.name.c_str(),
                  whole_text.c_str(), streamed_text.c_str());
    }
  };
  for (const auto& clip : bench::GamePhrases()) run(clip, phrases);
  for (const auto& clip : *clips) run(clip, clip.seconds < 4 ? short_clips : long_clips);

  std::printf("%-22s %5s %9s %9s %9s %11s %11s\n", "set", "clips", "same_text", "wer_whole%",
              "wer_strm%", "whole_ms", "tail_ms");
  phrases.Print("festival phrases");
  short_clips.Print("dev clips < 4 s");
  long_clips.Print("dev clips >= 4 s");
  std::printf("whole_ms: median decode of the whole upload; tail_ms: median work left after a "
              "stream's last byte\n");
  return 0;
}
