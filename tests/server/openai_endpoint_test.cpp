// The service's OpenAI-compatible endpoint: its fields and formats, its OpenAI-shaped
// refusals, and the program's own client in its OpenAI form against it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "api/client/client.h"
#include "service_fixture.h"
#include "speech.h"
#include "wav_builder.h"

namespace quendle::server {
namespace {

using nlohmann::json;

using OpenAIEndpointTest = testing::ServiceWithSpeech;

httplib::Result PostForm(httplib::Client& client, const std::string& wav,
                         httplib::MultipartFormDataItems fields,
                         const std::string& filePart = "file") {
  fields.push_back({filePart, wav, "audio.wav", "audio/wav"});
  return client.Post("/v1/audio/transcriptions", fields);
}

TEST_F(OpenAIEndpointTest, AnswersJsonAndTextFormats) {
  struct Case {
    httplib::MultipartFormDataItems fields;
    std::string contentType, body;
  };
  const Case cases[] = {
      {{{"model", "whisper-1", "", ""}}, "application/json", R"({"text":"hello world"})"},
      {{{"model", "any-model-at-all", "", ""},
        {"response_format", "json", "", ""},
        {"language", "en", "", ""}},
       "application/json",
       R"({"text":"hello world"})"},
      {{}, "application/json", R"({"text":"hello world"})"},  // model is not required
      {{{"response_format", "text", "", ""}}, "text/plain; charset=utf-8", "hello world"},
  };
  for (const Case& c : cases) {
    auto client = service_->Client();
    auto res = PostForm(*client, *hello_world_, c.fields);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), c.contentType);
    EXPECT_EQ(res->body, c.body);
  }
}

TEST_F(OpenAIEndpointTest, RefusalsAreOpenAIErrorObjects) {
  struct Case {
    const char* name;
    std::function<httplib::Result(httplib::Client&, const std::string&)> send;
    int status;
    const char* type;
    json param;
    std::string says;
  };
  const Case cases[] = {
      {"not multipart",
       [](httplib::Client& c, const std::string& wav) {
         return c.Post("/v1/audio/transcriptions", wav, "audio/wav");
       },
       415, "invalid_request_error", nullptr, "expected a multipart/form-data upload"},
      {"no file part",
       [](httplib::Client& c, const std::string& wav) { return PostForm(c, wav, {}, "audio"); },
       400, "invalid_request_error", "file", "the form has no part named \"file\""},
      {"srt format",
       [](httplib::Client& c, const std::string& wav) {
         return PostForm(c, wav, {{"response_format", "srt", "", ""}});
       },
       400, "invalid_request_error", "response_format",
       "response_format \"srt\" is not supported: use json or text"},
      {"another language",
       [](httplib::Client& c, const std::string& wav) {
         return PostForm(c, wav, {{"language", "fr", "", ""}});
       },
       400, "invalid_request_error", "language",
       "language \"fr\" is not supported: the recogniser knows English (en) only"},
      {"not a WAV",
       [](httplib::Client& c, const std::string&) { return PostForm(c, "ID3 an mp3", {}); }, 400,
       "invalid_request_error", "file", "no RIFF/WAVE header"},
      {"unsupported WAV encoding",
       [](httplib::Client& c, const std::string&) {
         return PostForm(c, testing::Wav({.tag = 2, .bits = 4, .block_align = 1}, "xx"), {});
       },
       415, "invalid_request_error", "file", "unsupported WAV encoding"},
      {"refused before the body is read",
       [](httplib::Client& c, const std::string& wav) {
         return c.Post("/v1/audio/transcriptions", {{"Content-Encoding", "gzip"}}, wav,
                       "multipart/form-data; boundary=x");
       },
       415, "invalid_request_error", nullptr, "compressed request bodies are not accepted"},
  };
  for (const Case& c : cases) {
    auto client = service_->Client();
    auto res = c.send(*client, *hello_world_);
    ASSERT_TRUE(res) << c.name << ": " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, c.status) << c.name << ": " << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << c.name;
    const json body = json::parse(res->body, nullptr, false);
    ASSERT_TRUE(body.is_object() && body["error"].is_object()) << c.name << ": " << res->body;
    const json& error = body["error"];
    EXPECT_EQ(error["type"], c.type) << c.name;
    EXPECT_EQ(error["param"], c.param) << c.name;
    EXPECT_TRUE(error.contains("code") && error["code"].is_null()) << c.name;
    EXPECT_NE(error["message"].get<std::string>().find(c.says), std::string::npos)
        << c.name << ": " << error["message"];
  }
}

// The program's client in both forms against the real service.
TEST_F(OpenAIEndpointTest, ProgramClientTranscribesInBothForms) {
  const std::string url = "http://127.0.0.1:" + std::to_string(service_->Port());
  const auto wav = reinterpret_cast<const uint8_t*>(hello_world_->data());
  const api::client::SpanAudioSource audio({wav, hello_world_->size()});
  api::client::ServiceOptions openAI;
  openAI.API = api::client::TranscriptionAPI::OpenAI;
  openAI.Language = "en";
  openAI.APIKey = "sk-ignored-by-the-local-service";
  for (const auto& options : {api::client::ServiceOptions{}, openAI}) {
    auto response = api::client::Client(url, options).Transcribe(audio);
    ASSERT_TRUE(response.has_value()) << response.error().Message();
    EXPECT_EQ(response->Text, "hello world");
  }
  api::client::ServiceOptions french = openAI;
  french.Language = "fr";
  auto refused = api::client::Client(url, french).Transcribe(audio);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message(),
            "failed to transcribe: 400 Bad Request: language \"fr\" is not supported: the "
            "recogniser knows English (en) only");
}

}  // namespace
}  // namespace quendle::server
