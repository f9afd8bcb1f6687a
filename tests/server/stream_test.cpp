// A recording sent while it is captured: POST /transcribe/stream with a chunked body that is
// the WAV file as the program's encoder writes it (unknown sizes in the head). It must give
// what the whole upload gives, refuse bad streams early, and never keep a recogniser once its
// client stalls, goes away or the service stops.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "raw_client.h"
#include "service_fixture.h"
#include "server/stream_transcription.h"
#include "server/transcription.h"
#include "speech.h"
#include "wav_builder.h"

namespace quendle::server {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Exchange;
using testing::RawAnswer;
using testing::RequestPieces;
using testing::RunningService;

std::string Chunk(const std::string& bytes) {
  char size[20];
  std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
  return size + bytes + "\r\n";
}

const std::string kStreamHead =
    "POST /transcribe/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n"
    "Content-Type: audio/wav\r\n\r\n";

// The program's WAV as it goes out while the recording runs: its 44-byte head with both sizes
// still unknown, then the 24-bit mono samples of `wav` (festival's speech through sox).
std::string AsCaptured(const std::string& wav) {
  const size_t data = wav.find("data");
  std::string out = "RIFF\xFF\xFF\xFF\xFFWAVE" +
                    testing::FmtChunk({.tag = 1, .channels = 1, .rate = 44100, .bits = 24}) +
                    "data\xFF\xFF\xFF\xFF";
  return out + wav.substr(data + 8);
}

// The head, then `wav` in chunks of the given sizes in turn (the last size repeats), then the
// end of the body unless `end` is false, pausing `pause` between chunks.
RequestPieces Streamed(std::string wav, std::vector<size_t> sizes, bool end = true,
                       std::chrono::milliseconds pause = 0ms) {
  return [=, at = size_t{0}, step = size_t{0}, head = false,
          done = false]() mutable -> std::optional<std::string> {
    if (!head) {
      head = true;
      return kStreamHead;
    }
    if (at < wav.size()) {
      if (pause > 0ms) std::this_thread::sleep_for(pause);
      const size_t n = std::min(sizes[std::min(step++, sizes.size() - 1)], wav.size() - at);
      at += n;
      return Chunk(wav.substr(at - n, n));
    }
    if (end && !done) {
      done = true;
      return std::string("0\r\n\r\n");
    }
    return std::nullopt;
  };
}

json BodyOf(const RawAnswer& answer) { return json::parse(answer.Body(), nullptr, false); }

class StreamTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { hello_world_ = new std::string(testing::SpeakWav("hello world")); }
  static void TearDownTestSuite() { delete hello_world_; }
  static std::string* hello_world_;
};
std::string* StreamTest::hello_world_ = nullptr;

// A stream is normalised live, as an upload is with "-cmn live" (uploads take the mean over the
// whole recording by default). Split inside the head, inside frames and across the
// recogniser's blocks, the streamed decode gives that upload's answer, word for word and time
// for time; and the recogniser that streamed still decodes an upload exactly as a fresh one
// does.
TEST_F(StreamTest, GivesTheWholeUploadsAnswerWhateverTheSplit) {
  const std::string captured = AsCaptured(*hello_world_);
  auto fresh_pool = RecogniserPool::Load(DefaultModelDir(), 1);
  ASSERT_TRUE(fresh_pool);
  auto fresh_upload = TranscribeWav(*hello_world_, **fresh_pool);
  ASSERT_TRUE(fresh_upload.has_value()) << fresh_upload.error().Message();
  for (const std::vector<size_t>& sizes :
       {std::vector<size_t>{7, 30, 1000, 4096}, std::vector<size_t>{44, 100001}}) {
    auto whole_pool = RecogniserPool::Load(DefaultModelDir(), 1, {{"-cmn", "live"}});
    auto stream_pool = RecogniserPool::Load(DefaultModelDir(), 1);
    ASSERT_TRUE(whole_pool && stream_pool);
    auto whole = TranscribeWav(*hello_world_, **whole_pool);
    ASSERT_TRUE(whole.has_value()) << whole.error().Message();
    EXPECT_EQ((*whole)["text"], "hello world");
    base::Result<json> streamed;
    {
      StreamTranscription stream((*stream_pool)->Acquire(), 60.0);
      for (size_t at = 0, step = 0; at < captured.size(); ++step) {
        const size_t n = std::min(sizes[std::min(step, sizes.size() - 1)], captured.size() - at);
        ASSERT_TRUE(stream.Add(std::string_view(captured).substr(at, n)).has_value());
        at += n;
      }
      streamed = stream.Finish();
    }
    ASSERT_TRUE(streamed.has_value()) << streamed.error().Message();
    EXPECT_EQ(*streamed, *whole) << "first piece " << sizes[0];
    auto upload_after_stream = TranscribeWav(*hello_world_, **stream_pool);
    ASSERT_TRUE(upload_after_stream.has_value()) << upload_after_stream.error().Message();
    EXPECT_EQ(*upload_after_stream, *fresh_upload);
  }
}

