// The upload as a real local server receives it, and the answers the client turns into
// statuses, redirects and transfer failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <regex>

#include "api/client/client.h"
#include "local_servers.h"
#include "test_audio.h"
#include "../support/gzip.h"

namespace quendle::api::client {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;
using testing::AsString;
using testing::FakeWav;
using testing::FirstDifference;
using testing::HttpServer;
using testing::RawServer;
using testing::RawRequest;

constexpr const char* kPartHead =
    "Content-Disposition: form-data; name=\"audio\"; filename=\"audio.wav\"\r\n"
    "Content-Type: application/octet-stream\r\n"
    "\r\n";

void AnswerJson(httplib::Response& res, const std::string& json) {
  res.set_content(json, "application/json");
}

std::string ExpectedBody(const std::string& boundary, const std::string& wav) {
  return "--" + boundary + "\r\n" + kPartHead + wav + "\r\n--" + boundary + "--\r\n";
}

std::string Answer200(const std::string& json) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(json.size()) + "\r\n\r\n" + json;
}

// Answers the server's n-th request (over all connections) with answers[n], the last one
// repeating, keeping each connection open for more.
RawServer::Serve AnswerInTurn(std::vector<std::string> answers) {
  auto count = std::make_shared<std::atomic<size_t>>(0);
  return [answers, count](RawServer& s, int fd) {
    while (!s.Stopping() && s.ReadRequest(fd)) {
      const size_t n = (*count)++;
      RawServer::WriteAll(fd, answers[std::min(n, answers.size() - 1)]);
    }
  };
}

std::string Header(const RawRequest& req, const std::string& name) {
  std::smatch m;
  if (std::regex_search(req.Head, m, std::regex("\r\n" + name + ": ([^\r]*)\r\n", std::regex::icase))) {
    return m[1];
  }
  return "";
}

TEST(ClientUpload, ServerReceivesTheExactMultipartBody) {
  RawServer server(AnswerInTurn({Answer200(R"({"text":"hello"})")}));
  // Over 1 MiB, where curl would otherwise add "Expect: 100-continue".
  const auto wav = FakeWav(1'300'000);
  auto response = Client(server.URL()).Transcribe(SpanAudioSource(wav));
  ASSERT_TRUE(response.has_value()) << response.error().Message();
  EXPECT_EQ(response->Text, "hello");

  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  const RawRequest& req = seen[0];
  EXPECT_THAT(req.Head, StartsWith("POST /transcribe HTTP/1.1\r\n"));
  const std::string boundary = req.Boundary();
  EXPECT_THAT(boundary, MatchesRegex("[0-9a-f]{60}"));
  EXPECT_EQ(FirstDifference(req.Body, ExpectedBody(boundary, AsString(wav))), "");
  EXPECT_EQ(req.Body.substr(req.Body.find("\r\n\r\n") + 4, 4), "RIFF");
  EXPECT_EQ(Header(req, "Content-Length"), std::to_string(req.Body.size()));
  EXPECT_EQ(Header(req, "Transfer-Encoding"), "");
  EXPECT_THAT(req.Head, Not(HasSubstr("Expect:")));
  EXPECT_THAT(Header(req, "User-Agent"), MatchesRegex("Quendle/alpha-0\\.0\\.1 libcurl/[0-9.]+"));
  EXPECT_EQ(Header(req, "Accept-Encoding"), "gzip");
}

TEST(ClientUpload, TwoUploadsDifferOnlyInTheirBoundaries) {
  RawServer server(AnswerInTurn({Answer200("{}")}));
  const auto wav = FakeWav(5000);
  Client client(server.URL());
  ASSERT_TRUE(client.Transcribe(SpanAudioSource(wav)).has_value());
  ASSERT_TRUE(client.Transcribe(SpanAudioSource(wav)).has_value());

  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 2u);
  const std::string first = seen[0].Boundary(), second = seen[1].Boundary();
  EXPECT_NE(first, second);
  auto withoutBoundary = [](std::string text, const std::string& boundary) {
    for (size_t at; (at = text.find(boundary)) != std::string::npos;) {
      text.replace(at, boundary.size(), "B");
    }
    return text;
  };
  EXPECT_EQ(FirstDifference(withoutBoundary(seen[0].Body, first),
                            withoutBoundary(seen[1].Body, second)), "");
  EXPECT_EQ(withoutBoundary(seen[0].Head, first), withoutBoundary(seen[1].Head, second));
}

