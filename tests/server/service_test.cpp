#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "service_fixture.h"
#include "speech.h"
#include "wav_builder.h"

namespace quendle::server {
namespace {

using nlohmann::json;
using testing::PostAudio;
using testing::RunningService;
using testing::SpeakWav;

using ServiceTest = testing::ServiceWithSpeech;

json ParsedBody(const httplib::Result& res) {
  return json::parse(res->body, nullptr, /*allow_exceptions=*/false);
}

TEST_F(ServiceTest, TranscribesHelloWorldInTheProgramsOwnFormat) {
  auto client = service_->Client();
  auto res = PostAudio(*client, *hello_world_);
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  json body = ParsedBody(res);
  EXPECT_EQ(body["text"], "hello world");
  ASSERT_EQ(body["words"].size(), 2u);
  EXPECT_EQ(body["words"][0]["word"], "hello");
  EXPECT_EQ(body["words"][1]["word"], "world");
  // Word times lie inside the audio, in order.
  const double duration = body["duration"];
  EXPECT_NEAR(duration, 46305 / 44100.0, 0.05);
  double last_end = 0;
  for (const auto& w : body["words"]) {
    EXPECT_GE(w["start"].get<double>(), last_end);
    EXPECT_LT(w["start"].get<double>(), w["end"].get<double>());
    last_end = w["end"];
  }
  EXPECT_LE(last_end, duration);
}

TEST_F(ServiceTest, AnswerHasEveryMemberWithItsJsonType) {
  auto client = service_->Client();
  auto res = PostAudio(*client, *hello_world_);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  const json body = ParsedBody(res);
  ASSERT_TRUE(body.is_object());
  using Check = std::function<bool(const json&)>;
  const Check string = &json::is_string, number = &json::is_number, array = &json::is_array,
              integer = &json::is_number_integer, boolean = &json::is_boolean;
  const Check integers = [](const json& j) {
    if (!j.is_array() || j.empty()) return false;
    for (const auto& e : j) {
      if (!e.is_number_integer()) return false;
    }
    return true;
  };
  const struct {
    const char* pointer;
    Check has_type;
  } members[] = {
      {"/task", string},
      {"/language", string},
      {"/duration", number},
      {"/segments", array},
      {"/words", array},
      {"/text", string},
      {"/segments/0/id", integer},
      {"/segments/0/seek", integer},
      {"/segments/0/start", number},
      {"/segments/0/end", number},
      {"/segments/0/text", string},
      {"/segments/0/tokens", integers},
      {"/segments/0/temperature", number},
      {"/segments/0/avg_logprob", number},
      {"/segments/0/compression_ratio", number},
      {"/segments/0/no_speech_prob", number},
      {"/segments/0/transient", boolean},
      {"/words/0/word", string},
      {"/words/0/start", number},
      {"/words/0/end", number},
  };
  for (const auto& m : members) {
    const json::json_pointer at(m.pointer);
    ASSERT_TRUE(body.contains(at)) << m.pointer;
    EXPECT_TRUE(m.has_type(body[at])) << m.pointer << " = " << body[at].dump();
  }
  EXPECT_EQ(body["task"], "transcribe");
  EXPECT_EQ(body["language"], "en");
  EXPECT_EQ(body["segments"][0]["text"], body["text"]);
  EXPECT_EQ(body["segments"][0]["tokens"].size(), body["words"].size());
  const double no_speech = body["segments"][0]["no_speech_prob"];
  EXPECT_GE(no_speech, 0.0);
  EXPECT_LT(no_speech, 1.0);
  EXPECT_LE(body["segments"][0]["avg_logprob"].get<double>(), 0.0);
}

TEST_F(ServiceTest, OtherWavFormatsAreResampledAndRecognised) {
  for (const char* format : {"-r 8000 -b 16 -c 2", "-r 48000 -e floating-point -b 32 -c 1",
                             "-r 96000 -b 32 -c 2"}) {
    auto client = service_->Client();
    auto res = PostAudio(*client, SpeakWav("hello world", format));
    ASSERT_TRUE(res) << format;
    ASSERT_EQ(res->status, 200) << format << ": " << res->body;
    EXPECT_EQ(ParsedBody(res)["text"], "hello world") << format;
  }
}

TEST_F(ServiceTest, SilenceGivesAnEmptyTranscript) {
  auto client = service_->Client();
  auto res = PostAudio(*client, testing::Wav({}, std::string(16000 * 2, '\0')));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  json body = ParsedBody(res);
  EXPECT_EQ(body["text"], "");
  EXPECT_TRUE(body["words"].empty());
  EXPECT_DOUBLE_EQ(body["duration"].get<double>(), 1.0);
}

struct BadRequest {
  const char* name;
  std::function<httplib::Result(httplib::Client&, const std::string& hello_world)> send;
  int status;
  const char* says;
};

TEST_F(ServiceTest, BadInputGetsA4xxWithAJsonError) {
  const std::string boundary = "b0undary";
  const BadRequest cases[] = {
      {"not multipart",
       [](httplib::Client& c, const std::string& wav) {
         return c.Post("/transcribe", wav, "audio/wav");
       },
       415, "multipart/form-data"},
      {"no audio part",
       [](httplib::Client& c, const std::string& wav) { return PostAudio(c, wav, "file"); }, 400,
       "no part named \"audio\""},
      {"broken multipart body",
       [&](httplib::Client& c, const std::string&) {
         return c.Post("/transcribe", "--" + boundary + "\r\nnonsense",
                       "multipart/form-data; boundary=" + boundary);
       },
       400, ""},
      {"not a WAV",
       [](httplib::Client& c, const std::string&) { return PostAudio(c, "ID3 an mp3, maybe"); },
       400, "no RIFF/WAVE header"},
      {"data size lies",
       [](httplib::Client& c, const std::string&) {
         std::string wav = testing::Wav({}, std::string(100, '\0'));
         wav[41] = 0x10;  // data size 100 + 4096
         return PostAudio(c, wav);
       },
       400, "'data' chunk claims 4196 bytes but only 100 remain"},
      {"cut file",
       [](httplib::Client& c, const std::string& wav) {
         return PostAudio(c, wav.substr(0, wav.size() / 2));
       },
       400, "RIFF size"},
      {"unsupported encoding",
       [](httplib::Client& c, const std::string&) {
         return PostAudio(c, testing::Wav({.tag = 2, .bits = 4, .block_align = 1}, "xx"));
       },
       415, "unsupported WAV encoding"},
      {"GET /transcribe",
       [](httplib::Client& c, const std::string&) { return c.Get("/transcribe"); }, 404, ""},
      {"unknown path", [](httplib::Client& c, const std::string&) { return c.Get("/nope"); }, 404,
       "not found"},
  };
  for (const BadRequest& c : cases) {
    auto client = service_->Client();
    auto res = c.send(*client, *hello_world_);
    ASSERT_TRUE(res) << c.name << ": " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, c.status) << c.name << ": " << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << c.name;
    json body = ParsedBody(res);
    ASSERT_TRUE(body.is_object() && body["error"].is_string()) << c.name << ": " << res->body;
    EXPECT_NE(body["error"].get<std::string>().find(c.says), std::string::npos)
        << c.name << ": " << body["error"];
  }
  // None of it hurt the service.
  auto client = service_->Client();
  auto res = PostAudio(*client, *hello_world_);
  ASSERT_TRUE(res);
  EXPECT_EQ(ParsedBody(res)["text"], "hello world");
}

TEST_F(ServiceTest, UploadsOverTheLimitAreRefused) {
  ServiceConfig config;
  config.max_upload_bytes = 1024 * 1024;
  RunningService small(config);
  auto client = small.Client();
  auto over = PostAudio(*client, testing::Wav({}, std::string(1024 * 1024, '\0')));
  ASSERT_TRUE(over) << httplib::to_string(over.error());
  EXPECT_EQ(over->status, 413);
  EXPECT_TRUE(ParsedBody(over)["error"].is_string()) << over->body;
  auto under = PostAudio(*small.Client(), *hello_world_);
  ASSERT_TRUE(under);
  EXPECT_EQ(under->status, 200);
  EXPECT_EQ(ParsedBody(under)["text"], "hello world");
}

TEST_F(ServiceTest, HealthAnswers) {
  auto res = service_->Client()->Get("/health");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(ParsedBody(res)["status"], "ok");
}

TEST_F(ServiceTest, FourClientsAtOnceAllGetTheirTranscripts) {
  std::vector<std::string> texts(4);
  std::vector<int> statuses(4, 0);
  {
    std::vector<std::jthread> clients;
    for (int i = 0; i < 4; ++i) {
      clients.emplace_back([&, i] {
        auto client = service_->Client();
        auto res = PostAudio(*client, *hello_world_);
        if (!res) return;
        statuses[i] = res->status;
        texts[i] = ParsedBody(res).value("text", "");
      });
    }
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(statuses[i], 200) << "client " << i;
    EXPECT_EQ(texts[i], "hello world") << "client " << i;
  }
}

// A client that announces a body and then stops sending must neither hold up other clients
// nor keep its connection forever.
TEST_F(ServiceTest, StalledUploadDoesNotBlockOthers) {
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(service_->Port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string head =
      "POST /transcribe HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
      "boundary=b\r\nContent-Length: 100000\r\n\r\n--b\r\n";
  ASSERT_EQ(::send(sock, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));

  auto res = PostAudio(*service_->Client(), *hello_world_);
  ASSERT_TRUE(res);
  EXPECT_EQ(ParsedBody(res)["text"], "hello world");

  // The server gives up on the stalled body by itself (its read timeout is a few seconds);
  // the 60 s receive timeout here only keeps a broken server from hanging the test.
  timeval patience{60, 0};
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  char buf[512];
  ssize_t got;
  while ((got = ::recv(sock, buf, sizeof buf, 0)) > 0) {
  }
  EXPECT_EQ(got, 0) << "the server did not close the stalled connection";
  ::close(sock);
}

}  // namespace
}  // namespace quendle::server
