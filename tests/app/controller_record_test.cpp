// One push-to-talk recording end to end inside the program: a scripted capture, the real
// transcription client against a real HTTP server on loopback, the scripted desktop for the
// typing, and the console lines as the user reads them.
#include <httplib.h>

#include <algorithm>
#include <regex>

#include "app/keyboard/chat_text.h"

#include "app/keyboard/syscalls_fake.h"
#include "app/microphone/seekable_buffer.h"
#include "app/microphone/wav_encoder.h"
#include "controller_fixture.h"
#include "fake_service.h"

namespace quendle::app::testing {
namespace {

using namespace std::chrono_literals;
namespace sys = keyboard::syscalls;

// A WAV-like buffer: what the scripted capture hands over.
std::shared_ptr<microphone::SeekableBuffer> Wav(const std::string& bytes) {
  auto buffer = std::make_shared<microphone::SeekableBuffer>();
  buffer->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                         bytes.size()));
  return buffer;
}

// What the scripted desktop received, in a readable form: "Enter-down", "Enter-up", "h", ...
std::vector<std::string> Typed() {
  std::vector<std::string> out;
  for (const auto& sent : keyboard::fake::SentInputs()) {
    const sys::KEYBDINPUT& ki = sent.input.ki;
    if (ki.dwFlags == sys::KEYEVENTF_SCANCODE && ki.wScan == 28) {
      out.push_back("Enter-down");
    } else if (ki.dwFlags == (sys::KEYEVENTF_SCANCODE | sys::KEYEVENTF_KEYUP) && ki.wScan == 28) {
      out.push_back("Enter-up");
    } else if (ki.dwFlags == sys::KEYEVENTF_UNICODE) {
      out.push_back(std::string(1, static_cast<char>(ki.wScan)));
    } else {
      out.push_back("?");
    }
  }
  return out;
}

class Recording : public ControllerFixture {
 protected:
  void Start(const std::string& url) {
    Open(R"({"TranscriptionURL":")" + url + R"("})");
    keyboard::fake::Reset();
  }

  // Runs one recording whose capture lasts `length` and returns `result`; captures the console.
  void RecordFor(std::chrono::milliseconds length,
                 base::Result<std::shared_ptr<microphone::SeekableBuffer>> result) {
    ControllerProbe::SetRecordWav(
        *controller_, [=](base::StopSignal&, microphone::WavTarget& into) -> base::Status {
          std::this_thread::sleep_for(length);
          if (!result) return base::Fail(result.error());
          (void)into.Write((*result)->Bytes());
          return {};
        });
    RunRecording();
  }

};

TEST_F(Recording, ShortRecordingSendsAndTypesNothing) {
  FakeService service(R"({"text":"hello"})");
  Start(service.URL());
  RecordFor(300ms, Wav("RIFF"));
  EXPECT_TRUE(std::regex_match(out_, std::regex("Recording...\nRecording duration: [0-9.]+ms\n")))
      << out_;
  EXPECT_EQ(err_, "");
  EXPECT_EQ(service.uploads, 0);
  EXPECT_TRUE(Typed().empty());
  EXPECT_TRUE(view_.Calls().empty());
}

TEST_F(Recording, TranscribedTextGoesToFooterConsoleAndWindow) {
  FakeService service(R"({"text":"hello"})");
  Start(service.URL());
  RecordFor(520ms, Wav("RIFF-and-the-rest"));
  EXPECT_TRUE(std::regex_match(out_, std::regex(TranscribedConsole("hello")))) << out_;
  EXPECT_EQ(err_, "");
  EXPECT_EQ(service.uploads, 1);
  EXPECT_EQ(service.lastAudio, "RIFF-and-the-rest");
  EXPECT_EQ(view_.Calls(), std::vector<std::string>{"footer:Last Transcription: hello"});
  EXPECT_EQ(Typed(), (std::vector<std::string>{"Enter-down", "Enter-up", "h", "e", "l", "l", "o",
                                               "Enter-down", "Enter-up"}));
}

TEST_F(Recording, EmptyAnswerTypesEnterTwiceAndClearsTheFooterText) {
  FakeService service(R"({"text":null})");
  Start(service.URL());
  RecordFor(500ms, Wav("RIFF"));  // exactly the minimum is long enough
  EXPECT_NE(out_.find("Transcription: \nRecording finished\n"), std::string::npos) << out_;
  EXPECT_EQ(view_.Calls(), std::vector<std::string>{"footer:Last Transcription: "});
  EXPECT_EQ(Typed(), (std::vector<std::string>{"Enter-down", "Enter-up", "Enter-down", "Enter-up"}));
}

TEST_F(Recording, UnreachableServiceIsLoggedAndTypesEnterTwice) {
  Start("http://127.0.0.1:1");
  RecordFor(500ms, Wav("RIFF"));
  EXPECT_TRUE(std::regex_match(
      err_, std::regex("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d failed to transcribe audio: "
                       "failed to do request: Post \"http://127.0.0.1:1/transcribe\": .+\n")))
      << err_;
  EXPECT_NE(out_.find("Transcription: \nRecording finished\n"), std::string::npos) << out_;
  EXPECT_TRUE(view_.Calls().empty()) << "the footer keeps its previous text";
  EXPECT_EQ(Typed(), (std::vector<std::string>{"Enter-down", "Enter-up", "Enter-down", "Enter-up"}));
}