TEST(ClientUpload, ReusesTheConnectionForTheNextRecording) {
  std::atomic<int> connections{0};
  RawServer server([&](RawServer& s, int fd) {
    ++connections;
    while (!s.Stopping() && s.ReadRequest(fd)) {
      RawServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n{\"text\":\"a\"}");
    }
  });
  const auto wav = FakeWav(1000);
  Client client(server.URL());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.Transcribe(SpanAudioSource(wav)).has_value());
  EXPECT_EQ(connections.load(), 1);
}

TEST(ClientStatus, AnyStatusBut200FailsWithCodeAndReason) {
  struct Case {
    int status;
    const char* message;
  } cases[] = {
      {201, "failed to transcribe: 201 Created"},
      {204, "failed to transcribe: 204 No Content"},
      {500, "failed to transcribe: 500 Internal Server Error"},
      {503, "failed to transcribe: 503 Service Unavailable"},
  };
  HttpServer server;
  std::atomic<int> status{200};
  server.Handle("POST", "/transcribe", [&](const auto&, auto& res) {
    res.status = status;
    if (status != 204) AnswerJson(res, R"({"text":"must not be read"})");
  });
  server.Start();
  const auto wav = FakeWav(100);
  Client client(server.URL());
  for (const Case& c : cases) {
    status = c.status;
    auto response = client.Transcribe(SpanAudioSource(wav));
    ASSERT_FALSE(response.has_value()) << c.status;
    EXPECT_EQ(response.error().Message(), c.message);
  }
}

TEST(ClientStatus, ReasonPhraseIsTheServersOrElseTheStandardOne) {
  struct Case {
    const char* statusLine;
    const char* message;
  } cases[] = {
      {"HTTP/1.1 503 Busy Right Now", "failed to transcribe: 503 Busy Right Now"},
      {"HTTP/1.1 500", "failed to transcribe: 500 Internal Server Error"},
      {"HTTP/1.1 429 ", "failed to transcribe: 429 Too Many Requests"},
  };
  for (const Case& c : cases) {
    RawServer server([&](RawServer& s, int fd) {
      if (s.ReadRequest(fd)) {
        RawServer::WriteAll(fd, std::string(c.statusLine) + "\r\nContent-Length: 2\r\n\r\n{}");
      }
    });
    const auto wav = FakeWav(100);
    auto response = Client(server.URL()).Transcribe(SpanAudioSource(wav));
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().Message(), c.message);
  }
}

TEST(ClientRedirect, SeeOtherRepeatsAsGetWithoutBody) {
  RawServer server(AnswerInTurn({
      "HTTP/1.1 303 See Other\r\nLocation: /result\r\nContent-Length: 0\r\n\r\n",
      Answer200(R"({"text":"got"})"),
  }));
  const auto wav = FakeWav(2000);
  auto response = Client(server.URL()).Transcribe(SpanAudioSource(wav));
  ASSERT_TRUE(response.has_value()) << response.error().Message();
  EXPECT_EQ(response->Text, "got");
  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_THAT(seen[1].Head, StartsWith("GET /result HTTP/1.1\r\n"));
  EXPECT_EQ(seen[1].Body, "");
  EXPECT_EQ(Header(seen[1], "Content-Length"), "");
}

TEST(ClientRedirect, TemporaryRedirectRepeatsThePostWithItsBody) {
  RawServer server(AnswerInTurn({
      "HTTP/1.1 307 Temporary Redirect\r\nLocation: /v2/transcribe\r\nContent-Length: 0\r\n\r\n",
      Answer200(R"({"text":"moved"})"),
  }));
  const auto wav = FakeWav(1'200'000);
  auto response = Client(server.URL()).Transcribe(SpanAudioSource(wav));
  ASSERT_TRUE(response.has_value()) << response.error().Message();
  EXPECT_EQ(response->Text, "moved");
  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_THAT(seen[1].Head, StartsWith("POST /v2/transcribe HTTP/1.1\r\n"));
  EXPECT_EQ(FirstDifference(seen[1].Body, seen[0].Body), "");
  EXPECT_EQ(FirstDifference(seen[1].Body, ExpectedBody(seen[1].Boundary(), AsString(wav))), "");
}

