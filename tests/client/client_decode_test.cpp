// How the client reads the service's 200 answers, served by a real local server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "api/client/client.h"
#include "local_servers.h"
#include "test_audio.h"

namespace quendle::api::client {
namespace {

using testing::FakeWav;
using testing::HttpServer;

// One server for the whole table, answering every POST with the current answer body.
class AnswerServer {
 public:
  AnswerServer() {
    server_.Handle("POST", "/transcribe", [this](const auto&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.set_content(answer_, "application/json");
    });
    server_.Start();
    client_ = std::make_unique<Client>(server_.URL());
  }
  base::Result<TranscriptionResponse> Transcribe(const std::string& answer) {
    {
      std::lock_guard lock(mutex_);
      answer_ = answer;
    }
    return client_->Transcribe(SpanAudioSource(wav_));
  }

 private:
  HttpServer server_;
  std::mutex mutex_;
  std::string answer_;
  std::vector<uint8_t> wav_ = FakeWav(64);
  std::unique_ptr<Client> client_;
};

struct Case {
  const char* name;
  std::string answer;
  std::string text;   // the transcript when it succeeds
  std::string error;  // else the whole message; a trailing '*' matches any rest
};

// Serves each case's answer to the real client and checks the transcript or the error.
template <size_t N>
void ExpectAnswers(const Case (&cases)[N]) {
  AnswerServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto response = server.Transcribe(c.answer);
    if (c.error.empty()) {
      ASSERT_TRUE(response.has_value()) << response.error().Message();
      EXPECT_EQ(response->Text, c.text);
    } else if (c.error.back() == '*') {
      ASSERT_FALSE(response.has_value());
      EXPECT_THAT(response.error().Message(), ::testing::StartsWith(c.error.substr(0, c.error.size() - 1)));
    } else {
      ASSERT_FALSE(response.has_value());
      EXPECT_EQ(response.error().Message(), c.error);
    }
  }
}

TEST(ClientDecode, AnswersTable) {
  const std::string dec = "failed to decode response: ";
  const Case cases[] = {
      {"plain text", R"({"text":"hello"})", "hello", ""},
      {"empty object", "{}", "", ""},
      {"null text", R"({"text":null})", "", ""},
      {"null answer", "null", "", ""},
      {"name in other case", R"({"TEXT":"loud"})", "loud", ""},
      {"exact name wins over other case", R"({"Text":"a","text":"b","TeXt":"c"})", "b", ""},
      {"unknown members ignored", R"({"model":{"x":[1,{}]},"text":"kept"})", "kept", ""},
      {"trailing text ignored", R"({"text":"first"} {"text":"second"} garbage)", "first", ""},
      {"integer duration is a number", R"({"duration":12,"text":"t"})", "t", ""},
      {"null segment and token", R"({"segments":[null,{"tokens":[1,null]}],"text":"n"})", "n", ""},
      {"int64 limits", R"({"segments":[{"id":9223372036854775807,"seek":-9223372036854775808}],"text":"i"})", "i", ""},

      {"empty body", "", "", dec + "EOF"},
      {"blank body", " \r\n\t", "", dec + "EOF"},
      {"string duration", R"({"text":"fine","duration":"long"})", "",
       dec + R"("duration": want a number, got string)"},
      {"object text", R"({"text":{}})", "", dec + R"("text": want a string, got object)"},
      {"answer is a list", R"([{"text":"x"}])", "", dec + "the answer: want an object, got array"},
      {"answer is a string", R"("text")", "", dec + "the answer: want an object, got string"},
      {"fraction id", R"({"segments":[{"id":1.5}]})", "",
       dec + R"("segments[0].id": want a 64-bit integer, got number 1.5)"},
      {"exponent seek", R"({"segments":[{"seek":1e2}]})", "",
       dec + R"("segments[0].seek": want a 64-bit integer, got number 100.0)"},
      {"token beyond int64", R"({"segments":[{"tokens":[1,9223372036854775808]}]})", "",
       dec + R"("segments[0].tokens[1]": want a 64-bit integer, got number 9223372036854775808)"},
      {"boolean id", R"({"segments":[{},{"id":true}]})", "",
       dec + R"("segments[1].id": want a 64-bit integer, got boolean)"},
      {"numeric transient", R"({"segments":[{"transient":1}]})", "",
       dec + R"("segments[0].transient": want a boolean, got number 1)"},
      {"segments not a list", R"({"segments":{}})", "", dec + R"("segments": want a list, got object)"},
      {"segment not an object", R"({"segments":[3]})", "",
       dec + R"("segments[0]": want an object, got number 3)"},
      {"numeric word", R"({"words":[{"word":5}]})", "", dec + R"("words[0].word": want a string, got number 5)"},
      {"wrong type in other case", R"({"Duration":"x"})", "", dec + R"("duration": want a number, got string)"},
      {"cut-off JSON", R"({"text":"hel)", "", dec + "parse error at line 1, column 13: *"},
      {"not JSON", "<html>", "", dec + "parse error at line 1, column 1: *"},
  };
  ExpectAnswers(cases);
}

// One invalid byte or one lone surrogate escape costs one U+FFFD, not the whole transcript.
TEST(ClientDecode, EachBadCharacterBecomesAReplacementAndTheRestIsKept) {
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"stray byte", "{\"text\":\"a\xFF" "b\"}", "a" + fffd + "b", ""},
      {"stray continuation byte", "{\"text\":\"\x80hi\"}", fffd + "hi", ""},
      {"truncated sequence", "{\"text\":\"\xE2\x82x\"}", fffd + fffd + "x", ""},
      {"overlong slash", "{\"text\":\"\xC0\xAF\"}", fffd + fffd, ""},
      {"encoded surrogate", "{\"text\":\"\xED\xA0\x80!\"}", fffd + fffd + fffd + "!", ""},
      {"cut at the end of the text", "{\"text\":\"ok \xF0\x9F\x98\"}", "ok " + fffd + fffd + fffd, ""},
      {"bad byte in an unused member", "{\"language\":\"e\xFEn\",\"text\":\"kept\"}", "kept", ""},
      {"lone high surrogate", R"({"text":"a\ud800b"})", "a" + fffd + "b", ""},
      {"lone low surrogate", R"({"text":"\uDC00z"})", fffd + "z", ""},
      {"high surrogate then a letter escape", R"({"text":"\ud800\u0041"})", fffd + "A", ""},
      {"two highs then a low", R"({"text":"\ud800\ud83d\ude00"})", fffd + "\xF0\x9F\x98\x80", ""},
      {"high surrogate at the end", R"({"text":"x\ud83d"})", "x" + fffd, ""},
      {"valid pair kept", R"({"text":"\ud83d\ude00 \u00e9"})", "\xF0\x9F\x98\x80 \xC3\xA9", ""},
      {"escaped backslash before u", R"({"text":"\\ud800"})", "\\ud800", ""},
      {"bad byte outside a string", "{\"text\":\"a\"\xFF}", "",
       "failed to decode response: parse error at line 1, column 12: *"},
  };
  ExpectAnswers(cases);
}