// Through the service, with its shared decoders, the words are the same.
TEST_F(StreamTest, TheServiceAnswersAStreamAsAnUpload) {
  RunningService service;
  const RawAnswer answer =
      Exchange(service.Port(), Streamed(AsCaptured(*hello_world_), {4096}, true, 1ms));
  ASSERT_EQ(answer.status, 200) << answer.text;
  EXPECT_EQ(BodyOf(answer)["text"], "hello world");
  EXPECT_NEAR(BodyOf(answer)["duration"].get<double>(), 46305 / 44100.0, 0.01);
}

struct Refusal {
  const char* name;
  std::string wav;
  int status;
  const char* error;
};

// Refused as soon as the stream shows the fault, before the client has sent it all.
TEST_F(StreamTest, RefusesBadStreamsEarly) {
  ServiceConfig config;
  config.max_audio_seconds = 0.5;
  RunningService service(config);
  // Ten seconds of audio, far more than the socket buffers hold, so an early answer shows.
  std::string ten_seconds = AsCaptured(*hello_world_);
  ten_seconds.resize(44 + 10 * 132300, '\0');
  std::string three_channels = ten_seconds;
  three_channels[22] = 3;
  const std::vector<Refusal> cases = {
      {"not a WAV", "RIFX" + ten_seconds.substr(4), 400, "no RIFF/WAVE header"},
      {"three channels", three_channels, 415, "3 channels"},
      {"too long", ten_seconds, 413, "more than the 0.5 s accepted"},
  };
  for (const Refusal& c : cases) {
    // Six times faster than real time, as a stream of the program would never come, so the
    // decoding of the first half second has time enough on a busy machine.
    const RawAnswer answer = Exchange(service.Port(), Streamed(c.wav, {4096}, true, 5ms));
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.text;
    EXPECT_NE(BodyOf(answer)["error"].get<std::string>().find(c.error), std::string::npos)
        << c.name << ": " << answer.text;
    EXPECT_LT(answer.sent, c.wav.size() / 2) << c.name;
  }
}

// More stalled and vanished clients than recognisers, one after the other: each is cut off
// by the pause limit or its hang-up, gives its recogniser back, and a full stream then works.
TEST_F(StreamTest, StalledOrVanishedClientsGiveTheirRecogniserBack) {
  ServiceConfig config;
  config.connection.idle_time = 300ms;
  RunningService service(config);
  const std::string first_second = AsCaptured(*hello_world_).substr(0, 44 + 132300);
  for (int i = 0; i < testing::SharedPool().Size() + 1; ++i) {
    const RawAnswer stalled =
        Exchange(service.Port(), Streamed(first_second, {4096}, /*end=*/false));
    EXPECT_EQ(stalled.status, 408) << stalled.text;
  }
  RunningService patient;  // waits 5 s for a silent client: these hang up first
  for (int i = 0; i < testing::SharedPool().Size() + 1; ++i) {
    // Exchange hangs up when no answer has come for a second.
    const RawAnswer vanished =
        Exchange(patient.Port(), Streamed(first_second, {4096}, false), 1s);
    EXPECT_EQ(vanished.status, 0) << vanished.text;
  }
  for (const RunningService* s : {&service, &patient}) {
    const RawAnswer full = Exchange(s->Port(), Streamed(AsCaptured(*hello_world_), {4096}));
    ASSERT_EQ(full.status, 200) << full.text;
    EXPECT_EQ(BodyOf(full)["text"], "hello world");
  }
}

TEST_F(StreamTest, AStopEndsAStreamThatIsStillComing) {
  auto service = std::make_unique<RunningService>();
  const int port = service->Port();
  // Silence for far longer than the test runs, in 30 ms pieces as the program sends them; the
  // service is stopped once ten pieces are out.
  std::string silence = AsCaptured(*hello_world_).substr(0, 44) + std::string(132300 * 50, '\0');
  std::atomic<int> pieces{0};
  RequestPieces stream = Streamed(silence, {4096}, true, 30ms);
  RequestPieces counted = [&]() {
    ++pieces;
    return stream();
  };
  std::thread stopper([&] {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (pieces < 10 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(5ms);
    }
    service.reset();
  });
  const RawAnswer answer = Exchange(port, counted);
  stopper.join();
  EXPECT_EQ(answer.status, 503) << answer.text;
}

}  // namespace
}  // namespace quendle::server