TEST(ClientRedirect, OtherRedirectStatusesEndAsTheStatusFailure) {
  const char* const statusLines[] = {"300 Multiple Choices", "304 Not Modified", "305 Use Proxy",
                                     "306 Switch Proxy", "399 Odd Redirect"};
  for (const char* statusLine : statusLines) {
    SCOPED_TRACE(statusLine);
    RawServer server(AnswerInTurn({
        std::string("HTTP/1.1 ") + statusLine +
            "\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n",
        Answer200(R"({"text":"must not be reached"})"),
    }));
    const auto wav = FakeWav(100);
    auto response = Client(server.URL()).Transcribe(SpanAudioSource(wav));
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().Message(), std::string("failed to transcribe: ") + statusLine);
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

TEST(ClientRedirect, TenRedirectsAreFollowedAndTheEleventhFails) {
  HttpServer server;
  std::atomic<int> hops{0};
  server.Handle("POST", R"(/transcribe|/hop/(\d+))", [&](const httplib::Request& req, auto& res) {
    const int n = req.matches.size() > 1 && req.matches[1].matched ? std::stoi(req.matches[1]) : 0;
    if (n < hops) {
      res.set_redirect("/hop/" + std::to_string(n + 1), 307);
    } else {
      AnswerJson(res, R"({"text":"arrived"})");
    }
  });
  server.Start();
  const auto wav = FakeWav(100);
  Client client(server.URL());

  hops = 10;
  auto ten = client.Transcribe(SpanAudioSource(wav));
  ASSERT_TRUE(ten.has_value()) << ten.error().Message();
  EXPECT_EQ(ten->Text, "arrived");

  hops = 11;
  auto eleven = client.Transcribe(SpanAudioSource(wav));
  ASSERT_FALSE(eleven.has_value());
  EXPECT_EQ(eleven.error().Message(), "failed to do request: Post \"" + server.URL() +
                                          "/transcribe\": stopped after 10 redirects");
}

using testing_support::Gzip;

TEST(ClientAnswer, GzipAnswerIsUndoneBeforeDecoding) {
  const std::string packed = Gzip(R"({"text":"packed and unpacked"})");
  RawServer server([&](RawServer& s, int fd) {
    if (s.ReadRequest(fd)) {
      RawServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                  std::to_string(packed.size()) + "\r\n\r\n" + packed);
    }
  });
  const auto wav = FakeWav(100);
  auto response = Client(server.URL()).Transcribe(SpanAudioSource(wav));
  ASSERT_TRUE(response.has_value()) << response.error().Message();
  EXPECT_EQ(response->Text, "packed and unpacked");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(Header(server.Requests()[0], "Accept-Encoding"), "gzip");
}

TEST(ClientAnswer, BrokenAnswersFailAtTheStepTheyBrokeIn) {
  struct Case {
    const char* name;
    std::string answer;  // written after the request, then the connection closes
    std::string messagePattern;
  } cases[] = {
      {"nothing at all", "", "failed to do request: Post \"URL\": Empty reply from server"},
      {"head cut short", "HTTP/1.1 200 OK\r\nContent-Le",
       "failed to do request: Post \"URL\": .+"},
      {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"text\":",
       "failed to decode response: transfer closed with 92 bytes remaining to read"},
  };
  for (const Case& c : cases) {
    RawServer server([&](RawServer& s, int fd) {
      if (s.ReadRequest(fd)) RawServer::WriteAll(fd, c.answer);
    });
    const auto wav = FakeWav(100);
    auto response = Client(server.URL()).Transcribe(SpanAudioSource(wav));
    ASSERT_FALSE(response.has_value()) << c.name;
    const std::string pattern =
        std::regex_replace(c.messagePattern, std::regex("URL"), server.URL() + "/transcribe");
    EXPECT_TRUE(std::regex_match(response.error().Message(), std::regex(pattern)))
        << c.name << ": " << response.error().Message();
  }
}