TEST(ClientDecode, EveryMemberOfAFullAnswerIsRead) {
  AnswerServer server;
  auto response = server.Transcribe(R"({
    "task": "transcribe", "language": "en", "duration": 2.5, "text": "hi there",
    "segments": [{"id": 0, "seek": 7, "start": 0.0, "end": 2.5, "text": "hi there",
                  "tokens": [50364, -1], "temperature": 0.2, "avg_logprob": -0.3,
                  "compression_ratio": 1.1, "no_speech_prob": 0.01, "transient": true}],
    "words": [{"word": "hi", "start": 0.1, "end": 0.4}, {"WORD": "there", "start": 0.5}]
  })");
  ASSERT_TRUE(response.has_value()) << response.error().Message();
  EXPECT_EQ(response->Task, "transcribe");
  EXPECT_EQ(response->Language, "en");
  EXPECT_DOUBLE_EQ(response->Duration, 2.5);
  EXPECT_EQ(response->Text, "hi there");
  ASSERT_EQ(response->Segments.size(), 1u);
  const Segment& s = response->Segments[0];
  EXPECT_EQ(s.Seek, 7);
  EXPECT_DOUBLE_EQ(s.End, 2.5);
  EXPECT_EQ(s.Tokens, (std::vector<int64_t>{50364, -1}));
  EXPECT_DOUBLE_EQ(s.Temperature, 0.2);
  EXPECT_DOUBLE_EQ(s.AvgLogprob, -0.3);
  EXPECT_DOUBLE_EQ(s.CompressionRatio, 1.1);
  EXPECT_DOUBLE_EQ(s.NoSpeechProb, 0.01);
  EXPECT_TRUE(s.Transient);
  ASSERT_EQ(response->Words.size(), 2u);
  EXPECT_EQ(response->Words[0].Text, "hi");
  EXPECT_DOUBLE_EQ(response->Words[0].End, 0.4);
  EXPECT_EQ(response->Words[1].Text, "there");
  EXPECT_DOUBLE_EQ(response->Words[1].End, 0.0);
}

}  // namespace
}  // namespace quendle::api::client