TEST_F(Recording, TypingThatTheSystemRefusesIsLoggedAndShownInTheFooter) {
  FakeService service(R"({"text":"hi"})");
  Start(service.URL());
  keyboard::fake::SetSendInputBlocked(true);
  RecordFor(500ms, Wav("RIFF"));
  const std::string refused =
      "failed to type the transcription: the system refused 6 of 6 keystrokes (the window in "
      "front may run with higher rights)";
  ASSERT_GT(err_.size(), 20u);
  EXPECT_TRUE(std::regex_match(err_.substr(0, 20),
                               std::regex("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d ")))
      << err_;
  EXPECT_EQ(err_.substr(20), refused + "\n");
  EXPECT_EQ(view_.Calls(),
            (std::vector<std::string>{"footer:Last Transcription: hi", "footer:" + refused}));
  EXPECT_NE(out_.find("Transcription: hi\nRecording finished\n"), std::string::npos) << out_;
  EXPECT_EQ(Typed().size(), 6u) << "the typing still goes to its end";
}

TEST_F(Recording, CaptureThatFailsIsLoggedAndNothingIsSentHoweverLongItTook) {
  FakeService service(R"({"text":"hello"})");
  Start(service.URL());
  for (auto length : {5ms, 600ms}) {
    keyboard::fake::Reset();
    RecordFor(length, base::Fail("no default input device"));
    EXPECT_TRUE(std::regex_match(
        err_, std::regex("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d no default input device\n")))
        << err_;
    EXPECT_TRUE(std::regex_match(out_, std::regex("Recording...\nRecording duration: [^\n]+\n")))
        << out_;
    EXPECT_EQ(service.uploads, 0);
    EXPECT_TRUE(Typed().empty());
  }
}

// What a hostile or broken service answers must reach the game's chat as text only, within one
// chat message, and the console as one escaped line.
TEST_F(Recording, HostileAnswersTypeOnlyTextAndPrintOneEscapedLine) {
  const std::string huge(1 << 20, 'a');
  const struct {
    const char* name;
    std::string text;            // the answer's "text", as JSON escapes
    std::string typed;           // the characters between the two Enter presses
    std::string printed;         // what follows "Transcription: " on the console
    std::string logged;          // a part of the error output, or "" for none
  } cases[] = {
      {"control characters",
       R"(A\nB\rC\tD\bE\u001bF\u0000G\u007fH)", "A B C DEFGH",
       R"(A\nB\rC\tD\x08E\x1bF\x00G\x7fH)", ""},
      {"CR LF is one break", R"(go\r\nnow)", "go now", R"(go\r\nnow)", ""},
      {"C1 controls and bidi overrides",
       R"(x\u0085y\u009bz\u202ew\u2066v\u2069)", "x yzwv",
       R"(x\u0085y\u009bz\u202ew\u2066v\u2069)", ""},
      {"one megabyte", huge, std::string(keyboard::kMaxChatCharacters, 'a'), huge,
       "typing its first 1500 characters, leaving out the last " +
           std::to_string(huge.size() - keyboard::kMaxChatCharacters) + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService service(R"({"text":")" + c.text + R"("})");
    Start(service.URL());
    RecordFor(500ms, Wav("RIFF"));
    std::vector<std::string> want{"Enter-down", "Enter-up"};
    for (char ch : c.typed) want.push_back(std::string(1, ch));
    want.insert(want.end(), {"Enter-down", "Enter-up"});
    EXPECT_EQ(Typed(), want);
    EXPECT_NE(out_.find("\nTranscription: " + c.printed + "\nRecording finished\n"),
              std::string::npos)
        << out_.substr(0, 300);
    if (c.logged.empty()) {
      EXPECT_EQ(err_, "");
    } else {
      EXPECT_NE(err_.find(c.logged), std::string::npos) << err_;
      EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    }
    TearDown();
  }
}

// A TranscriptionURL from the settings file shows in the error line without its user
// information, and cannot add lines of its own.
TEST_F(Recording, ServiceURLInErrorLinesIsRedactedAndOneLine) {
  const struct {
    const char* name;
    std::string url;    // as a JSON string's content
    std::string shown;  // how the URL appears in the error line
  } cases[] = {
      {"password", "http://user:secretpass@127.0.0.1:1", "http://xxxxx@127.0.0.1:1/transcribe"},
      {"token as user", "https://tok3n@127.0.0.1:1", "https://xxxxx@127.0.0.1:1/transcribe"},
      {"line break", R"(http://127.0.0.1:1/\r\n2026/01/01 00:00:00 forged)",
       R"(http://127.0.0.1:1/\r\n2026/01/01 00:00:00 forged/transcribe)"},
      {"line break and password", R"(ftp://a:b@c\r\nd)", R"(ftp://xxxxx@c\r\nd/transcribe)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(R"({"TranscriptionURL":")" + c.url + R"("})");
    keyboard::fake::Reset();
    RecordFor(500ms, Wav("RIFF"));
    EXPECT_EQ(err_.find("secretpass"), std::string::npos) << err_;
    EXPECT_EQ(err_.find("tok3n"), std::string::npos) << err_;
    EXPECT_NE(err_.find(c.shown), std::string::npos) << err_;
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    EXPECT_TRUE(std::regex_match(
        err_, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d failed to transcribe audio: [^\n]*\n)")))
        << err_;
    TearDown();
  }
}

TEST_F(Recording, ReadyIsSetAgainWhenTheCaptureThrows) {
  Start("http://127.0.0.1:1");
  ControllerProbe::SetRecordWav(*controller_,
                                [](base::StopSignal&, microphone::WavTarget&) -> base::Status {
    throw std::runtime_error("device vanished");
  });
  state_->SetReady(false);
  ::testing::internal::CaptureStderr();
  controller_->Record();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(state_->Ready());
  EXPECT_NE(err.find("device vanished"), std::string::npos) << err;
}

}  // namespace
}  // namespace quendle::app::testing
