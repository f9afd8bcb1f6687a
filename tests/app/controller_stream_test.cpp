// One push-to-talk recording against a service that takes the recording while it is captured:
// a scripted capture that writes its WAV in two halves, the real client and a real HTTP
// server on loopback. From the outside it must be the same program: the same lines, footer,
// typing and errors, nothing typed twice, and a short recording cancels the stream.
#include <httplib.h>

#include <atomic>
#include <regex>

#include "api/client/client.h"
#include "app/keyboard/syscalls_fake.h"
#include "app/microphone/wav_encoder.h"
#include "controller_fixture.h"
#include "fake_service.h"

namespace quendle::app::testing {
namespace {

using namespace std::chrono_literals;
namespace sys = keyboard::syscalls;

// What the scripted desktop received: "Enter" for each Enter press, then the letters.
std::string Typed() {
  std::string out;
  for (const auto& sent : keyboard::fake::SentInputs()) {
    const sys::KEYBDINPUT& ki = sent.input.ki;
    if (ki.dwFlags == sys::KEYEVENTF_SCANCODE && ki.wScan == 28) out += "[Enter]";
    if (ki.dwFlags == sys::KEYEVENTF_UNICODE) out += static_cast<char>(ki.wScan);
  }
  return out;
}

class StreamedRecording : public ControllerFixture {
 protected:
  // Runs one recording of `length` whose capture writes `first`, waits until the service has
  // received it (when `waitForService`), writes `second` and ends.
  void RecordFor(const FakeService& service, std::chrono::milliseconds length,
                 const std::string& first, const std::string& second,
                 bool waitForService = true, bool open = true) {
    if (open) Open(R"({"TranscriptionURL":")" + service.URL() + R"("})");
    keyboard::fake::Reset();
    receivedWhileCapturing_ = false;
    ControllerProbe::SetRecordWav(*controller_, [&, length, waitForService](
                                                    base::StopSignal&,
                                                    microphone::WavTarget& into) {
      const auto end = std::chrono::steady_clock::now() + length;
      (void)into.Write(Bytes(first));
      if (waitForService) {
        receivedWhileCapturing_ =
            Eventually([&] { return service.Streamed().size() >= first.size(); });
      }
      (void)into.Write(Bytes(second));
      std::this_thread::sleep_until(end);
      return base::Status{};
    });
    RunRecording();
  }

  static std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
  }

  bool receivedWhileCapturing_ = false;
};

const std::string kFirst = "RIFF\xFF\xFF\xFF\xFFWAVE-first-half";
const std::string kSecond(100000, 's');

TEST_F(StreamedRecording, IsSentWhileCapturedAndItsTextTypedOnce) {
  FakeService service(R"({"text":"hello"})", R"({"status":"ok","streaming":true})");
  RecordFor(service, 600ms, kFirst, kSecond);
  EXPECT_TRUE(receivedWhileCapturing_) << "the service had the first half during the capture";
  EXPECT_EQ(service.Streamed(), kFirst + kSecond);
  EXPECT_EQ(service.completeStreams, 1);
  EXPECT_EQ(service.uploads, 0);
  EXPECT_TRUE(std::regex_match(out_, std::regex(TranscribedConsole("hello")))) << out_;
  EXPECT_EQ(err_, "");
  EXPECT_EQ(view_.Calls(), std::vector<std::string>{"footer:Last Transcription: hello"});
  EXPECT_EQ(Typed(), "[Enter]hello[Enter]");
}

// A service that does not say it streams gets the finished WAV as one upload, as always.
TEST_F(StreamedRecording, ServiceThatDoesNotStreamGetsTheWholeUpload) {
  for (const char* health : {"", R"({"status":"ok"})", R"({"streaming":"yes"})", "not json"}) {
    SCOPED_TRACE(health);
    FakeService service(R"({"text":"hi"})", health);
    RecordFor(service, 500ms, kFirst, kSecond, /*waitForService=*/false);
    EXPECT_EQ(service.streams, 0);
    EXPECT_EQ(service.uploads, 1);
    EXPECT_EQ(Typed(), "[Enter]hi[Enter]");
    TearDown();
  }
}

TEST_F(StreamedRecording, ShortRecordingCancelsTheStreamAndTypesNothing) {
  FakeService service(R"({"text":"hello"})", R"({"streaming":true})");
  RecordFor(service, 300ms, kFirst, "", /*waitForService=*/true);
  EXPECT_TRUE(receivedWhileCapturing_);
  EXPECT_TRUE(std::regex_match(out_, std::regex("Recording...\nRecording duration: [0-9.]+ms\n")))
      << out_;
  EXPECT_EQ(err_, "");
  EXPECT_TRUE(Eventually([&] { return service.streams == 1; }));
  EXPECT_EQ(service.completeStreams, 0) << "the streamed body must not end as if complete";
  EXPECT_EQ(service.uploads, 0);
  EXPECT_EQ(Typed(), "");
  EXPECT_TRUE(view_.Calls().empty());
}

// The service gives up in the middle of the stream: the recording ends as a refused upload
// does today, with one error line and Enter, Enter, and nothing is uploaded again.
TEST_F(StreamedRecording, ServiceFaultMidStreamEndsAsToday) {
  FakeService service(R"({"text":"hello"})", R"({"streaming":true})", kFirst.size());
  RecordFor(service, 600ms, kFirst, kSecond);
  EXPECT_TRUE(std::regex_match(
      err_, std::regex("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d failed to transcribe audio: "
                       "failed to transcribe: 503 Service Unavailable\n")))
      << err_;
  EXPECT_NE(out_.find("Transcription: \nRecording finished\n"), std::string::npos) << out_;
  EXPECT_EQ(service.uploads, 0);
  EXPECT_TRUE(view_.Calls().empty());
  EXPECT_EQ(Typed(), "[Enter][Enter]");
}

// The exchange limit counts from the release: a recording longer than the limit is answered,
// a service that then keeps silent past it is given up on as an unanswered upload is.
TEST_F(StreamedRecording, ExchangeLimitRunsFromTheRelease) {
  const struct {
    std::chrono::milliseconds answerDelay;
    std::string logged;  // "" for none
    std::string typed;
  } cases[] = {
      {0ms, "", "[Enter]hello[Enter]"},
      {1500ms,
       " failed to transcribe audio: failed to do request: Post \"http://127.0.0.1:[0-9]+/"
       "transcribe/stream\": no answer within 300ms of the recording's end\n",
       "[Enter][Enter]"},
  };
  for (const auto& c : cases) {
    FakeService service(R"({"text":"hello"})", R"({"streaming":true})", 0, c.answerDelay);
    Open(R"({"TranscriptionURL":")" + service.URL() + R"("})");
    controller_->APIClient->SetExchangeLimit(300ms);
    RecordFor(service, 700ms, kFirst, kSecond, /*waitForService=*/true, /*open=*/false);
    if (c.logged.empty()) {
      EXPECT_EQ(err_, "");
    } else {
      EXPECT_TRUE(std::regex_search(err_, std::regex(c.logged))) << err_;
    }
    EXPECT_EQ(Typed(), c.typed);
    TearDown();
  }
}

}  // namespace
}  // namespace quendle::app::testing