TEST(ClientAnswer, ServiceThatNeverAnswersIsCutOffByTheExchangeLimit) {
  RawServer server([](RawServer& s, int fd) {
    s.ReadRequest(fd);
    while (!s.Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  const auto wav = FakeWav(100);
  Client client(server.URL());
  client.SetExchangeLimit(std::chrono::milliseconds(300));
  auto response = client.Transcribe(SpanAudioSource(wav));
  ASSERT_FALSE(response.has_value());
  EXPECT_THAT(response.error().Message(),
              MatchesRegex("failed to do request: Post \"" + server.URL() +
                           "/transcribe\": Operation timed out after [0-9]+ milliseconds with 0 "
                           "bytes received"));
}

// A server that accepts the connection and never answers the TLS hello is given up on after the
// handshake limit, not after the connection or exchange limits.
TEST(ClientAnswer, StalledTlsHandshakeIsCutOffByItsOwnLimit) {
  RawServer server([](RawServer& s, int) {
    while (!s.Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  const std::string url = "https://127.0.0.1:" + std::to_string(server.Port());
  const auto wav = FakeWav(100);
  Client client(url);
  client.SetHandshakeLimit(std::chrono::milliseconds(300));
  auto response = client.Transcribe(SpanAudioSource(wav));
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().Message(),
            "failed to do request: Post \"" + url + "/transcribe\": TLS handshake timeout");
}

// The handshake limit does not apply to plain http, nor to the wait for an answer.
TEST(ClientAnswer, SlowAnswerOverPlainHttpIsNotAHandshakeTimeout) {
  RawServer server([](RawServer& s, int fd) {
    if (!s.ReadRequest(fd)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    RawServer::WriteAll(fd, Answer200(R"({"text":"late"})"));
  });
  const auto wav = FakeWav(100);
  Client client(server.URL());
  client.SetHandshakeLimit(std::chrono::milliseconds(100));
  auto response = client.Transcribe(SpanAudioSource(wav));
  ASSERT_TRUE(response.has_value()) << response.error().Message();
  EXPECT_EQ(response->Text, "late");
}

TEST(ClientAnswer, AnswerOver16MiBFailsTheDecoding) {
  HttpServer server;
  server.Handle("POST", "/transcribe", [](const auto&, auto& res) {
    AnswerJson(res, R"({"text":")" + std::string(17u << 20, 'a') + R"("})");
  });
  server.Start();
  const auto wav = FakeWav(100);
  auto response = Client(server.URL()).Transcribe(SpanAudioSource(wav));
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().Message(), "failed to decode response: the answer is longer than 16 MiB");
}

TEST(ClientSend, UnreachableServiceNamesThePostAndCurlsReason) {
  int port;
  {
    RawServer probe([](RawServer&, int) {});
    port = probe.Port();
  }  // closed again: nothing listens there now
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  const auto wav = FakeWav(100);
  auto response = Client(url).Transcribe(SpanAudioSource(wav));
  ASSERT_FALSE(response.has_value());
  EXPECT_THAT(response.error().Message(),
              MatchesRegex("failed to do request: Post \"" + url + "/transcribe\": Failed to "
                           "connect to 127.0.0.1 port " + std::to_string(port) +
                           " after [0-9]+ ms: Couldn't connect to server"));
}

// A recording whose reads fail, or end before its stated length.
class BrokenAudio final : public AudioSource {
 public:
  BrokenAudio(uint64_t len, uint64_t goodBytes, bool fails)
      : len_(len), good_(goodBytes), fails_(fails) {}
  uint64_t Len() const override { return len_; }
  base::Result<size_t> ReadAt(uint64_t offset, std::span<uint8_t> out) const override {
    if (offset >= good_) {
      if (fails_) return base::Fail("disk went away");
      return 0;
    }
    const size_t n = std::min<uint64_t>(out.size(), good_ - offset);
    std::fill_n(out.begin(), n, uint8_t{'x'});
    return n;
  }

 private:
  uint64_t len_, good_;
  bool fails_;
};

TEST(ClientSend, RecordingThatCannotBeReadFailsTheCopy) {
  HttpServer server;
  server.Handle("POST", "/transcribe", [](const auto&, auto& res) { AnswerJson(res, "{}"); });
  server.Start();
  struct Case {
    BrokenAudio audio;
    const char* message;
  } cases[] = {
      {BrokenAudio(200'000, 70'000, true), "failed to copy audio: disk went away"},
      {BrokenAudio(200'000, 70'000, false), "failed to copy audio: unexpected EOF"},
  };
  Client client(server.URL());
  for (const Case& c : cases) {
    auto response = client.Transcribe(c.audio);
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().Message(), c.message);
  }
  EXPECT_TRUE(server.Seen().empty()) << "a cut-off upload must not reach the handler";
}

}  // namespace
}  // namespace quendle::api::client

namespace quendle::api::client {
namespace {

TEST(ClientShared, OneClientServesSeveralThreadsAtOnce) {
  testing::HttpServer server;
  server.Handle("POST", "/transcribe", [](const httplib::Request& req, httplib::Response& res) {
    // Echo the uploaded file's size, so each caller can check it got its own answer.
    const auto& file = req.get_file_value("audio");
    res.set_content(R"({"text":")" + std::to_string(file.content.size()) + R"("})", "application/json");
  });
  server.Start();
  const Client client(server.URL());
  std::atomic<int> right{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&, t] {
      const auto wav = testing::FakeWav(1000 * (t + 1));
      for (int i = 0; i < 3; ++i) {
        auto response = client.Transcribe(SpanAudioSource(wav));
        if (response && response->Text == std::to_string(wav.size())) ++right;
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(right.load(), 12);
}

}  // namespace
}  // namespace quendle::api::client
