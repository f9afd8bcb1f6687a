// The OpenAI-compatible form of the upload: the exact request a local server receives, and
// how the client reads that kind of service's answers and refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "api/client/client.h"
#include "local_servers.h"
#include "test_audio.h"

namespace quendle::api::client {
namespace {

using testing::AsString;
using testing::FakeWav;
using testing::FirstDifference;
using testing::HttpServer;
using ::testing::MatchesRegex;
using testing::RawRequest;
using testing::RawServer;

ServiceOptions OpenAIOptions(std::string key = "", std::string language = "") {
  ServiceOptions options;
  options.API = TranscriptionAPI::OpenAI;
  options.APIKey = std::move(key);
  options.Language = std::move(language);
  return options;
}

RawServer::Serve AnswerText(const std::string& json) {
  return [json](RawServer& s, int fd) {
    while (!s.Stopping() && s.ReadRequest(fd)) {
      RawServer::WriteAll(fd,
                          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                          "Content-Length: " +
                              std::to_string(json.size()) + "\r\n\r\n" + json);
    }
  };
}

// The request head with the parts that change between runs put in a fixed form.
std::string StableHead(const RawRequest& req, int port) {
  std::string head = std::regex_replace(req.Head, std::regex(req.Boundary()), "BOUNDARY");
  head = std::regex_replace(head, std::regex("libcurl/[0-9.]+"), "libcurl/V");
  head = std::regex_replace(head, std::regex("Content-Length: [0-9]+"), "Content-Length: N");
  return std::regex_replace(head, std::regex(":" + std::to_string(port)), ":PORT");
}

struct RequestCase {
  const char* name;
  std::string key, language;
  std::string authorization;  // the header line, or "" when none may be sent
  std::string languagePart;
};

class OpenAIRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(OpenAIRequest, ServerReceivesTheExactRequest) {
  const RequestCase& c = GetParam();
  RawServer server(AnswerText(R"({"text":"hello"})"));
  const auto wav = FakeWav(70'000);
  auto response =
      Client(server.URL(), OpenAIOptions(c.key, c.language)).Transcribe(SpanAudioSource(wav));
  ASSERT_TRUE(response.has_value()) << response.error().Message();
  EXPECT_EQ(response->Text, "hello");

  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  const RawRequest& req = seen[0];
  const std::string boundary = req.Boundary();
  EXPECT_THAT(boundary, MatchesRegex("[0-9a-f]{60}"));
  EXPECT_EQ(StableHead(req, server.Port()),
            "POST /v1/audio/transcriptions HTTP/1.1\r\n"
            "Host: 127.0.0.1:PORT\r\n" +
                c.authorization +
                "User-Agent: Quendle/alpha-0.0.1 libcurl/V\r\n"
                "Accept: */*\r\n"
                "Accept-Encoding: gzip\r\n"
                "Content-Type: multipart/form-data; boundary=BOUNDARY\r\n"
                "Content-Length: N\r\n"
                "\r\n");
  const std::string b = "--" + boundary + "\r\n";
  const std::string want =
      b + "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n" +
      "Content-Type: audio/wav\r\n\r\n" + AsString(wav) + "\r\n" + b +
      "Content-Disposition: form-data; name=\"model\"\r\n\r\nwhisper-1\r\n" + b +
      "Content-Disposition: form-data; name=\"response_format\"\r\n\r\njson\r\n" +
      (c.languagePart.empty() ? ""
                              : b + "Content-Disposition: form-data; name=\"language\"\r\n\r\n" +
                                    c.languagePart + "\r\n") +
      "--" + boundary + "--\r\n";
  EXPECT_EQ(FirstDifference(req.Body, want), "");
  EXPECT_NE(req.Head.find("Content-Length: " + std::to_string(req.Body.size()) + "\r\n"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Client, OpenAIRequest,
                         ::testing::Values(RequestCase{"NoKeyNoLanguage", "", "", "", ""},
                                           RequestCase{"KeyAndLanguage", "sk-test-123", "de",
                                                       "Authorization: Bearer sk-test-123\r\n",
                                                       "de"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AnswerCase {
  int status;
  std::string body;
  std::string text;   // the transcript, when the call succeeds
  std::string error;  // else the whole error text
};

class OpenAIAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(OpenAIAnswer, IsReadAsTextOrRefusal) {
  const AnswerCase& c = GetParam();
  HttpServer server;
  server.Handle("POST", "/v1/audio/transcriptions",
                [&c](const httplib::Request&, httplib::Response& res) {
                  res.status = c.status;
                  res.set_content(c.body, "application/json");
                });
  server.Start();
  const auto wav = FakeWav(100);
  auto response = Client(server.URL(), OpenAIOptions("sk-SECRET")).Transcribe(SpanAudioSource(wav));
  if (c.error.empty()) {
    ASSERT_TRUE(response.has_value()) << response.error().Message();
    EXPECT_EQ(response->Text, c.text);
  } else {
    ASSERT_FALSE(response.has_value()) << "got " << response->Text;
    EXPECT_EQ(response.error().Message(), c.error);
  }
}

const std::string kLongMessage(1000, 'm');

INSTANTIATE_TEST_SUITE_P(
    Client, OpenAIAnswer,
    ::testing::Values(
        AnswerCase{200, R"({"text":"hello"})", "hello", ""},
        // Other members are optional whatever their type: servers add their own.
        AnswerCase{200, R"({"usage":{"type":"tokens","input_tokens":3},"duration":"1.5",
                            "segments":7,"text":"hi there"})",
                   "hi there", ""},
        AnswerCase{200, R"({"text":""})", "", ""},
        AnswerCase{200, R"({"Text":"case"} trailing)", "case", ""},
        AnswerCase{200, R"({})", "", "failed to decode response: the answer has no \"text\""},
        AnswerCase{200, R"({"text":null})", "",
                   "failed to decode response: the answer has no \"text\""},
        AnswerCase{200, R"({"text":5})", "",
                   "failed to decode response: \"text\": want a string, got number 5"},
        AnswerCase{200, "", "", "failed to decode response: EOF"},
        AnswerCase{200, R"(["text"])", "",
                   "failed to decode response: the answer: want an object, got array"},
        // Refusals show the status and the service's own message, on one line, key redacted.
        AnswerCase{
            401,
            R"({"error":{"message":"Incorrect API key provided: sk-SECRET.","type":"invalid_request_error"}})",
            "", "failed to transcribe: 401 Unauthorized: Incorrect API key provided: xxxxx."},
        AnswerCase{429, R"({"error":{"message":"Rate limit\nreached"}})", "",
                   "failed to transcribe: 429 Too Many Requests: Rate limit reached"},
        AnswerCase{400, R"({"error":"no file"})", "",
                   "failed to transcribe: 400 Bad Request: no file"},
        AnswerCase{500, R"({"error":{"message":")" + kLongMessage + R"("}})", "",
                   "failed to transcribe: 500 Internal Server Error: " +
                       kLongMessage.substr(0, 300) + "..."},
        AnswerCase{502, "<html>Bad Gateway</html>", "", "failed to transcribe: 502 Bad Gateway"},
        AnswerCase{201, R"({"text":"not read"})", "", "failed to transcribe: 201 Created"}));

}  // namespace
}  // namespace quendle::api::client
