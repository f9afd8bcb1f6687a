// Uploads meant to break the service: bodies that grow past the limit once inflated or
// chunked, bodies without a length, heads of thousands of headers, audio too long to answer in
// time, bytes that are not UTF-8, clients that send one byte a second. Each must be refused
// early with its own status and a JSON error, and none may keep other clients waiting.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "raw_client.h"
#include "service_fixture.h"
#include "wav_builder.h"
#include "../support/gzip.h"

namespace quendle::server {
namespace {

using namespace std::chrono_literals;
using testing::Exchange;
using testing::RawAnswer;
using testing::Repeated;
using testing::RunningService;
using testing::Whole;

constexpr uint64_t kMiB = 1024 * 1024;
const std::string kMultipart = "Content-Type: multipart/form-data; boundary=b\r\n";

// The request line and the first headers, without the blank line that ends a head.
std::string Opening(const std::string& headers) {
  return "POST /transcribe HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers;
}

std::string Head(const std::string& headers) { return Opening(headers) + "\r\n"; }

std::string FormWith(const std::string& wav) {
  return "--b\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"audio.wav\"\r\n"
         "Content-Type: application/octet-stream\r\n\r\n" +
         wav + "\r\n--b--\r\n";
}

std::string Upload(const std::string& wav) {
  const std::string body = FormWith(wav);
  return Head(kMultipart + "Content-Length: " + std::to_string(body.size()) + "\r\n") + body;
}

using testing_support::Gzip;

std::string ErrorOf(const RawAnswer& answer) {
  auto json = nlohmann::json::parse(answer.Body(), nullptr, false);
  return json.is_object() && json["error"].is_string() ? json["error"].get<std::string>() : "";
}

TEST(HostileUploads, AreRefusedEarlyWithTheirOwnStatus) {
  RunningService service;  // 50 MiB uploads, 60 s of audio
  const std::string chunk = "100000\r\n" + std::string(kMiB, 'x') + "\r\n";
  const std::string inflates = Gzip(FormWith(std::string(60 * kMiB, '\0')));
  std::string wild_id = "RIFF";
  testing::PutU32(wild_id, 20);
  wild_id += "WAVE\xff\xfe\xfd\xfc";
  testing::PutU32(wild_id, 1000);
  wild_id += "datapad!";

  const struct {
    const char* name;
    testing::RequestPieces request;
    int status;
    std::string says;
    uint64_t sent_below;  // the service answered before the client sent this much; 0: any
  } cases[] = {
      {"gzip body that inflates past the limit",
       Whole(Head(kMultipart + "Content-Encoding: gzip\r\nContent-Length: " +
                  std::to_string(inflates.size()) + "\r\n") +
             inflates),
       415, "compressed request bodies are not accepted", 0},
      {"chunked body of 200 MiB",
       Repeated(Head(kMultipart + "Transfer-Encoding: chunked\r\n"), 200, chunk, "0\r\n\r\n"),
       413, "upload too large", 120 * kMiB},
      {"body without a length",
       Repeated(Head(kMultipart), 4, FormWith("RIFF")), 411, "Content-Length", 0},
      {"length of 50 GiB", Repeated(Head(kMultipart + "Content-Length: 53687091200\r\n"), 100,
                                    std::string(kMiB, 'x')),
       413, "upload too large", 60 * kMiB},
      {"10,000 headers", Repeated(Opening(kMultipart), 10'000, "X-Many: yes\r\n", "\r\n"), 431,
       "request head too large", 0},
      {"20,000 headers of 8 KB",
       Repeated(Opening(kMultipart), 20'000, "X-Big: " + std::string(8000, 'a') + "\r\n",
                "\r\n"),
       431, "request head too large", 100 * kMiB},
      {"other transfer coding",
       Whole(Head(kMultipart + "Transfer-Encoding: gzip, chunked\r\n") + "0\r\n\r\n"), 501,
       "transfer encoding gzip, chunked is not supported", 0},
      {"length and chunks",
       Whole(Head(kMultipart + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n") +
             "0\r\n\r\n"),
       400, "both Content-Length and chunks", 0},
      {"chunk id that is not UTF-8", Whole(Upload(wild_id)), 400,
       R"('\xff\xfe\xfd\xfc' chunk claims 1000 bytes)", 0},
      {"61 s of audio", Whole(Upload(testing::Wav({}, std::string(61 * 16000 * 2, '\0')))), 413,
       "61.0 s of audio is more than the 60 s accepted", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RawAnswer answer = Exchange(service.Port(), c.request, 30s);
    EXPECT_EQ(answer.status, c.status) << answer.text.substr(0, 400);
    EXPECT_NE(ErrorOf(answer).find(c.says), std::string::npos) << answer.text.substr(0, 400);
    if (c.sent_below != 0) {
      EXPECT_LT(answer.sent, c.sent_below);
    }
  }

  // Whatever came before, the service still transcribes.
  auto res = service.Client()->Get("/health");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

// Clients that send one byte a second hold a worker each only until their head runs out of
// time; meanwhile everyone else is served.
TEST(HostileUploads, SlowClientsDoNotStarveOthers) {
  ServiceConfig config;
  config.connection.head_time = 3s;
  RunningService service(config);
  constexpr int kSlow = 16;  // twice the workers the service used to have
  std::vector<std::thread> slow;
  std::vector<RawAnswer> answers(kSlow);
  for (int i = 0; i < kSlow; ++i) {
    slow.emplace_back([&, i] {
      const std::string head = Head(kMultipart + "Content-Length: 10\r\n");
      answers[i] = Exchange(service.Port(), [&, at = size_t{0}]() mutable -> std::optional<std::string> {
        if (at == head.size()) return std::nullopt;
        if (at > 0) std::this_thread::sleep_for(1s);
        return head.substr(at++, 1);
      });
    });
  }
  std::this_thread::sleep_for(1500ms);  // every slow client is connected and dribbling

  auto client = service.Client();
  client->set_read_timeout(10, 0);
  auto health = client->Get("/health");
  EXPECT_TRUE(health) << httplib::to_string(health.error());
  if (health) {
    EXPECT_EQ(health->status, 200);
  }

  for (auto& t : slow) t.join();
  for (const RawAnswer& a : answers) {
    EXPECT_EQ(a.status, 408) << a.text;
    EXPECT_LT(a.sent, 20u) << "a slow head was read for longer than its time limit";
  }
}

}  // namespace
}  // namespace quendle::server
